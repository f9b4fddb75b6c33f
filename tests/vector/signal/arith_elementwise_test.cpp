// Element-wise arithmetic: every element against a scalar reference, at every
// runnable level, for n = 1..70 and the written vector at every 8-byte offset
// within a cache line (and one offset that is not a multiple of 8), inside
// guarded buffers. Matching the reference bit for bit at every level is the
// cross-level identity; multiply-add and scaled add are fused at levels 3-4.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/arith_support.h"

namespace {

using arithtest::bits;
using arithtest::dbl;

// Each operand has its own bit so an entry can combine them: AddScaledInPlace uses kA | kY | kK =
// 13. sweep() reads kK to decide whether to loop over the constants, and reads all four bits to
// count the NaN operands that loosen the comparison.
enum Use { kA = 1, kB = 2, kY = 4, kK = 8 };

// Pairs one library entry with the scalar rule for a single element, behind one signature, so
// sweep() can drive two-source, in-place and constant forms alike. Parameters an entry does not
// need are ignored by its lambdas.
template <class T>
struct Case {
  const char* name;
  // Set a bit only for an operand that ref really reads. A surplus bit would let an unrelated NaN
  // input count towards the two that relax sameResult().
  int use;  // operands the element result depends on
  // Runs the entry with sources a, b, the written vector y and constant k.
  std::function<VectorStatus(const T* a, const T* b, T* y, int32_t n, T k)> call;
  // Here y is the element's value before the call, because an in-place entry has overwritten it by
  // the time ref runs. The level matters only to the rules that go through fused().
  std::function<T(T a, T b, T y, T k, int level)> ref;
};

// std::fma rounds once, while a * b + c rounds the product and then the sum. The lower-level
// branch relies on the compiler keeping those two roundings; contracting the expression into a
// fused instruction would change the expected bits.
template <class T>
T fused(T a, T b, T c, int level) {
  return level >= 3 ? std::fma(a, b, c) : a * b + c;
}

// Shortcut references: a zero constant leaves or copies, multiplying by one
// copies, multiplying by zero stores +0.
template <class T>
T plusConst(T x, T k) { return k == 0 ? x : x + k; }
// Both zeros compare equal to 0, so k = -0.0 also yields +0, even for an infinite or NaN x. A NaN
// k fails both comparisons and reaches the multiplication.
template <class T>
T timesConst(T x, T k) { return k == 1 ? x : (k == 0 ? T(0) : x * k); }

// Operand order counts in several rules. Sub stores b - a, not a - b. Max and Min keep y whenever
// the comparison is false, so a = NaN, y = 1 gives 1, and a tie between +0 and -0 keeps y's sign.
// Abs clears bit 63 as an integer, which leaves a NaN payload alone. SubConstInPlace needs its
// zero shortcut in the rule: -0.0 - (-0.0) would be +0.0, but the shortcut keeps -0.0.
const std::vector<Case<double>>& doubleCases() {
  static const std::vector<Case<double>> cases = {
      {"Add", kA | kB, [](auto a, auto b, auto y, int n, double) { return vpAddF64(a, b, y, n); },
       [](double a, double b, double, double, int) { return a + b; }},
      {"Sub", kA | kB, [](auto a, auto b, auto y, int n, double) { return vpSubF64(a, b, y, n); },
       [](double a, double b, double, double, int) { return b - a; }},
      {"Mul", kA | kB, [](auto a, auto b, auto y, int n, double) { return vpMulF64(a, b, y, n); },
       [](double a, double b, double, double, int) { return a * b; }},
      {"AddInPlace", kA | kY, [](auto a, auto, auto y, int n, double) { return vpAddInPlaceF64(a, y, n); },
       [](double a, double, double y, double, int) { return y + a; }},
      {"SubInPlace", kA | kY, [](auto a, auto, auto y, int n, double) { return vpSubInPlaceF64(a, y, n); },
       [](double a, double, double y, double, int) { return y - a; }},
      {"MulInPlace", kA | kY, [](auto a, auto, auto y, int n, double) { return vpMulInPlaceF64(a, y, n); },
       [](double a, double, double y, double, int) { return y * a; }},
      {"MaxInPlace", kA | kY, [](auto a, auto, auto y, int n, double) { return vpMaxInPlaceF64(a, y, n); },
       [](double a, double, double y, double, int) { return a > y ? a : y; }},
      {"MinInPlace", kA | kY, [](auto a, auto, auto y, int n, double) { return vpMinInPlaceF64(a, y, n); },
       [](double a, double, double y, double, int) { return a < y ? a : y; }},
      {"MulAddInPlace", kA | kB | kY, [](auto a, auto b, auto y, int n, double) { return vpMulAddInPlaceF64(a, b, y, n); },
       [](double a, double b, double y, double, int l) { return fused(a, b, y, l); }},
      {"AddScaledInPlace", kA | kY | kK, [](auto a, auto, auto y, int n, double k) { return vpAddScaledInPlaceF64(a, y, n, k); },
       [](double a, double, double y, double k, int l) { return fused(a, k, y, l); }},
      {"AddConst", kA | kK, [](auto a, auto, auto y, int n, double k) { return vpAddConstF64(a, y, n, k); },
       [](double a, double, double, double k, int) { return plusConst(a, k); }},
      {"AddConstInPlace", kY | kK, [](auto, auto, auto y, int n, double k) { return vpAddConstInPlaceF64(y, n, k); },
       [](double, double, double y, double k, int) { return plusConst(y, k); }},
      {"SubConstInPlace", kY | kK, [](auto, auto, auto y, int n, double k) { return vpSubConstInPlaceF64(y, n, k); },
       [](double, double, double y, double k, int) { return k == 0 ? y : y - k; }},
      {"ConstSub", kA | kK, [](auto a, auto, auto y, int n, double k) { return vpConstSubF64(a, y, n, k); },
       [](double a, double, double, double k, int) { return k - a; }},
      {"ConstSubInPlace", kY | kK, [](auto, auto, auto y, int n, double k) { return vpConstSubInPlaceF64(y, n, k); },
       [](double, double, double y, double k, int) { return k - y; }},
      {"MulConst", kA | kK, [](auto a, auto, auto y, int n, double k) { return vpMulConstF64(a, y, n, k); },
       [](double a, double, double, double k, int) { return timesConst(a, k); }},
      {"MulConstInPlace", kY | kK, [](auto, auto, auto y, int n, double k) { return vpMulConstInPlaceF64(y, n, k); },
       [](double, double, double y, double k, int) { return timesConst(y, k); }},
      {"Abs", kA, [](auto a, auto, auto y, int n, double) { return vpAbsF64(a, y, n); },
       [](double a, double, double, double, int) { return dbl(bits(a) & ~(1ull << 63)); }},
      {"AbsInPlace", kY, [](auto, auto, auto y, int n, double) { return vpAbsInPlaceF64(y, n); },
       [](double, double, double y, double, int) { return dbl(bits(y) & ~(1ull << 63)); }},
      {"Square", kA, [](auto a, auto, auto y, int n, double) { return vpSquareF64(a, y, n); },
       [](double a, double, double, double, int) { return a * a; }},
      {"SquareInPlace", kY, [](auto, auto, auto y, int n, double) { return vpSquareInPlaceF64(y, n); },
       [](double, double, double y, double, int) { return y * y; }},
  };
  return cases;
}

// The reference lambdas take and return float, so every product is rounded to single precision as
// the entry's is, and fused() picks the float overload of std::fma. Computing them in double would
// round differently.
const std::vector<Case<float>>& floatCases() {
  static const std::vector<Case<float>> cases = {
      {"MulF32", kA | kB, [](auto a, auto b, auto y, int n, float) { return vpMulF32(a, b, y, n); },
       [](float a, float b, float, float, int) { return a * b; }},
      {"MulConstF32", kA | kK, [](auto a, auto, auto y, int n, float k) { return vpMulConstF32(a, y, n, k); },
       [](float a, float, float, float k, int) { return timesConst(a, k); }},
      {"AddConstInPlaceF32", kY | kK, [](auto, auto, auto y, int n, float k) { return vpAddConstInPlaceF32(y, n, k); },
       [](float, float, float y, float k, int) { return plusConst(y, k); }},
      {"AddScaledInPlaceF32", kA | kY | kK,
       [](auto a, auto, auto y, int n, float k) { return vpAddScaledInPlaceF32(a, y, n, k); },
       [](float a, float, float y, float k, int l) { return fused(a, k, y, l); }},
  };
  return cases;
}

template <class T>
T randomValue(std::mt19937_64& rng) {
  if constexpr (sizeof(T) == 8) return arithtest::randomDouble(rng);
  else return arithtest::randomFloat(rng);
}

// Each value steers a different branch: 2.5 does ordinary arithmetic, both zeros and 1 reach the
// shortcuts, NaN must fail every shortcut comparison, and -inf can create a NaN from operands that
// are not NaN, as in 0 * -inf.
template <class T>
std::vector<T> constants() {
  const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
  return {T(2.5), T(0), -T(0), T(1), nan, -inf};
}

template <class T>
bool sameResult(T got, T want, int nanOperands) {
  // With fewer than two NaN operands the bits have to agree, so a NaN born from inf * 0 is held to
  // the reference's sign and payload as well.
  if (vpkit::bitEqual(got, want)) return true;
  // Two NaN operands may give the payload of either.
  return nanOperands >= 2 && std::isnan(got) && std::isnan(want);
}

template <class T>
void sweep(int level, const std::vector<Case<T>>& cases) {
  vpkit::ScopedLevel forced(level);
  // A fixed seed per level makes a failure repeat with the same data on the next run.
  std::mt19937_64 rng(1234 + level);
  // Offset 4 puts doubles off their natural alignment, while for floats it is simply one element
  // further.
  const size_t offsets[] = {0, 8, 16, 24, 32, 40, 48, 56, 4};
  for (int n = 1; n <= 70; ++n) {
    for (size_t off : offsets) {
      // The sources are shifted against the destination so the three do not share an alignment.
      // With off = 0, a sits at 24, b at 8 and y at 0; with off = 56 they sit at 16, 0 and 56. At
      // the multiples of 8, y is 16-byte aligned exactly when a and b are not.
      vpkit::GuardedBuffer<T> a(n, (off + 24) % 64), b(n, (off + 8) % 64), y(n, off);
      std::vector<T> y0(n);
      for (const auto& c : cases) {
        // Entries without a constant run once, and the zero handed to them is ignored by both
        // lambdas.
        const std::vector<T> ks = (c.use & kK) ? constants<T>() : std::vector<T>{T(0)};
        for (T k : ks) {
          std::vector<T> av(n), bv(n);
          for (int i = 0; i < n; ++i) {
            av[i] = randomValue<T>(rng);
            bv[i] = randomValue<T>(rng);
            y0[i] = randomValue<T>(rng);
          }
          // The bytes are copied in because at offset 4 a double* is misaligned, and storing
          // through it element by element would be undefined behaviour. The result is copied out
          // below for the same reason.
          std::memcpy(a.data(), av.data(), n * sizeof(T));
          std::memcpy(b.data(), bv.data(), n * sizeof(T));
          std::memcpy(y.data(), y0.data(), n * sizeof(T));
          ASSERT_EQ(c.call(a.data(), b.data(), y.data(), n, k), 0) << c.name;
          std::vector<T> got(n);
          std::memcpy(got.data(), y.data(), n * sizeof(T));
          for (int i = 0; i < n; ++i) {
            // The inputs come from av, bv and y0, not from the buffers, since y now holds the
            // results.
            const T want = c.ref(av[i], bv[i], y0[i], k, level);
            // Only operands the entry depends on are counted. For AddScaledInPlace a NaN in both a
            // and k gives 2 and either payload passes; a NaN in b is ignored.
            const int nans = ((c.use & kA) && std::isnan(av[i])) + ((c.use & kB) && std::isnan(bv[i])) +
                             ((c.use & kY) && std::isnan(y0[i])) + ((c.use & kK) && std::isnan(k));
            ASSERT_TRUE(sameResult(got[i], want, nans))
                << c.name << " level " << level << " n " << n << " offset " << off << " i " << i << " k " << k
                << " got " << got[i] << " want " << want;
          }
          // The source buffers are checked too, so a stray store next to an input also fails.
          ASSERT_TRUE(a.canariesIntact() && b.canariesIntact() && y.canariesIntact()) << c.name;
        }
      }
    }
  }
}

class ElementwiseAtLevel : public ::testing::TestWithParam<int> {};

TEST_P(ElementwiseAtLevel, DoublesMatchTheElementRule) {
  VPKIT_SKIP_UNLESS_LEVEL(GetParam());
  sweep<double>(GetParam(), doubleCases());
}

TEST_P(ElementwiseAtLevel, FloatsMatchTheElementRule) {
  VPKIT_SKIP_UNLESS_LEVEL(GetParam());
  sweep<float>(GetParam(), floatCases());
}

// Destination equal to a source gives the element-wise result.
TEST_P(ElementwiseAtLevel, DestinationMayBeASource) {
  VPKIT_SKIP_UNLESS_LEVEL(GetParam());
  vpkit::ScopedLevel forced(GetParam());
  // 37 is odd and leaves a remainder for groups of 2, 4, 8 or 16, so leftover elements are
  // exercised along with whole groups.
  std::vector<double> a(37), b(37);
  for (int i = 0; i < 37; ++i) a[i] = i * 0.25 - 3, b[i] = 1.0 / (i + 1);
  // The sum overwrites d, so a must stay untouched to supply the expected values.
  std::vector<double> d = a;
  ASSERT_EQ(vpAddF64(d.data(), b.data(), d.data(), 37), 0);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(d[i], a[i] + b[i]);
  // Now the second source is the destination, where the addition above aliased the first.
  d = b;
  ASSERT_EQ(vpMulF64(a.data(), d.data(), d.data(), 37), 0);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(d[i], a[i] * b[i]);
}

// All levels are listed unconditionally; those the processor cannot run are skipped inside each
// test.
INSTANTIATE_TEST_SUITE_P(Levels, ElementwiseAtLevel, ::testing::Values(0, 1, 2, 3, 4));

// ---- statuses: -8 before -6, nothing written on an error ----

TEST(ArithStatus, NullPointersThenCountThenOwnTests) {
  double a[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8};
  float f[4] = {1, 2, 3, 4}, g[4] = {5, 6, 7, 8};
  // fr and r receive the scalar results of Sum, Mean and Peak. Their 42 must survive, as every
  // call in this test is expected to fail.
  float fr = 42.0f;
  double r = 42.0;
  using Call = std::function<VectorStatus(bool nullA, bool nullB, int n)>;
  auto P = [](double* p, bool null) { return null ? nullptr : p; };
  auto F = [](float* p, bool null) { return null ? nullptr : p; };
  // The first flag nulls a source, or the only vector; the second nulls the destination or result
  // pointer. Several constants are picked to collide with other paths: AddConst with 0, MulConst
  // with 0 and MulConstF32 with 1 would take a shortcut, and DivConstInPlace with 0 has its own
  // error, so the pointer and count checks must come before all of those.
  const std::vector<std::pair<const char*, Call>> entries = {
      {"Abs", [&](bool x, bool z, int n) { return vpAbsF64(P(a, x), P(y, z), n); }},
      {"AbsInPlace", [&](bool x, bool, int n) { return vpAbsInPlaceF64(P(y, x), n); }},
      {"Add", [&](bool x, bool z, int n) { return vpAddF64(P(a, x), a, P(y, z), n); }},
      {"AddInPlace", [&](bool x, bool z, int n) { return vpAddInPlaceF64(P(a, x), P(y, z), n); }},
      {"AddConst", [&](bool x, bool z, int n) { return vpAddConstF64(P(a, x), P(y, z), n, 0.0); }},
      {"AddConstInPlace", [&](bool x, bool, int n) { return vpAddConstInPlaceF64(P(y, x), n, 1.0); }},
      {"AddConstInPlaceF32", [&](bool x, bool, int n) { return vpAddConstInPlaceF32(F(g, x), n, 1.0f); }},
      {"AddScaled", [&](bool x, bool z, int n) { return vpAddScaledInPlaceF64(P(a, x), P(y, z), n, 2.0); }},
      {"AddScaledF32", [&](bool x, bool z, int n) { return vpAddScaledInPlaceF32(F(f, x), F(g, z), n, 2.0f); }},
      {"MulAdd", [&](bool x, bool z, int n) { return vpMulAddInPlaceF64(a, P(a, x), P(y, z), n); }},
      {"Sub", [&](bool x, bool z, int n) { return vpSubF64(a, P(a, x), P(y, z), n); }},
      {"SubInPlace", [&](bool x, bool z, int n) { return vpSubInPlaceF64(P(a, x), P(y, z), n); }},
      {"SubConstInPlace", [&](bool x, bool, int n) { return vpSubConstInPlaceF64(P(y, x), n, 1.0); }},
      {"ConstSub", [&](bool x, bool z, int n) { return vpConstSubF64(P(a, x), P(y, z), n, 1.0); }},
      {"ConstSubInPlace", [&](bool x, bool, int n) { return vpConstSubInPlaceF64(P(y, x), n, 1.0); }},
      {"Mul", [&](bool x, bool z, int n) { return vpMulF64(P(a, x), a, P(y, z), n); }},
      {"MulF32", [&](bool x, bool z, int n) { return vpMulF32(F(f, x), f, F(g, z), n); }},
      {"MulInPlace", [&](bool x, bool z, int n) { return vpMulInPlaceF64(P(a, x), P(y, z), n); }},
      {"MulConst", [&](bool x, bool z, int n) { return vpMulConstF64(P(a, x), P(y, z), n, 0.0); }},
      {"MulConstF32", [&](bool x, bool z, int n) { return vpMulConstF32(F(f, x), F(g, z), n, 1.0f); }},
      {"MulConstInPlace", [&](bool x, bool, int n) { return vpMulConstInPlaceF64(P(y, x), n, 0.0); }},
      {"DivInPlace", [&](bool x, bool z, int n) { return vpDivInPlaceF64(P(a, x), P(y, z), n); }},
      {"DivConstInPlace", [&](bool x, bool, int n) { return vpDivConstInPlaceF64(P(y, x), n, 0.0); }},
      {"ConstDiv", [&](bool x, bool z, int n) { return vpConstDivF32(F(f, x), F(g, z), n, 1.0f); }},
      {"Square", [&](bool x, bool z, int n) { return vpSquareF64(P(a, x), P(y, z), n); }},
      {"SquareInPlace", [&](bool x, bool, int n) { return vpSquareInPlaceF64(P(y, x), n); }},
      {"Sqrt", [&](bool x, bool, int n) { return vpSqrtInPlaceF64(P(y, x), n); }},
      {"Max", [&](bool x, bool z, int n) { return vpMaxInPlaceF64(P(a, x), P(y, z), n); }},
      {"Min", [&](bool x, bool z, int n) { return vpMinInPlaceF64(P(a, x), P(y, z), n); }},
      {"Peak", [&](bool x, bool z, int n) { return vpPeakAbsF64(P(a, x), n, P(&r, z)); }},
      {"Mean", [&](bool x, bool z, int n) { return vpMeanF64(P(a, x), n, P(&r, z)); }},
      {"Sum", [&](bool x, bool z, int n) { return vpSumF32(F(f, x), n, F(&fr, z), 0); }},
  };
  // Tells from the label whether an entry ignores the second flag. "SubConstInPlace" does,
  // "SubInPlace" has two vectors and does not, and "Sqrt" is named outright because its label
  // lacks "InPlace". A new one-vector entry must fit this rule, or the second-pointer check would
  // see -6 instead of -8.
  auto singlePointer = [](const std::string& name) {
    const bool inPlace = name.find("InPlace") != std::string::npos;
    const bool twoVectors = name == "AddInPlace" || name == "SubInPlace" || name == "MulInPlace" || name == "DivInPlace";
    return name == "Sqrt" || (inPlace && !twoVectors);
  };
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    for (const auto& [name, call] : entries) {
      SCOPED_TRACE(std::string(name) + " level " + std::to_string(level));
      // The count is bad as well, so this also proves that the pointer error wins.
      EXPECT_EQ(call(true, false, 0), -8);
      if (!singlePointer(name)) {
        EXPECT_EQ(call(false, true, -1), -8);
      }
      EXPECT_EQ(call(false, false, 0), -6);
      EXPECT_EQ(call(false, false, -1), -6);
      // INT32_MIN has no positive counterpart in 32 bits, so it catches a count check that negates
      // n or subtracts from it.
      EXPECT_EQ(call(false, false, INT32_MIN), -6);
    }
    // The division by a zero constant is refused after the count check.
    EXPECT_EQ(vpDivConstInPlaceF64(y, 4, 0.0), -10);
    EXPECT_EQ(vpDivConstInPlaceF64(y, 4, -0.0), -10);
    // Count and constant are both bad here, and the count must win.
    EXPECT_EQ(vpDivConstInPlaceF64(y, 0, 0.0), -6);
  }
  const double a0[4] = {1, 2, 3, 4}, y0[4] = {5, 6, 7, 8};
  const float f0[4] = {1, 2, 3, 4}, g0[4] = {5, 6, 7, 8};
  EXPECT_EQ(0, std::memcmp(a, a0, sizeof a));
  EXPECT_EQ(0, std::memcmp(y, y0, sizeof y));
  EXPECT_EQ(0, std::memcmp(f, f0, sizeof f));
  EXPECT_EQ(0, std::memcmp(g, g0, sizeof g));
  EXPECT_EQ(r, 42.0);
  EXPECT_EQ(fr, 42.0f);
}

// ---- shortcuts and worked examples ----

TEST(ArithShortcuts, NeutralConstantsKeepBitsAndZeroFillsPlusZero) {
  // Any addition or multiplication would quiet this signalling NaN by setting bit 51, giving
  // 0x7FF8000000000001. Finding its bits unchanged therefore shows that no arithmetic touched the
  // element.
  const double snan = dbl(0x7FF0000000000001ull), inf = INFINITY;
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    double v[3] = {-0.0, snan, -5.0};
    ASSERT_EQ(vpAddConstInPlaceF64(v, 3, -0.0), 0);
    EXPECT_EQ(bits(v[0]), bits(-0.0));
    EXPECT_EQ(bits(v[1]), 0x7FF0000000000001ull);
    ASSERT_EQ(vpMulConstInPlaceF64(v, 3, 1.0), 0);
    EXPECT_EQ(bits(v[1]), 0x7FF0000000000001ull);
    double src[3] = {-5.0, inf, snan}, dst[3];
    ASSERT_EQ(vpMulConstF64(src, dst, 3, -0.0), 0);
    // Real multiplication would give NaN for the infinity and for the NaN, so all-zero bits can
    // only come from the fill.
    for (double d : dst) EXPECT_EQ(bits(d), 0u);
    ASSERT_EQ(vpAddConstF64(src, dst, 3, 0.0), 0);
    EXPECT_EQ(bits(dst[2]), 0x7FF0000000000001ull);
    // vpConstSubF64 has no shortcut: -0.0 - (+0.0) = -0.0, -0.0 - (-0.0) = +0.0.
    double z[2] = {0.0, -0.0}, w[2];
    ASSERT_EQ(vpConstSubF64(z, w, 2, -0.0), 0);
    EXPECT_EQ(bits(w[0]), bits(-0.0));
    EXPECT_EQ(bits(w[1]), 0u);
    // A NaN constant takes no shortcut.
    ASSERT_EQ(vpMulConstF64(src, dst, 1, NAN), 0);
    EXPECT_TRUE(std::isnan(dst[0]));
  }
}

TEST(ArithExamples, FusedLevelsRoundOnce) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    // The exact product (1 + 2^-52)(1 - 2^-52) is 1 - 2^-104. Rounded on its own it becomes 1, and
    // adding -1 leaves 0; fused, the -2^-104 survives.
    double x = 1 + 0x1p-52, y = -1;
    ASSERT_EQ(vpAddScaledInPlaceF64(&x, &y, 1, 1 - 0x1p-52), 0);
    EXPECT_EQ(y, level >= 3 ? -0x1p-104 : 0.0) << level;
    // The square is 1 + 2^-29 + 2^-60. The last term is lost when the product is rounded to 53
    // bits, so z cancels it to 0 unless the operation is fused.
    double a = 1 + 0x1p-30, b = 1 + 0x1p-30, z = -(1 + 0x1p-29);
    ASSERT_EQ(vpMulAddInPlaceF64(&a, &b, &z, 1), 0);
    EXPECT_EQ(z, level >= 3 ? 0x1p-60 : 0.0) << level;
  }
}

TEST(ArithExamples, MinimumOfOverlappingVectorsGoesInOrder) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    double v[11] = {5, 9, 1, 8, 7, 3, 6, 2, 4, 0, 10};
    // y one element after x: y[i] = min(x[i], y[i]) where x[i] is y[i-1], already written.
    ASSERT_EQ(vpMinInPlaceF64(v, v + 1, 10), 0);
    // The overlap turns the call into a running minimum: v[1] = min(5, 9) = 5, v[2] = min(5, 1) =
    // 1, and the 1 carries on until the 0 at index 9. Loading a group of old values first would
    // break the chain, for example v[4] = min(8, 7) = 7 instead of 1.
    const double want[11] = {5, 5, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(v[i], want[i]) << level << " " << i;
  }
}

TEST(ArithExamples, WideCountsOfTheZeroFillAreNotTruncated) {
  // 2^28 doubles: 8n no longer fits 32 bits; the fill must still reach the end.
  const int32_t n = 1 << 28;
  const size_t bytes = static_cast<size_t>(n) * sizeof(double);
  // Anonymous pages get memory only when touched, and MAP_NORESERVE asks for no swap to be set
  // aside. The fill then touches the whole 2 GiB.
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) GTEST_SKIP() << "no room for a 2 GiB vector";
  double* v = static_cast<double*>(m);
  // A fresh mapping already reads as zero, so without this marker the check below would pass even
  // if the fill stopped short.
  v[n - 1] = 7.0;
  // EXPECT rather than ASSERT lets a failure carry on to munmap, so the mapping is released either
  // way.
  EXPECT_EQ(vpMulConstInPlaceF64(v, n, 0.0), 0);
  EXPECT_EQ(v[n - 1], 0.0);
  munmap(m, bytes);
}

}  // namespace
