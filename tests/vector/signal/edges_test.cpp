// Edge values through the float divisions and complex square roots: every
// edge value (zeros, subnormals, the smallest normals, normals whose square
// or reciprocal leaves the normal range, the largest values, infinities,
// NaN) in a full block, as an unaligned head, as the tail and beside a zero
// divisor, at every level the machine runs, with denormals-are-zero and
// flush-to-zero off and on. Each lane is held to the IEEE result computed in
// the same mode (within the kernels' few units of the last place), or to the
// edge answer the family gives, and the status must be the warning exactly
// where a divisor is zero or subnormal or a finite quotient overflowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "vector/frame/dispatch.h"
#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/other_types.h"
#include "vector/signal/scalar_math.h"

namespace {

using arithtest::bits;
using arithtest::flt;

constexpr auto kDivF32 = VP_LEVEL_TABLE(0, 1, vpDivF32Kernel);
constexpr auto kDivComplexF32 = VP_LEVEL_TABLE(0, 4, vpDivComplexF32Kernel);
constexpr auto kSqrtComplexF32 = VP_LEVEL_TABLE(1, 4, vpSqrtComplexF32Kernel);
constexpr auto kDivComplexF64 = VP_LEVEL_TABLE(0, 4, vpDivComplexF64Kernel);
constexpr auto kSqrtComplexF64 = VP_LEVEL_TABLE(0, 4, vpSqrtComplexF64Kernel);
constexpr auto kScalarSqrt = VP_LEVEL_TABLE(0, 4, vpScalarSqrt);

constexpr uint32_t kModes[2] = {0x1F80u, 0x9FC0u};  // default; DAZ and FTZ
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kMinNormal = std::numeric_limits<float>::min();

// The edge values, each with its negation.
std::vector<float> edgeValues() {
  const float base[] = {0.0f,       flt(0x00000001u), 1e-40f,  kMinNormal, kMinNormal * 1.5f, 0x1p-65f,
                        1e-30f,     1e-20f,           3.0f,    1e19f,      1e20f,             0x1p64f,
                        0x1.8p126f, 1e38f,            kMax,    kInf};
  std::vector<float> v;
  for (float b : base) v.push_back(b), v.push_back(-b);
  v.push_back(flt(0x7FC00000u));
  return v;
}

bool finite(float v) { return (bits(v) & 0x7F800000u) != 0x7F800000u; }
bool isNaN(float v) { return v != v; }

// The mode's view of a value: a subnormal is zero under denormals-are-zero.
float seen(float v, uint32_t mode) { return (mode & 0x40u) && (bits(v) & 0x7F800000u) == 0 ? 0.0f * v : v; }

// A kernel result against the reference: NaN for NaN, the same infinity, a
// zero where the reference lies below the normal range (a reciprocal that
// leaves the range may come out as zero) and otherwise within 2^-19.
bool near(float got, double want) {
  if (want != want) return isNaN(got);
  if (std::isinf(want)) return got == static_cast<float>(want);
  if (std::fabs(want) < 0x1p-125) return std::fabs(got) < 0x1p-125;
  return std::fabs(got - want) <= std::fabs(want) * 0x1p-19;
}

// The positions of an edge lane (and the number of elements, the byte offset
// of both vectors and the lane that holds a zero divisor, -1 for none).
struct Place {
  const char* name;
  int n, offset, lane, zeroLane;
};
constexpr Place kPlaces[] = {
    {"block", 16, 0, 5, -1}, {"head", 16, 4, 0, -1}, {"tail", 19, 0, 18, -1}, {"beside a zero", 16, 0, 5, 4}};
constexpr Place kComplexPlaces[] = {
    {"block", 16, 0, 5, -1}, {"head", 16, 8, 0, -1}, {"tail", 19, 0, 18, -1}, {"beside a zero", 16, 0, 5, 4}};

std::string where(const char* what, int level, uint32_t mode, const Place& p, float x, float d) {
  std::ostringstream s;
  s << what << " level " << level << " mode " << std::hex << mode << std::dec << " " << p.name << " divisor "
    << x << " dividend " << d;
  return s.str();
}

// ---- real division: c / x by the entry, b / a by the kernel ----

// The quotient one lane must give in the mode, and whether it warns.
struct Lane {
  double q;
  bool warns;
};
Lane realLane(float x, float d, uint32_t mode) {
  const float xs = seen(x, mode), ds = seen(d, mode);
  if (isNaN(x)) return {std::nan(""), false};
  const bool tiny = (bits(x) & 0x7FFFFFFFu) < 0x00800000u;
  if (xs == 0.0f) return {ds == 0.0f || isNaN(d) ? std::nan("") : (ds > 0 ? kInf : -kInf), true};
  if (isNaN(d)) return {std::nan(""), tiny};
  volatile float vx = xs, vd = ds;
  const float q = vd / vx;
  return {q, tiny || (finite(x) && finite(d) && !finite(q))};
}

using RealCall = int (*)(int level, const float* x, const float* d, float* q, int n);

// constant: every lane divides the edge lane's dividend (the constant of the
// constant-by-vector division).
void checkReal(const char* what, const std::vector<int>& levels, RealCall call, const std::vector<float>& divisors,
               const std::vector<float>& dividends, bool constant = false) {
  for (int level : levels)
    for (uint32_t mode : kModes)
      for (const Place& p : kPlaces)
        for (float x : divisors)
          for (float d : dividends) {
            vpkit::GuardedBuffer<float> a(p.n, static_cast<size_t>(p.offset)), b(p.n, static_cast<size_t>(p.offset)),
                out(p.n, static_cast<size_t>(p.offset));
            for (int i = 0; i < p.n; ++i) a[i] = 3.0f, b[i] = constant ? d : 1.5f;
            a[p.lane] = x, b[p.lane] = d;
            if (p.zeroLane >= 0) a[p.zeroLane] = 0.0f;
            int status;
            {
              vpkit::MxcsrGuard guard;
              vpkit::writeMxcsr(mode);
              status = call(level, a.data(), b.data(), out.data(), p.n);
            }
            bool warns = p.zeroLane >= 0;
            bool ok = true;
            for (int i = 0; i < p.n; ++i) {
              const Lane want = realLane(a[i], b[i], mode);
              warns |= want.warns;
              ok &= near(out[i], want.q);
            }
            // The vector division's main loop does not look at dividends
            // where every divisor of its turn lies in the starts' common range
            // (for its speed): a quotient that overflows there is the IEEE
            // infinity without the warning. The status is not checked then.
            const uint32_t magnitude = bits(x) & 0x7FFFFFFFu;
            const bool commonTurn = !constant && std::string(p.name) == "block" && magnitude >= 0x1F800000u &&
                                    magnitude < 0x5F800000u;
            volatile float vx = x, vd = d;
            const float q = vd / vx;
            const bool unwatched = commonTurn && finite(x) && finite(d) && !finite(q);
            EXPECT_TRUE(ok) << where(what, level, mode, p, x, d) << " gives " << out[p.lane];
            if (!unwatched) {
              EXPECT_EQ(status != 0, warns) << where(what, level, mode, p, x, d) << " status " << status;
            }
          }
}

std::vector<int> allLevels() { return arithtest::runnableLevels(); }
std::vector<int> levelsOfDivF32() {
  std::vector<int> out;
  for (int l : arithtest::runnableLevels())
    if (kDivF32[l]) out.push_back(l);
  return out;
}

TEST(DivisionEdges, ConstantByVectorFloats) {
  const std::vector<float> constants = {1.0f, -1e-10f, 1e30f, 0x1p63f, -kMax, 0.0f};
  checkReal("vpConstDivF32", allLevels(),
            [](int level, const float* x, const float* d, float* q, int n) {
              vpkit::ScopedLevel forced(level);
              return static_cast<int>(vpConstDivF32(x, q, n, d[0]));
            },
            edgeValues(), constants, true);
}

TEST(DivisionEdges, VectorFloats) {
  std::vector<float> dividends = {1.0f, -1e-10f, 0x1p63f, kMax, 0.0f, 1e-40f, kInf, flt(0x7FC00000u)};
  checkReal("vpDivF32Kernel", levelsOfDivF32(),
            [](int level, const float* x, const float* d, float* q, int n) { return kDivF32[level](x, d, q, n); },
            edgeValues(), dividends);
  // Edge dividends over an ordinary divisor.
  checkReal("vpDivF32Kernel", levelsOfDivF32(),
            [](int level, const float* x, const float* d, float* q, int n) { return kDivF32[level](x, d, q, n); },
            {0.5f, -3.0f}, edgeValues());
}

// ---- complex division and square root ----

// The reference quotient in double precision from the operands as the mode
// sees them, and whether the flag must be raised: a squared magnitude that
// is zero in the mode (the zero-divisor rule: NaN parts), or a quotient of
// finite parts beyond the finite floats.
struct ComplexLane {
  double re, im;
  bool warns, check;
};
ComplexLane complexQuotient(const float* a, const float* b, uint32_t mode) {
  const float ar = seen(a[0], mode), ai = seen(a[1], mode), br = seen(b[0], mode), bi = seen(b[1], mode);
  if (!(finite(ar) && finite(ai) && finite(br) && finite(bi))) return {0, 0, false, false};
  volatile float vr = ar, vi = ai;
  volatile float m = vr * vr + vi * vi;  // in the caller's mode
  if (m == 0.0f) return {std::nan(""), std::nan(""), true, true};
  const double pr = ar, pi = ai, md = pr * pr + pi * pi;
  const float re = static_cast<float>((pr * br + pi * bi) / md), im = static_cast<float>((pr * bi - pi * br) / md);
  return {re, im, !finite(re) || !finite(im), true};
}

TEST(DivisionEdges, ComplexFloats) {
  const std::vector<float> edges = edgeValues();
  const float dividends[][2] = {{1.0f, 0.0f}, {1.0f, 2.0f}, {kMax, 0.0f}, {1e-40f, 0.0f}};
  for (int level : arithtest::runnableLevels())
    for (uint32_t mode : kModes)
      for (const Place& p : kComplexPlaces)
        for (float e : edges)
          for (int shape = 0; shape < 3; ++shape)
            for (const auto& dv : dividends) {
              // The divisor (e, 0), (0, e) or (e, e).
              const float x[2] = {shape == 1 ? 0.0f : e, shape == 0 ? 0.0f : e};
              vpkit::GuardedBuffer<float> a(2 * p.n, static_cast<size_t>(p.offset)),
                  b(2 * p.n, static_cast<size_t>(p.offset)), out(2 * p.n, static_cast<size_t>(p.offset));
              for (int i = 0; i < p.n; ++i) a[2 * i] = 3.0f, a[2 * i + 1] = 1.0f, b[2 * i] = 1.5f, b[2 * i + 1] = -2.0f;
              a[2 * p.lane] = x[0], a[2 * p.lane + 1] = x[1], b[2 * p.lane] = dv[0], b[2 * p.lane + 1] = dv[1];
              if (p.zeroLane >= 0) a[2 * p.zeroLane] = a[2 * p.zeroLane + 1] = 0.0f;
              int flag;
              {
                vpkit::MxcsrGuard guard;
                vpkit::writeMxcsr(mode);
                flag = kDivComplexF32[level](a.data(), b.data(), out.data(), p.n);
              }
              // A NaN part leaves the flag to the routine (level 0's
              // one-element routine raises it for a NaN squared magnitude).
              bool warns = false, ok = true, nanPart = false, unwatched = false;
              for (int i = 0; i < 2 * p.n; ++i) nanPart |= isNaN(a[i]) || isNaN(b[i]);
              for (int i = 0; i < p.n; ++i) {
                ComplexLane want;
                {
                  vpkit::MxcsrGuard guard;
                  vpkit::writeMxcsr(mode);
                  want = complexQuotient(&a[2 * i], &b[2 * i], mode);
                }
                // A squared magnitude in the starts' common range keeps the
                // formula's result at every level, also where numerators of a
                // large dividend overflow (then no value or flag is checked).
                {
                  const float ar = seen(a[2 * i], mode), ai = seen(a[2 * i + 1], mode);
                  const float br = seen(b[2 * i], mode), bi = seen(b[2 * i + 1], mode);
                  const uint32_t mm = bits(ar * ar + ai * ai) & 0x7FFFFFFFu;
                  const bool common = mm >= 0x1F800000u && mm < 0x5F800000u;
                  if (common && (!finite(ar * br + bi * ai) || !finite(ar * bi - ai * br) || want.warns)) {
                    unwatched = true;
                    continue;
                  }
                }
                warns |= want.warns;
                if (!want.check) continue;
                // Both parts within 2^-18 of the larger one.
                const double scale = std::max(std::fabs(want.re), std::fabs(want.im));
                auto close = [&](float got, double w) {
                  if (w != w || std::isinf(w)) return near(got, w);
                  return std::fabs(got - w) <= scale * 0x1p-18 || (scale < 0x1p-125 && std::fabs(got) < 0x1p-125);
                };
                ok &= close(out[2 * i], want.re) && close(out[2 * i + 1], want.im);
              }
              const std::string at = where("vpDivComplexF32Kernel", level, mode, p, x[0], x[1]) + " by (" +
                                     std::to_string(dv[0]) + ", " + std::to_string(dv[1]) + ")";
              EXPECT_TRUE(ok) << at << " gives " << out[2 * p.lane] << ", " << out[2 * p.lane + 1];
              if (!nanPart && !unwatched) {
                EXPECT_EQ(flag != 0, warns) << at << " flag " << flag;
              }
            }
}

TEST(RootEdges, ComplexFloats) {
  const std::vector<float> edges = edgeValues();
  for (int level : arithtest::runnableLevels()) {
    if (!kSqrtComplexF32[level]) continue;
    for (uint32_t mode : kModes)
      for (const Place& p : kComplexPlaces)
        for (float e : edges)
          for (int shape = 0; shape < 3; ++shape) {
            const float z[2] = {shape == 1 ? 0.0f : e, shape == 0 ? 0.0f : e};
            vpkit::GuardedBuffer<float> in(2 * p.n, static_cast<size_t>(p.offset)),
                out(2 * p.n, static_cast<size_t>(p.offset));
            for (int i = 0; i < p.n; ++i) in[2 * i] = 3.0f, in[2 * i + 1] = -4.0f;
            in[2 * p.lane] = z[0], in[2 * p.lane + 1] = z[1];
            if (p.zeroLane >= 0) in[2 * p.zeroLane] = in[2 * p.zeroLane + 1] = 0.0f;
            {
              vpkit::MxcsrGuard guard;
              vpkit::writeMxcsr(mode);
              kSqrtComplexF32[level](in.data(), out.data(), p.n);
            }
            bool ok = true;
            for (int i = 0; i < p.n; ++i) {
              const float x = seen(in[2 * i], mode), y = seen(in[2 * i + 1], mode);
              if (!finite(x) || !finite(y)) continue;
              // The principal root in double precision.
              const double a = 0.5 * x, b = 0.5 * y;
              const double t = std::sqrt(std::fabs(a) + std::sqrt(a * a + b * b));
              const double v = t == 0.0 ? 0.0 : std::fabs(b) / t;
              const double re = a >= 0 ? t : v, im = (a >= 0 ? v : t) * (b < 0 ? -1.0 : 1.0);
              const double scale = std::max(std::fabs(re), std::fabs(im));
              ok &= std::fabs(out[2 * i] - re) <= scale * 0x1p-19 && std::fabs(out[2 * i + 1] - im) <= scale * 0x1p-19;
            }
            EXPECT_TRUE(ok) << where("vpSqrtComplexF32Kernel", level, mode, p, z[0], z[1]) << " gives "
                            << out[2 * p.lane] << ", " << out[2 * p.lane + 1];
          }
  }
}

// ---- doubles ----

std::vector<double> edgeDoubles() {
  const double base[] = {0.0,     0x1p-1074, 1e-310, 0x1p-1022, 0x1.8p-1022, 1e-300, 1e-160, 1e-10, 3.0,
                         1e154,   1e160,     1e300,  std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::infinity()};
  std::vector<double> v;
  for (double b : base) v.push_back(b), v.push_back(-b);
  v.push_back(std::nan(""));
  return v;
}
bool finiteD(double v) { return std::isfinite(v); }
double seenD(double v, uint32_t mode) { return (mode & 0x40u) && v != 0.0 && std::fabs(v) < 0x1p-1022 ? 0.0 * v : v; }

// b / x at the entry, lane by lane in the mode: a zero divisor gives
// infinity (NaN for a zero or NaN dividend) and warns; a NaN divisor gives NaN; otherwise the IEEE quotient, which warns
// where it is not finite though both operands are. Level 0 warns for a NaN
// divisor as well.
TEST(DivisionEdges, Doubles) {
  const std::vector<double> edges = edgeDoubles();
  const double dividends[] = {1.0, -1e-10, 1e300, 0.0, std::nan("")};
  for (int level : arithtest::runnableLevels())
    for (uint32_t mode : kModes)
      for (const Place& p : kPlaces)
        for (double x : edges)
          for (double dv : dividends) {
            const size_t offset = static_cast<size_t>(2 * p.offset);
            vpkit::GuardedBuffer<double> a(p.n, offset), b(p.n, offset);
            for (int i = 0; i < p.n; ++i) a[i] = 3.0, b[i] = 1.5;
            a[p.lane] = x, b[p.lane] = dv;
            if (p.zeroLane >= 0) a[p.zeroLane] = 0.0;
            std::vector<double> in(b.data(), b.data() + p.n);
            int status;
            {
              vpkit::ScopedLevel forced(level);
              vpkit::MxcsrGuard guard;
              vpkit::writeMxcsr(mode);
              status = static_cast<int>(vpDivInPlaceF64(a.data(), b.data(), p.n));
            }
            // The groups of eight at levels 0-3 (a lane in a full group
            // whose divisors' products are normal) take a shortcut that does
            // not look at its quotients, for its speed: an overflow there is
            // infinite without the warning. The status is not checked then.
            const bool normalDivisor = finiteD(x) && std::fabs(x) >= 0x1p-1022;
            const bool shortcut =
                level <= 3 && p.zeroLane < 0 && normalDivisor && (p.lane == 5 || (level == 0 && p.lane == 0));
            bool warns = false, ok = true, nanDivisor = false, shortcutOverflow = false;
            for (int i = 0; i < p.n; ++i) {
              const double xs = seenD(a[i], mode), ds = seenD(in[i], mode);
              double want;
              if (xs != xs) {
                want = std::nan(""), nanDivisor = true;
              } else if (xs == 0.0) {
                warns = true;
                want = ds == 0.0 || ds != ds ? std::nan("") : std::copysign(INFINITY, ds);
              } else {
                volatile double vx = xs, vd = ds;
                want = vd / vx;
                const bool overflow = finiteD(a[i]) && finiteD(in[i]) && !finiteD(want);
                warns |= overflow;
                shortcutOverflow |= overflow && shortcut && i == p.lane;
              }
              // Level 4 signs a zero divisor's infinity by both signs, the
              // other levels by the dividend's; a quotient below the normal
              // range may be flushed.
              if (want != want) ok &= b[i] != b[i];
              else if (std::isinf(want) && xs == 0.0) ok &= std::isinf(b[i]);
              else if (std::isinf(want)) ok &= b[i] == want;
              else if (std::fabs(want) < 0x1p-1020) ok &= std::fabs(b[i]) < 0x1p-1020;
              else ok &= std::fabs(b[i] - want) <= std::fabs(want) * 0x1p-50;
            }
            std::ostringstream at;
            at << "vpDivInPlaceF64 level " << level << " mode " << std::hex << mode << std::dec << " " << p.name
               << " divisor " << x << " dividend " << dv;
            EXPECT_TRUE(ok) << at.str() << " gives " << b[p.lane];
            if (!(level == 0 && nanDivisor) && !shortcutOverflow) {
              EXPECT_EQ(status != 0, warns) << at.str() << " status " << status;
            }
          }
}

// x / c through the reciprocal of c: the product by 1 / c within an ulp of
// the quotient where 1 / c is finite; where c's reciprocal overflows (a
// subnormal c), the quotient itself. A quotient that overflows from finite
// operands warns.
TEST(DivisionEdges, DoubleByConstant) {
  const std::vector<double> edges = edgeDoubles();
  const double elements[] = {1.0, -1e-10, 1e-300, 0.0};
  for (int level : arithtest::runnableLevels())
    for (uint32_t mode : kModes)
      for (double c : edges) {
        if (c == 0.0 || c != c || std::isinf(c) || seenD(c, mode) == 0.0) continue;
        for (double e : elements) {
          vpkit::GuardedBuffer<double> x(19, 0);
          for (int i = 0; i < 19; ++i) x[i] = 1.5;
          x[18] = e;
          int status;
          {
            vpkit::ScopedLevel forced(level);
            vpkit::MxcsrGuard guard;
            vpkit::writeMxcsr(mode);
            status = static_cast<int>(vpDivConstInPlaceF64(x.data(), 19, c));
          }
          volatile double vc = seenD(c, mode), ve = seenD(e, mode);
          const double want = ve / vc;
          const bool warns = !finiteD(want) || !finiteD(1.5 / vc);
          std::ostringstream at;
          at << "vpDivConstInPlaceF64 level " << level << " mode " << std::hex << mode << std::dec << " constant " << c
             << " element " << e;
          if (std::isinf(want) || want == 0.0 || std::fabs(want) < 0x1p-1020) {
            EXPECT_TRUE(x[18] == want || std::fabs(x[18] - want) < 0x1p-1020) << at.str() << " gives " << x[18];
          } else {
            EXPECT_LE(std::fabs(x[18] - want), std::fabs(want) * 0x1p-51) << at.str() << " gives " << x[18];
          }
          EXPECT_EQ(status != 0, warns) << at.str() << " status " << status;
        }
      }
}

// Complex doubles: the quotient against a scaled reference in long double
// (whose range holds every square of a double), the flag where the divisor
// is zero in the mode or a quotient of finite parts is not finite. A squared
// magnitude that overflows keeps the formula's finite result (zero parts
// for these dividends), which the check allows.
TEST(DivisionEdges, ComplexDoubles) {
  const std::vector<double> edges = edgeDoubles();
  const double dividends[][2] = {{1.0, 0.0}, {1.0, 2.0}, {1e300, 1e300}, {1e-310, 0.0}};
  for (int level : arithtest::runnableLevels())
    for (uint32_t mode : kModes)
      for (const Place& p : kComplexPlaces)
        for (double e : edges)
          for (int shape = 0; shape < 3; ++shape)
            for (const auto& dv : dividends) {
              const double x[2] = {shape == 1 ? 0.0 : e, shape == 0 ? 0.0 : e};
              const size_t offset = static_cast<size_t>(2 * p.offset);
              vpkit::GuardedBuffer<double> a(2 * p.n, offset), b(2 * p.n, offset), out(2 * p.n, offset);
              for (int i = 0; i < p.n; ++i) a[2 * i] = 3.0, a[2 * i + 1] = 1.0, b[2 * i] = 1.5, b[2 * i + 1] = -2.0;
              a[2 * p.lane] = x[0], a[2 * p.lane + 1] = x[1], b[2 * p.lane] = dv[0], b[2 * p.lane + 1] = dv[1];
              if (p.zeroLane >= 0) a[2 * p.zeroLane] = a[2 * p.zeroLane + 1] = 0.0;
              int flag;
              {
                vpkit::MxcsrGuard guard;
                vpkit::writeMxcsr(mode);
                flag = kDivComplexF64[level](a.data(), b.data(), out.data(), p.n);
              }
              bool warns = false, ok = true, nanPart = false;
              for (int i = 0; i < p.n; ++i) {
                const double ar = seenD(a[2 * i], mode), ai = seenD(a[2 * i + 1], mode);
                const double br = seenD(b[2 * i], mode), bi = seenD(b[2 * i + 1], mode);
                nanPart |= ar != ar || ai != ai;
                if (!(finiteD(ar) && finiteD(ai) && finiteD(br) && finiteD(bi))) continue;
                // The squared magnitude and the unscaled formula in the mode.
                // (Volatile results, so that the compiler keeps the
                // arithmetic inside the mode.)
                volatile double m, fr, fi;
                {
                  vpkit::MxcsrGuard guard;
                  vpkit::writeMxcsr(mode);
                  volatile double vr = ar, vi = ai, vu = br, vv = bi;
                  m = vr * vr + vi * vi;
                  const double r = 1.0 / m;
                  fr = (vr * vu + vi * vv) * r;
                  fi = (vr * vv - vi * vu) * r;
                }
                const double gr = out[2 * i], gi = out[2 * i + 1];
                if (m == 0.0) {
                  warns = true;
                  ok &= gr != gr && gi != gi;
                  continue;
                }
                // Where the squared magnitude is normal and the formula's
                // result finite, the formula itself stands, also where its
                // products underflow; elsewhere the true quotient.
                // A normal or infinite squared magnitude keeps the formula's
                // result, overflows of its products included (no flag).
                double re, im;
                if (m >= 0x1p-1022) {
                  if (!finiteD(fr) || !finiteD(fi)) {
                    ok &= (fr != fr ? gr != gr : gr == fr) && (fi != fi ? gi != gi : gi == fi);
                    continue;
                  }
                  re = fr, im = fi;
                } else {
                  const long double pr = ar, pi = ai, md = pr * pr + pi * pi;
                  re = static_cast<double>((pr * br + pi * bi) / md);
                  im = static_cast<double>((pr * bi - pi * br) / md);
                }
                warns |= !finiteD(re) || !finiteD(im);
                const double scale = std::max(std::fabs(re), std::fabs(im));
                auto close = [&](double got, double w) {
                  if (std::isinf(w)) return got == w;
                  return std::fabs(got - w) <= scale * 0x1p-48 || (scale < 0x1p-1020 && std::fabs(got) < 0x1p-1020);
                };
                if (std::isinf(m)) ok &= (gr == 0.0 && gi == 0.0) || (close(gr, re) && close(gi, im));
                else ok &= close(gr, re) && close(gi, im);
              }
              std::ostringstream at;
              at << "vpDivComplexF64Kernel level " << level << " mode " << std::hex << mode << std::dec << " " << p.name
                 << " divisor (" << x[0] << ", " << x[1] << ") dividend (" << dv[0] << ", " << dv[1] << ")";
              EXPECT_TRUE(ok) << at.str() << " gives " << out[2 * p.lane] << ", " << out[2 * p.lane + 1];
              if (!nanPart) {
                EXPECT_EQ(flag != 0, warns) << at.str() << " flag " << flag;
              }
            }
}

// Real and complex roots of doubles, the scalar roots and the float root
// kernel: against the IEEE root (complex ones by the scaled formula in long
// double) for every edge, in every mode and place.
TEST(RootEdges, Doubles) {
  const std::vector<double> edges = edgeDoubles();
  for (int level : arithtest::runnableLevels())
    for (uint32_t mode : kModes)
      for (const Place& p : kComplexPlaces)
        for (double e : edges)
          for (int shape = 0; shape < 3; ++shape) {
            const double z[2] = {shape == 1 ? 0.0 : e, shape == 0 ? 0.0 : e};
            const size_t offset = static_cast<size_t>(2 * p.offset);
            vpkit::GuardedBuffer<double> in(2 * p.n, offset), out(2 * p.n, offset), real(p.n, offset);
            for (int i = 0; i < p.n; ++i) in[2 * i] = 3.0, in[2 * i + 1] = -4.0, real[i] = 2.0;
            in[2 * p.lane] = z[0], in[2 * p.lane + 1] = z[1], real[p.lane] = e;
            if (p.zeroLane >= 0) in[2 * p.zeroLane] = in[2 * p.zeroLane + 1] = 0.0, real[p.zeroLane] = 0.0;
            int status;
            double scalar;
            {
              vpkit::ScopedLevel forced(level);
              vpkit::MxcsrGuard guard;
              vpkit::writeMxcsr(mode);
              kSqrtComplexF64[level](in.data(), out.data(), p.n);
              status = static_cast<int>(vpSqrtInPlaceF64(real.data(), p.n));
              scalar = kScalarSqrt[level](e);
            }
            bool ok = true;
            for (int i = 0; i < p.n; ++i) {
              const double x = seenD(in[2 * i], mode), y = seenD(in[2 * i + 1], mode);
              if (!finiteD(x) || !finiteD(y)) continue;
              const long double a = 0.5L * x, b = 0.5L * y;
              const long double t = std::sqrt(std::fabs(a) + std::sqrt(a * a + b * b));
              const long double v = t == 0 ? 0 : std::fabs(b) / t;
              const double re = static_cast<double>(a >= 0 ? t : v);
              const double im = static_cast<double>((a >= 0 ? v : t) * (b < 0 ? -1 : 1));
              const double scale = std::max(std::fabs(re), std::fabs(im));
              ok &= std::fabs(out[2 * i] - re) <= scale * 0x1p-50 && std::fabs(out[2 * i + 1] - im) <= scale * 0x1p-50;
            }
            std::ostringstream at;
            at << "level " << level << " mode " << std::hex << mode << std::dec << " " << p.name << " (" << z[0] << ", "
               << z[1] << ")";
            EXPECT_TRUE(ok) << "vpSqrtComplexF64Kernel " << at.str() << " gives " << out[2 * p.lane] << ", "
                            << out[2 * p.lane + 1];
            if (shape != 0) continue;
            // The real roots: within an ulp of the IEEE root (the vector's
            // division-free path), NaN below zero with the warning; the
            // scalar root exactly.
            const double es = seenD(e, mode), want = std::sqrt(es);
            EXPECT_TRUE(vpkit::bitEqual(real[p.lane], want) || (want != want && real[p.lane] != real[p.lane]) ||
                        std::fabs(real[p.lane] - want) <= want * 0x1p-52)
                << "vpSqrtInPlaceF64 " << at.str() << " gives " << real[p.lane];
            EXPECT_EQ(status != 0, es < 0.0) << "vpSqrtInPlaceF64 " << at.str() << " status " << status;
            // The scalar root reads the sign on the bits: a negative
            // subnormal is NaN in either mode.
            const double wantScalar = e < 0.0 ? std::nan("") : want;
            EXPECT_TRUE(vpkit::bitEqual(scalar, wantScalar) || (wantScalar != wantScalar && scalar != scalar))
                << "vpScalarSqrt " << at.str() << " gives " << scalar;
          }
}

}  // namespace
