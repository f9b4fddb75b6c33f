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

namespace {

using arithtest::bits;
using arithtest::flt;

constexpr auto kDivF32 = VP_LEVEL_TABLE(0, 1, vpDivF32Kernel);
constexpr auto kDivComplexF32 = VP_LEVEL_TABLE(0, 4, vpDivComplexF32Kernel);
constexpr auto kSqrtComplexF32 = VP_LEVEL_TABLE(1, 4, vpSqrtComplexF32Kernel);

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
            EXPECT_TRUE(ok) << where(what, level, mode, p, x, d) << " gives " << out[p.lane];
            EXPECT_EQ(status != 0, warns) << where(what, level, mode, p, x, d) << " status " << status;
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
  const float m = vr * vr + vi * vi;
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
              bool warns = false, ok = true, nanPart = false;
              for (int i = 0; i < 2 * p.n; ++i) nanPart |= isNaN(a[i]) || isNaN(b[i]);
              for (int i = 0; i < p.n; ++i) {
                ComplexLane want;
                {
                  vpkit::MxcsrGuard guard;
                  vpkit::writeMxcsr(mode);
                  want = complexQuotient(&a[2 * i], &b[2 * i], mode);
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
              if (!nanPart) EXPECT_EQ(flag != 0, warns) << at << " flag " << flag;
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
            bool warns = false, ok = true, nanDivisor = false;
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
                warns |= finiteD(a[i]) && finiteD(in[i]) && !finiteD(want);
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
            if (!(level == 0 && nanDivisor)) EXPECT_EQ(status != 0, warns) << at.str() << " status " << status;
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

}  // namespace
