// High sine, High cosine, the Medium and High sine-cosine and the sinh
// kernels at every processor level: printed values, frame behaviour, special
// arguments, the level wrappers and accuracy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "error_hook_recorder.h"
#include "trig_test_util.h"
#include "vector/math/hyperbolic_tables.h"
#include "vector/math/trig_tables.h"
#include "vector/math/vm_records.h"
#include "vector/math/vm_trig.h"

using namespace trigtest;

namespace {

// The quiet NaN with its sign bit set and an empty payload, which x86 produces for an invalid
// operation. Tests compare it by bits, since a NaN never equals itself and a NaN carried over from
// an argument has to be told apart from this one.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000ull;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = 1.7976931348623157e308;

// Expected results per level; NaN marks a level the value is not given for.
struct Case {
  double x;
  // Indexed by level, 0 to 4.
  double want[5];
};
// The check helpers skip a NaN expectation, so a NaN result cannot be listed in these tables; NaN
// results are tested by their bits in SpecialArgumentsReportInOrder.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Expands to a braced list that fills a five-level array with one value.
#define ALL(v) {v, v, v, v, v}

// Runs each argument through each level's kernel as a call of its own. The comparison is bitEqual
// rather than ==, because == takes 0.0 and -0.0 as equal and the tables list both signs of zero as
// separate rows.
void checkUnary(const char* what, const Unary* kernel, std::initializer_list<Case> cases) {
  for (int level = 0; level < 5; ++level) {
    // A level this processor cannot run is passed over without failing, so a green run vouches for
    // the supported levels alone.
    if (!vpkit::levelSupported(level)) continue;
    for (const Case& c : cases) {
      if (std::isnan(c.want[level])) continue;
      double r = one(kernel[level], c.x);
      // EXPECT rather than ASSERT, so one run lists all mismatching arguments and levels, not just
      // the first.
      EXPECT_TRUE(vpkit::bitEqual(r, c.want[level]))
          << what << " x=" << c.x << " level " << level << " got " << r;
    }
  }
}

TEST(TrigHigh, SinePrintedValues) {
  // About 65536.0035. The table takes this double and the next one up, 2^-36 (about 1.46e-11)
  // further on, so a kernel that changes its method between the two has both sides pinned.
  const double limit = fromBits(0x40F000000E4DB24C);
  // The doubles nearest pi/2 and pi are not exact, so the sine at the second is about 1.22e-16,
  // what that double lacks of pi, and not zero. 16777216 is 2^24 and the row after it is the next
  // double. Two rows give different last bits by level: there the levels are each held to their
  // own result, and copying one level's value to the others would fail.
  checkUnary("sin high", kSinHigh,
             {{0.5, ALL(fromBits(0x3FDEAEE8744B05F0))},
              {100.0, ALL(fromBits(0xBFE03425B78C4DB8))},
              {fromBits(0x3FF921FB54442D18), ALL(1.0)},
              {fromBits(0x400921FB54442D18), ALL(fromBits(0x3CA1A62633145C07))},
              {-fromBits(0x400921FB54442D18), ALL(fromBits(0xBCA1A62633145C07))},
              {limit, ALL(fromBits(0x3FE610B7551DB8B5))},
              {std::nextafter(limit, kInf), ALL(fromBits(0x3FE610B7551C45E4))},
              {16777216.0, ALL(fromBits(0xBFE8F22F8433D6EE))},
              {fromBits(0x4170000000000001), ALL(fromBits(0xBFE8F22F82F32986))},
              {1e22, ALL(fromBits(0xBFEB453AB76BF397))},
              {kMax, ALL(fromBits(0x3F7452FC98B34E97))},
              {fromBits(0x41C17354CC063724),
               {fromBits(0x3FD83F1BF2B17B42), fromBits(0x3FD83F1BF2B17B42),
                fromBits(0x3FD83F1BF2B17B42), fromBits(0x3FD83F1BF2B17B41),
                fromBits(0x3FD83F1BF2B17B41)}},
              {fromBits(0x3FBF1A85C3300902),
               {fromBits(0x3FBF06F259196835), fromBits(0x3FBF06F259196835),
                fromBits(0x3FBF06F259196835), fromBits(0x3FBF06F259196835),
                fromBits(0x3FBF06F259196834)}},
              {0.0, ALL(0.0)},
              {-0.0, ALL(-0.0)},
              {5e-324, ALL(5e-324)},
              {-5e-324, ALL(-5e-324)},
              {1e-300, ALL(1e-300)}});
}

TEST(TrigHigh, CosinePrintedValues) {
  const double limit = fromBits(0x40F000000E4DB24C);
  // This double lies extremely near an odd multiple of pi/2: its cosine is about -4.7e-19, or
  // 2^-61. Subtracting the multiple cancels some 61 bits after the binary point, so a reduction
  // needs that many more bits of pi than the 53 of the result, or the printed value is lost.
  const double big = std::ldexp(6381956970095103.0, 797);
  // The small rows sit around the point where the cosine leaves 1. For 1e-8 the drop x*x/2 is
  // 5e-17, under half the spacing of doubles just below 1 (2^-54, about 5.55e-17), so 1.0 is
  // right. For 2^-26 the drop is exactly 2^-53, which gives the double just below 1. The rows near
  // pi/2 and 3pi/2 have tiny results that keep full precision only if the reduction does.
  checkUnary("cos high", kCosHigh,
             {{0.0, ALL(1.0)},
              {-0.0, ALL(1.0)},
              {5e-324, ALL(1.0)},
              {1e-300, ALL(1.0)},
              {1e-8, ALL(1.0)},
              {0x1p-26, ALL(fromBits(0x3FEFFFFFFFFFFFFF))},
              {0x1p-20, ALL(0.9999999999995453)},
              {fromBits(0x3FF921FB54442D18), ALL(fromBits(0x3C91A62633145C07))},
              {4.71238898038469, ALL(fromBits(0xBCAA79394C9E8A0A))},
              {3.141592653589793, ALL(-1.0)},
              {6.283185307179586, ALL(1.0)},
              {1.0, ALL(0.5403023058681398)},
              {0.75, ALL(0.7316888688738209)},
              {100.0, ALL(0.8623188722876839)},
              {-100.0, ALL(0.8623188722876839)},
              {65536.0, ALL(-0.7218347509126642)},
              {limit, ALL(-0.724247082947683)},
              {std::nextafter(limit, kInf), ALL(-0.7242470829577171)},
              {16777216.0, ALL(0.6263229832915329)},
              {1e22, ALL(fromBits(0x3FE0BE2CEF01C8F4))},
              {0x1p60, ALL(-0.5567960822766417)},
              {1e300, ALL(-0.5753861119575491)},
              {kMax, ALL(fromBits(0xBFEFFFE62ECFAB75))},
              {-kMax, ALL(fromBits(0xBFEFFFE62ECFAB75))},
              {big, ALL(-4.687165924254628e-19)}});
}

struct Pair {
  double x;
  // Expected sine and cosine, each indexed by level; either may be kNone without the other.
  double s[5], c[5];
};

// The two-result counterpart of checkUnary. Sine and cosine are skipped or compared separately, so
// a row may give one of them for a level and leave out the other.
void checkSinCos(const char* what, const SinCos* kernel, std::initializer_list<Pair> cases) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (const Pair& p : cases) {
      // 7 is no sine or cosine, so a result the kernel failed to write shows up as a mismatch.
      double s = 7, c = 7;
      // A failed ASSERT returns from this helper alone: the remaining rows of this table are
      // dropped, but the calling test goes on to its next table.
      ASSERT_EQ(kernel[level](&p.x, &s, &c, 1), 0);
      if (!std::isnan(p.s[level])) {
        EXPECT_TRUE(vpkit::bitEqual(s, p.s[level]))
            << what << " sin x=" << p.x << " level " << level << " got " << s;
      }
      if (!std::isnan(p.c[level])) {
        EXPECT_TRUE(vpkit::bitEqual(c, p.c[level]))
            << what << " cos x=" << p.x << " level " << level << " got " << c;
      }
    }
  }
}

TEST(TrigHigh, SineCosinePrintedValues) {
  const double limit = fromBits(0x40F000000E4DB24C);
// L02 gives a value for levels 0 to 2 and L03 for levels 0 to 3; the levels left over are not
// compared.
#define L02(v) {v, v, v, kNone, kNone}
#define L03(v) {v, v, v, v, kNone}
  // The sine at pi's double is again 1.22e-16, while the cosine there rounds to exactly -1. Both
  // signs of zero are listed because the sine has to keep the sign and the cosine has to drop it.
  checkSinCos("sincos high", kSinCosHigh,
              {{0.0, ALL(0.0), ALL(1.0)},
               {-0.0, ALL(-0.0), ALL(1.0)},
               {5e-324, ALL(5e-324), ALL(1.0)},
               {1e-300, ALL(1e-300), ALL(1.0)},
               {1e-8, ALL(1e-8), ALL(1.0)},
               {1.0, ALL(0.8414709848078965), ALL(0.5403023058681398)},
               {0.5, ALL(0.479425538604203), ALL(0.8775825618903728)},
               {-2.5, ALL(-0.5984721441039565), ALL(-0.8011436155469337)},
               {3.141592653589793, ALL(1.2246467991473532e-16), ALL(-1.0)},
               {-0.5117576305688321, L02(-0.4897104544642233), L02(0.8718851247661265)},
               {-1.3180058968566826, L02(-0.968218286976357), L02(0.25010667477012455)},
               {-55802.38780574972, L02(-0.9885150545341084), L02(0.15112242374786364)},
               {limit, L03(0.6895405447410413), L03(-0.724247082947683)},
               {65537.0, L03(-0.23347843820694436), L03(-0.9723619793535976)},
               {16777216.0, ALL(-0.7795636732177778), ALL(0.6263229832915329)},
               {16777218.0, ALL(0.8939268335654238), ALL(0.4482129139501618)},
               {1e22, ALL(-0.8522008497671888), ALL(0.523214785395139)},
               {kMax, ALL(0.004961954789184062), ALL(-0.9999876894265599)}});
  // Medium results are pinned as they are, not as the correctly rounded values. The cosine of
  // 5e-324 is expected one step below 1 although the cosine of 0.0 is exactly 1. 8388608 is 2^23,
  // and the row after it is the next double, 2^-29 higher: its sine falls by about 0.90175 *
  // 1.86e-9 = 1.68e-9.
  checkSinCos(
      "sincos medium", kSinCosMedium,
      {{0.0, ALL(0.0), ALL(1.0)},
       {-0.0, ALL(-0.0), ALL(1.0)},
       {5e-324, ALL(5e-324), ALL(0.9999999999999999)},
       {1e-300, ALL(1e-300), ALL(0.9999999999999999)},
       {1.5707963267948966,
        {0.9999999999999999, 0.9999999999999999, 0.9999999999999999, 1.0, 1.0},
        ALL(6.123233995736766e-17)},
       {3.141592653589793, ALL(1.2246467991473532e-16),
        {-1.0, -1.0, -1.0, -0.9999999999999999, -0.9999999999999999}},
       {0.5, ALL(0.47942553860420295), ALL(0.8775825618903725)},
       {1.5, ALL(0.9974949866040543), ALL(0.0707372016677029)},
       {-3.0, ALL(-0.1411200080598672), ALL(-0.9899924966004454)},
       {8388608.0, ALL(0.4322482022567978), ALL(-0.9017546737587592)},
       {8388608.000000002, ALL(0.4322482005771488), ALL(-0.9017546745638844)},
       {3.19514e11,
        {0.39048486741844346, 0.39048486741844346, 0.39048486741844346, 0.3904848674184435,
         0.3904848674184435},
        ALL(0.9206093462034809)},
       {1e22, ALL(-0.8522008497671888), ALL(0.523214785395139)},
       {-1e22, ALL(0.8522008497671888), ALL(0.523214785395139)},
       {kMax, ALL(0.004961954789184062), ALL(-0.9999876894265599)}});
#undef L02
#undef L03
}

TEST(SinhKernels, PrintedValues) {
  // Rows on which High and Medium must agree bit for bit. For the tiny arguments sinh x = x +
  // x^3/6 rounds to x itself, so the argument has to come back unchanged, with its sign.
  const std::initializer_list<Case> common = {
      {0.0, ALL(0.0)},         {-0.0, ALL(-0.0)},
      {5e-324, ALL(5e-324)},   {1e-300, ALL(1e-300)},
      {1.0, ALL(1.1752011936438014)}};
  checkUnary("sinh high", kSinhHigh, common);
  checkUnary("sinh medium", kSinhMedium, common);
  // 710.4758600739439 is close to the end of the finite range: its result, 1.7976931348621744e308,
  // is just under the largest double, 1.7976931348623157e308. Forming e^x first and halving it
  // afterwards would overflow here, as e^x is twice that size.
  checkUnary("sinh high", kSinhHigh,
             {{0.04, ALL(0.04001066752003251)},
              {-2.5, ALL(-6.0502044810397875)},
              {700.0, ALL(5.0711602736750225e+303)},
              {710.4758600739439, ALL(1.7976931348621744e+308)},
              {-710.4758600739439, ALL(-1.7976931348621744e+308)},
              {kInf, ALL(kInf)},
              {-kInf, ALL(-kInf)}});
  // The series shows the value expected at 0.006: 0.006 + 0.006^3/6 (3.6e-8) + 0.006^5/120
  // (6.48e-14) = 0.0060000360000648. Computing it as the difference of e^x and e^-x, both near 1,
  // would lose several digits.
  checkUnary("sinh medium", kSinhMedium,
             {{0.006, ALL(0.0060000360000648)}, {-kInf, ALL(-kInf)}});
}
#undef ALL

struct SinCosKind {
  const char* name;
  // Points to the first entry of a kernel table indexed by level.
  const SinCos* k;
};
struct UnaryKind {
  const char* name;
  const Unary* k;
};
const SinCosKind kSinCosKinds[] = {{"medium", kSinCosMedium}, {"high", kSinCosHigh}};
const UnaryKind kTrigUnary[] = {{"sin high", kSinHigh}, {"cos high", kCosHigh}};

// Argument errors are told by the return value: -6 for a count that is not positive, -8 for a null
// pointer.
TEST(TrigHigh, CountAndPointerChecks) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    double x = 1.0, d = 7.0, d2 = 7.0;
    for (const UnaryKind& u : kTrigUnary) {
      // Count and pointers are all bad here, and -6 is expected, so the count has to be tested
      // before the pointers.
      EXPECT_EQ(u.k[level](nullptr, nullptr, 0), -6);
      EXPECT_EQ(u.k[level](&x, nullptr, 1), -8);
      EXPECT_EQ(u.k[level](nullptr, &d, 1), -8);
    }
    for (Unary k : {kSinhHigh[level], kSinhMedium[level], kSinhFast[level]}) {
      EXPECT_EQ(k(&x, &d, -1), -6);
      EXPECT_EQ(k(&x, nullptr, 1), -8);
    }
    for (const SinCosKind& sc : kSinCosKinds) {
      EXPECT_EQ(sc.k[level](nullptr, nullptr, nullptr, 0), -6);
      // Each of the three pointers is made null in turn, so neither destination is optional.
      EXPECT_EQ(sc.k[level](&x, &d, nullptr, 1), -8);
      EXPECT_EQ(sc.k[level](&x, nullptr, &d2, 1), -8);
      EXPECT_EQ(sc.k[level](nullptr, &d, &d2, 1), -8);
    }
    // A rejected call must leave its destinations alone: both still hold the 7 they started with.
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(d2, 7.0);
  }
}

TEST(TrigHigh, SpecialArgumentsReportInOrder) {
  // An odd count leaves a remainder for any block of 2, 4 or 8 elements, so the infinity in the
  // last place falls in the final partial block while the one at index 0 falls in the first.
  const int n = 23;
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    std::vector<double> src(n, 0.25);
    src[0] = -kInf;
    src[4] = fromBits(0x7FF4000000000123ull);  // signalling NaN, payload 0x123
    // Large but finite, so it must be computed as usual and not reported.
    src[9] = 1e300;
    src[n - 1] = kInf;
    for (const UnaryKind& u : kTrigUnary) {
      std::vector<double> dst(n);
      // Set up before the call whose reports it collects, with the same buffers the kernel gets,
      // so argsMatch can be checked.
      HookRecorder rec(src.data(), dst.data());
      // An infinite argument makes the whole call return 19, yet the other elements are still
      // computed. The NaN causes no report, which is why two are expected and not three.
      EXPECT_EQ(u.k[level](src.data(), dst.data(), n), 19) << u.name;
      // ASSERT, because the lines below index both reports.
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0].index, 0);
      EXPECT_EQ(rec.reports[1].index, n - 1);
      EXPECT_TRUE(rec.reports[1].argsMatch);
      EXPECT_EQ(rec.reports[1].name, "");
      EXPECT_EQ(toBits(dst[0]), kDefaultNaN);
      EXPECT_EQ(toBits(dst[n - 1]), kDefaultNaN);
      // A signalling NaN comes back quieted with the rest of its bits kept: setting the quiet bit
      // turns 0x7FF4 at the top into 0x7FFC, and the low 0x123 stays.
      EXPECT_EQ(toBits(dst[4]), 0x7FFC000000000123ull);
      // A finite element sharing a call with special ones has to give the same bits as it does
      // alone.
      EXPECT_TRUE(vpkit::bitEqual(dst[9], one(u.k[level], 1e300)));
    }
    for (const SinCosKind& sc : kSinCosKinds) {
      std::vector<double> s(n), c(n);
      // The recorder is given the sine buffer; in the two-result kernels that is the one the
      // hook's value goes to.
      HookRecorder rec(src.data(), s.data());
      rec.overwrite = true;
      rec.overwriteWith = 42.0;
      EXPECT_EQ(sc.k[level](src.data(), s.data(), c.data(), n), 19) << sc.name;
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[1].index, n - 1);
      EXPECT_EQ(s[0], 42.0);  // the hook's value is read back
      // The hook's 42 replaces the sine only; the cosine of the same element keeps the default
      // NaN.
      EXPECT_EQ(toBits(c[0]), kDefaultNaN);
      EXPECT_EQ(toBits(s[4]), 0x7FFC000000000123ull);
      EXPECT_EQ(toBits(c[4]), 0x7FFC000000000123ull);
    }
  }
}

TEST(SinhKernels, OverflowReportsAndSilentSpecials) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (Unary k : {kSinhHigh[level], kSinhMedium[level], kSinhFast[level]}) {
      // Of the specials here only the finite arguments that overflow, at indexes 1 and 4, are
      // reported, with status 12. The infinities have exact infinite results and the NaN passes
      // through, so all three stay silent. 710.475860073944 is just above the largest finite case
      // of the printed table.
      std::vector<double> src = {1.0, 710.475860073944, std::nan(""), -kInf, -1000.0, kInf, 2.0};
      std::vector<double> dst(src.size());
      HookRecorder rec(src.data(), dst.data());
      EXPECT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 12);
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0].index, 1);
      EXPECT_EQ(rec.reports[1].index, 4);
      EXPECT_EQ(rec.reports[1].status, 12);
      EXPECT_TRUE(rec.reports[1].argsMatch);
      EXPECT_EQ(dst[1], kInf);
      EXPECT_TRUE(std::isnan(dst[2]));
      EXPECT_EQ(dst[3], -kInf);
      EXPECT_EQ(dst[4], -kInf);
      EXPECT_EQ(dst[5], kInf);
      // With no overflow among the elements the call returns 0 and reports nothing, even though a
      // NaN and an infinity are present.
      std::vector<double> quiet = {std::nan(""), kInf, 700.0, -709.0};
      HookRecorder rec2(quiet.data(), dst.data());
      EXPECT_EQ(k(quiet.data(), dst.data(), 4), 0);
      EXPECT_TRUE(rec2.reports.empty());
    }
    // Each side of the lane limits: both finite and close.
    for (auto [k, limit] : {std::pair{kSinhHigh[level], 669.775390625},
                            std::pair{kSinhMedium[level], 707.7001953125}}) {
      // Both limits lie between 512 and 1024, where doubles are 2^-43 (about 1.14e-13) apart. Sinh
      // grows like e^x there, so one step raises the result by about that fraction, well inside
      // 1e-12; a larger jump means the two sides disagree.
      double below = one(k, std::nextafter(limit, 0.0)), at = one(k, limit);
      EXPECT_TRUE(std::isfinite(below) && std::isfinite(at));
      EXPECT_NEAR(at / below, 1.0, 1e-12);
    }
  }
}

// The level wrappers run their record's slot; the records hold the kernels
// the tables name.
TEST(TrigHigh, WrappersAndRecords) {
  using Wrap = VectorStatus (*)(const double*, double*, double*, int32_t);
  const Wrap sinCosHigh[5] = VP_LEVELS(vpSinCosHighF64);
  const Unary sinhHigh[5] = VP_LEVELS(vpSinhHighF64);
  const vp::VmFunctionTable* tables[5] = VP_LEVELS(kVmFunctionTable);
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    // The infinity makes the call return 19, while the 2.0 beside it must still get its ordinary
    // result.
    double x[2] = {2.0, -kInf}, s[2], c[2], r[2];
    EXPECT_EQ(sinCosHigh[level](x, s, c, 2), 19);
    // s and c are compared only after this rejected call, so it also must not have disturbed the
    // results of the call before.
    EXPECT_EQ(sinCosHigh[level](x, s, c, 0), -6);
    double s1, c1;
    kSinCosHigh[level](x, &s1, &c1, 1);
    // The reference is the kernel itself, called directly with one element, so the wrapper is held
    // to the very same bits.
    EXPECT_TRUE(vpkit::bitEqual(s[0], s1) && vpkit::bitEqual(c[0], c1));
    EXPECT_EQ(sinhHigh[level](x, r, 1), 0);
    EXPECT_TRUE(vpkit::bitEqual(r[0], one(kSinhHigh[level], 2.0)));
    EXPECT_EQ(sinhHigh[level](x, nullptr, 1), -8);
    const vp::VmFunctionRecord& rec = (*tables[level])[vp::VmFunctionKind::Sinh];
    EXPECT_EQ(rec.kernelAs<Unary>(vp::VmAccuracy::High), kSinhHigh[level]);
    EXPECT_EQ(rec.kernelAs<Unary>(vp::VmAccuracy::Medium), kSinhMedium[level]);
    // Only level 3 has a Fast slot of its own; the other levels point it at Medium. The pointers
    // are compared, so an equivalent but separate kernel would fail.
    EXPECT_EQ(rec.kernelAs<Unary>(vp::VmAccuracy::Fast),
              level == 3 ? kSinhFast[level] : kSinhMedium[level]);
    EXPECT_LE(rec.cost[2], rec.cost[0]);
    EXPECT_LE(rec.cost[0], rec.cost[1]);
  }
}

TEST(TrigHigh, TablesFollowTheirRules) {
  using namespace vp::mathtab;
  // Sample rows of the pi/16 and sinh tables.
  EXPECT_EQ(toBits(kPi16SinTable[1]), 0x3FC8F8B83C69A60Bull);
  // cos(9pi/16) = -sin(pi/16), so this entry has the bits of sine entry 1 with the sign bit
  // flipped.
  EXPECT_EQ(toBits(kPi16CosTable[9]), 0xBFC8F8B83C69A60Bull);
  // Entries 0 and 8 stand for the angles 0 and pi/2, whose sine and cosine are exactly 0 or 1 and
  // leave nothing for a tail to correct.
  EXPECT_EQ(kPi16TailTable[0], 0u);
  EXPECT_EQ(kPi16TailTable[8], 0u);
  // At pi/4 sine and cosine are equal, and so are the two 32-bit halves of this entry.
  EXPECT_EQ(kPi16TailTable[4], 0xBC8BDD34BC8BDD34ull);
  EXPECT_EQ(kPi16TailTable[15], 0xBC756217BC626D19ull);
  // These are exact comparisons, so a change in the last bit of an entry fails, even for entries
  // of about 1e-17.
  EXPECT_EQ(kSinhHalfPow2Table16[1][1], 4.2759448527689824e-17);
  EXPECT_EQ(kSinhHalfPow2Table16[3][8], -2.4168233283632284e-17);
  EXPECT_EQ(kSinhHalfPow2Table16[2][15], 0.26106844560685344);
  EXPECT_EQ(kSinhSplitPow2Table128[1][0], 0.0054152388145848225);
  EXPECT_EQ(kSinhSplitPow2Table128[127][1], 0.2513574752782007);
  EXPECT_EQ(kCoshPow2Table64[32][1], -9.667293313452913e-17);
}

// Every element's result is the same wherever it sits in a call, for
// every count 1..40 and a few source offsets; nothing past n is written.
TEST(TrigHigh, ResultsIndependentOfPositionAndCount) {
  // The fixed seed gives the same arguments on each run, so a failure can be repeated.
  Rng rng{31337};
  std::vector<double> in(40);
  for (double& v : in) {
    // Mixing arguments of very different size in one array puts ordinary values next to huge and
    // tiny ones, so a result swayed by its neighbours shows. The range up to 720 in size also
    // reaches past 710.48, where sinh overflows.
    switch (rng.next() % 4) {
      case 0: v = rng.uniform(-10, 10); break;
      case 1: v = rng.logUniform(14, 30); break;
      case 2: v = rng.logUniform(-1074, 900); break;
      default: v = rng.uniform(-720, 720); break;
    }
  }
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (Unary k : {kSinHigh[level], kCosHigh[level], kSinhHigh[level], kSinhMedium[level]}) {
      std::vector<double> single(in.size());
      // One-element calls give the reference that each longer call must match.
      for (size_t i = 0; i < in.size(); ++i) single[i] = one(k, in[i]);
      for (int n = 1; n <= 40; ++n) {
        // The two offsets always differ, so source and destination are placed differently: n = 3
        // gives 24 and 0, n = 4 gives 0 and 8.
        vpkit::GuardedBuffer<double> src(n, (n % 4) * 8), dst(n, ((n + 1) % 4) * 8);
        for (int i = 0; i < n; ++i) src[i] = in[i];
        // The status is ignored on purpose, as some sinh arguments overflow and make it nonzero.
        k(src.data(), dst.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(vpkit::bitEqual(dst[i], single[i])) << n;
        ASSERT_TRUE(dst.canariesIntact());
      }
    }
    for (const SinCosKind& sc : kSinCosKinds) {
      std::vector<double> s1(in.size()), c1(in.size());
      for (size_t i = 0; i < in.size(); ++i) sc.k[level](&in[i], &s1[i], &c1[i], 1);
      for (int n = 1; n <= 40; ++n) {
        vpkit::GuardedBuffer<double> src(n, 8), s(n), c(n, 16);
        for (int i = 0; i < n; ++i) src[i] = in[i];
        sc.k[level](src.data(), s.data(), c.data(), n);
        for (int i = 0; i < n; ++i)
          ASSERT_TRUE(vpkit::bitEqual(s[i], s1[i]) && vpkit::bitEqual(c[i], c1[i])) << n;
        ASSERT_TRUE(s.canariesIntact() && c.canariesIntact());
        std::vector<double> same(n);  // one destination: the cosines remain
        sc.k[level](src.data(), same.data(), same.data(), n);
        // With both results going to one buffer, the cosine has to be stored after the sine for
        // each element; swapping the two stores in a kernel would fail here.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(vpkit::bitEqual(same[i], c1[i]));
      }
    }
  }
}

// Accuracy against long double references over ordinary and large
// arguments; symmetry of every kernel.
TEST(TrigHigh, AccuracyAndSymmetry) {
  Rng rng{777};
  const int n = 60000;
  std::vector<double> in(n), neg(n), a(n), b(n), c(n), d(n);
  for (int i = 0; i < n; ++i)
    in[i] = (i % 3 == 0) ? rng.uniform(-40, 40) : rng.logUniform(-30, 1000);
  // Negation is exact, so the second run sees precisely mirrored arguments and the symmetry can be
  // demanded to the last bit.
  for (int i = 0; i < n; ++i) neg[i] = -in[i];
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    double sinUlp = 0, cosUlp = 0, hsUlp = 0, hcUlp = 0, msUlp = 0, mcUlp = 0;
    kSinHigh[level](in.data(), a.data(), n);
    kSinHigh[level](neg.data(), b.data(), n);
    kCosHigh[level](in.data(), c.data(), n);
    kCosHigh[level](neg.data(), d.data(), n);
    for (int i = 0; i < n; ++i) {
      // Widening a double to long double changes nothing, so the reference is taken at the very
      // argument the kernel saw.
      long double x = in[i];
      sinUlp = std::max(sinUlp, ulpError(a[i], sinl(x)));
      cosUlp = std::max(cosUlp, ulpError(c[i], cosl(x)));
      // Sine is odd and cosine is even, so -x must flip the sign of the one and leave the other
      // alone, bit for bit.
      ASSERT_TRUE(vpkit::bitEqual(a[i], -b[i])) << in[i];
      ASSERT_TRUE(vpkit::bitEqual(c[i], d[i])) << in[i];
    }
    for (int which = 0; which < 2; ++which) {
      const SinCos k = which ? kSinCosHigh[level] : kSinCosMedium[level];
      k(in.data(), a.data(), c.data(), n);
      k(neg.data(), b.data(), d.data(), n);
      // The references direct this pass's worst errors to the High or the Medium pair, so that
      // each is held to its own bound below.
      double& su = which ? hsUlp : msUlp;
      double& cu = which ? hcUlp : mcUlp;
      for (int i = 0; i < n; ++i) {
        long double x = in[i];
        su = std::max(su, ulpError(a[i], sinl(x)));
        cu = std::max(cu, ulpError(c[i], cosl(x)));
        ASSERT_TRUE(vpkit::bitEqual(a[i], -b[i])) << in[i];
        ASSERT_TRUE(vpkit::bitEqual(c[i], d[i])) << in[i];
      }
    }
    // A correctly rounded result is off by at most 0.5 ulp. A bound of 0.51 lets High miss the
    // nearest double only where the true value lies within about 0.01 ulp of a midpoint between
    // two doubles.
    EXPECT_LE(sinUlp, 0.51) << level;
    EXPECT_LE(cosUlp, 0.51) << level;
    EXPECT_LE(hsUlp, 0.51) << level;
    EXPECT_LE(hcUlp, 0.51) << level;
    EXPECT_LE(msUlp, 3.5) << level;
    EXPECT_LE(mcUlp, 3.5) << level;
  }
}

TEST(SinhKernels, AccuracyAndSymmetry) {
  Rng rng{99};
  const int n = 60000;
  std::vector<double> in(n), neg(n), a(n), b(n);
  // Odd indexes cover the moderate range and even ones nearly the whole finite range. Stopping at
  // 710, short of 710.4758, keeps infinities out of the error measure.
  for (int i = 0; i < n; ++i) in[i] = i % 2 ? rng.uniform(-30, 30) : rng.uniform(-710, 710);
  for (int i = 0; i < n; ++i) neg[i] = -in[i];
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    const double bound[2] = {1.0, 2.5};  // High, Medium
    // Must stay in the same order as the bounds above, since m indexes both.
    const Unary ks[2] = {kSinhHigh[level], kSinhMedium[level]};
    for (int m = 0; m < 2; ++m) {
      ks[m](in.data(), a.data(), n);
      ks[m](neg.data(), b.data(), n);
      double worst = 0;
      for (int i = 0; i < n; ++i) {
        worst = std::max(worst, ulpError(a[i], sinhl(static_cast<long double>(in[i]))));
        ASSERT_TRUE(vpkit::bitEqual(a[i], -b[i])) << in[i];
      }
      EXPECT_LE(worst, bound[m]) << "level " << level << " mode " << m;
    }
    // Level 3's Fast kernel is its Medium computation.
    kSinhFast[level](in.data(), b.data(), n);
    kSinhMedium[level](in.data(), a.data(), n);
    // Checked on each supported level, not on level 3 alone.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(vpkit::bitEqual(a[i], b[i]));
  }
}

}  // namespace
