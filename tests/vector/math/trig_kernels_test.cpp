// Sine, cosine and sine-cosine kernels at every processor level: printed
// values, frame behaviour, special arguments, level agreement and accuracy.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "error_hook_recorder.h"
#include "trig_test_util.h"
#include "vector/math/vm_trig.h"

using namespace trigtest;

namespace {

// The x86 default NaN: sign and quiet bits set, payload zero. It is compared as bits because a NaN
// never equals itself as a double.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000ull;
constexpr double kInf = std::numeric_limits<double>::infinity();

// One argument for one kernel family. `kernel` points at a table with a function per level, and
// `expect` is indexed by the same level, so levels whose arithmetic rounds differently can each
// have their own value.
struct Printed {
  const char* what;
  const Unary* kernel;
  uint64_t x;
  // Bit patterns, where 0 means that the row gives no value for that level. A result of +0.0 has
  // the same pattern and so cannot be listed, while -0.0 (0x8000000000000000) can, as the "sin
  // medium -0" row shows.
  uint64_t expect[5];  // per level
};

// Values the kernels are specified to give, level by level.
const Printed kPrinted[] = {
    {"sin fast 2^24", kSinFast, 0x4170000000000000, {0xBFE8F22F817E9439, 0xBFE8F22F817E9439, 0xBFE8F22F817E9439, 0xBFE8F22F817E9439, 0xBFE8F22F817E9439}},
    {"sin fast next", kSinFast, 0x4170000000000001, {0xBFE8F22F82F32986, 0xBFE8F22F82F32986, 0xBFE8F22F82F32986, 0xBFE8F22F82F32986, 0xBFE8F22F82F32986}},
    {"sin fast 3e15", kSinFast, 0x432550F7DCA70000, {0x3FA77F46D55870EE, 0x3FA77F46D55870EE, 0x3FA77F46D55870EE, 0x3FA77F46D55870EF, 0x3FA77F46D55870EF}},
    {"cos fast 1", kCosFast, 0x3FF0000000000000, {0x3FE14A281136211B, 0x3FE14A281136211B, 0x3FE14A281136211B, 0x3FE14A281136211B, 0x3FE14A280FB5068B}},
    {"cos fast pi", kCosFast, 0x400921FB54442D18, {0xBFEFFFFFFFFFFFF0, 0xBFEFFFFFFFFFFFF0, 0xBFEFFFFFFFFFFFF0, 0xBFEFFFFFFFFFFFF0, 0xBFF0000000000000}},
    {"cos fast pi/2", kCosFast, 0x3FF921FB54442D18, {0x3C91A62633145C00, 0x3C91A62633145C00, 0x3C91A62633145C00, 0x3C91A62633145C06, 0x3C91A62633145C07}},
    {"cos fast 2^-52", kCosFast, 0x3CB0000000000000, {0x3FEFFFFFFFFFFFF0, 0x3FEFFFFFFFFFFFF0, 0x3FEFFFFFFFFFFFF0, 0x3FEFFFFFFFFFFFF0, 0x3FF0000000000000}},
    {"cos fast 1e-8", kCosFast, 0x3E45798EE2308C3A, {0x3FEFFFFFFFFFFFD5, 0x3FEFFFFFFFFFFFD5, 0x3FEFFFFFFFFFFFD5, 0x3FEFFFFFFFFFFFD5, 0x3FEFFFFFFFFFFFFF}},
    {"cos fast 1e9", kCosFast, 0x41CDCD6500000000, {0x3FEACFF8C7364233, 0x3FEACFF8C7364233, 0x3FEACFF8C7364233, 0x3FEACFF8C7364234, 0x3FEACFF8C7364234}},
    {"cos fast -1e9", kCosFast, 0xC1CDCD6500000000, {0x3FEACFF8C7364233, 0x3FEACFF8C7364233, 0x3FEACFF8C7364233, 0x3FEACFF8C7364234, 0x3FEACFF8C7364234}},
    {"cos fast last main", kCosFast, 0x416000003243F6A9, {0xBFDBA9F45F705471, 0xBFDBA9F45F705471, 0xBFDBA9F45F705471, 0xBFDBA9F45F705471, 0}},
    {"cos fast first rare", kCosFast, 0x416000003243F6AA, {0xBFDBA9F45A772BD4, 0xBFDBA9F45A772BD4, 0xBFDBA9F45A772BD4, 0xBFDBA9F45A772BD5, 0}},
    {"cos fast L4 first large", kCosFast, 0x417921FB22003670, {0, 0, 0, 0, 0xBFF0000000000000}},
    {"sin medium pi/2", kSinMedium, 0x3FF921FB54442D18, {0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0x3FF0000000000000, 0x3FF0000000000000}},
    {"sin medium pi", kSinMedium, 0x400921FB54442D18, {0x3CA1A62633145C07, 0x3CA1A62633145C07, 0x3CA1A62633145C07, 0x3CA1A62633145C07, 0x3CA1A62633145C07}},
    {"sin medium 2^24", kSinMedium, 0x4170000000000000, {0xBFE8F22F8433D6EF, 0xBFE8F22F8433D6EF, 0xBFE8F22F8433D6EF, 0xBFE8F22F8433D6EF, 0xBFE8F22F8433D6EF}},
    {"sin medium 1e22", kSinMedium, 0x4480F0CF064DD592, {0xBFEB453AB76BF397, 0xBFEB453AB76BF397, 0xBFEB453AB76BF397, 0xBFEB453AB76BF397, 0xBFEB453AB76BF397}},
    {"sin medium max", kSinMedium, 0x7FEFFFFFFFFFFFFF, {0x3F7452FC98B34E97, 0x3F7452FC98B34E97, 0x3F7452FC98B34E97, 0x3F7452FC98B34E97, 0x3F7452FC98B34E97}},
    {"sin medium 1.5", kSinMedium, 0x3FF8000000000000, {0x3FEFEB7A9B2C6D8A, 0x3FEFEB7A9B2C6D8A, 0x3FEFEB7A9B2C6D8A, 0x3FEFEB7A9B2C6D8C, 0x3FEFEB7A9B2C6D8B}},
    {"sin medium -1.5", kSinMedium, 0xBFF8000000000000, {0xBFEFEB7A9B2C6D8A, 0xBFEFEB7A9B2C6D8A, 0xBFEFEB7A9B2C6D8A, 0xBFEFEB7A9B2C6D8C, 0xBFEFEB7A9B2C6D8B}},
    {"sin medium 1.3", kSinMedium, 0x3FF4CCCCCCCCCCCD, {0, 0, 0x3FEED577F9C51E4C, 0x3FEED577F9C51E4D, 0x3FEED577F9C51E4C}},
    {"sin medium 1e300", kSinMedium, 0x7E37E43C8800759C, {0xBFEA2C16B010E385, 0xBFEA2C16B010E385, 0xBFEA2C16B010E385, 0xBFEA2C16B010E385, 0xBFEA2C16B010E385}},
    {"sin medium -0", kSinMedium, 0x8000000000000000, {0x8000000000000000, 0x8000000000000000, 0x8000000000000000, 0x8000000000000000, 0x8000000000000000}},
    {"cos medium 1e-8", kCosMedium, 0x3E45798EE2308C3A, {0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0x3FEFFFFFFFFFFFFF, 0}},
    {"cos medium pi", kCosMedium, 0x400921FB54442D18, {0xBFEFFFFFFFFFFFFF, 0xBFEFFFFFFFFFFFFF, 0xBFEFFFFFFFFFFFFF, 0xBFF0000000000000, 0}},
    {"cos medium 2^23", kCosMedium, 0x4160000000000000, {0xBFECDB2C9E19E37E, 0xBFECDB2C9E19E37E, 0xBFECDB2C9E19E37E, 0xBFECDB2C9E19E37F, 0}},
    {"cos medium edge", kCosMedium, 0x416000003243F6A9, {0xBFDBA9F45C44DE9F, 0xBFDBA9F45C44DE9F, 0xBFDBA9F45C44DE9F, 0xBFDBA9F45C44DE9E, 0}},
    {"cos medium edge next", kCosMedium, 0x416000003243F6AA, {0xBFDBA9F45A772BD5, 0xBFDBA9F45A772BD5, 0xBFDBA9F45A772BD5, 0xBFDBA9F45A772BD5, 0}},
    {"cos medium -1e22", kCosMedium, 0xC480F0CF064DD592, {0x3FE0BE2CEF01C8F4, 0x3FE0BE2CEF01C8F4, 0x3FE0BE2CEF01C8F4, 0x3FE0BE2CEF01C8F4, 0}},
    {"cos medium max", kCosMedium, 0x7FEFFFFFFFFFFFFF, {0xBFEFFFE62ECFAB75, 0xBFEFFFE62ECFAB75, 0xBFEFFFE62ECFAB75, 0xBFEFFFE62ECFAB75, 0}},
    {"cos medium 3pi/2", kCosMedium, 0x4012D97C7F3321D2, {0xBCAA79394C9E8A0A, 0xBCAA79394C9E8A0A, 0xBCAA79394C9E8A0A, 0xBCAA79394C9E8A0A, 0}},
};

// Runs each row as a one-element call and compares bits, so one unit in the last place or a wrong
// zero sign is a failure. No tolerance applies.
TEST(TrigKernels, PrintedValues) {
  for (const Printed& p : kPrinted) {
    for (int level = 0; level < 5; ++level) {
      // A level the processor lacks must be skipped before its kernel is called, because running
      // unsupported instructions would end the whole test program.
      if (p.expect[level] == 0 || !vpkit::levelSupported(level)) continue;
      double r = one(p.kernel[level], fromBits(p.x));
      EXPECT_EQ(toBits(r), p.expect[level]) << p.what << " at level " << level;
    }
  }
}

TEST(TrigKernels, SinCosPrintedValues) {
  struct Case {
    double x, s, c;
  };
  // One set of values serves every level here, unlike `kPrinted`. Each literal is parsed to the
  // nearest double and compared by bits, so dropping a digit can name a neighbour and break the
  // test. The last row shows that a tiny nonzero argument does not give a cosine of exactly 1:
  // 0.9999999999999982 is 1 - 2^-49, whereas the 0.0 row expects 1.0.
  const Case cases[] = {{1.0, 0.8414709796697977, 0.5403023086701383},
                        {0.5, 0.4794255417342622, 0.8775825588021344},
                        {-2.5, -0.5984721458215945, -0.8011436100887435},
                        {8388608.0, 0.4322482052088729, -0.9017546731800687},
                        {8388609.0, -0.5252556929962008, -0.8509444499937001},
                        {1e9, 0.5458434494486996, 0.8378871813639024},
                        {1e10, -0.4875060250875107, 0.873119622676856},
                        {-1e300, 0.8178819121159085, -0.5753861119575491},
                        {1e308, 0.4533964905016491, -0.8913089376870335},
                        {3e15, 0.045892919104717815, 0.9989463649145773},
                        {0.0, 0.0, 1.0},
                        {0x1p-1022, 0x1p-1022, 0.9999999999999982}};
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (const Case& c : cases) {
      double s = 0, co = 0;
      EXPECT_EQ(kSinCosFast[level](&c.x, &s, &co, 1), 0);
      EXPECT_TRUE(vpkit::bitEqual(s, c.s)) << c.x << " level " << level << " sin " << s;
      EXPECT_TRUE(vpkit::bitEqual(co, c.c)) << c.x << " level " << level << " cos " << co;
    }
    // Negative zero must come back from the sine with its sign. The outputs start at 1 and 0,
    // values the checks reject, so a kernel that wrote nothing would fail. The sine is checked by
    // bits because -0.0 == 0.0 holds for doubles.
    double mz = -0.0, s = 1, co = 0;
    kSinCosFast[level](&mz, &s, &co, 1);
    EXPECT_EQ(toBits(s), 0x8000000000000000ull);
    EXPECT_EQ(co, 1.0);
  }
}

// Fast sine's rare-case examples, equal at every level.
TEST(TrigKernels, FastSineRareValues) {
  // 16777218 is 2^24 + 2, just past the 2^24 limit of the main path, while 1e9 and 1e308 lie far
  // beyond it. The pair 1e9 and -1e9 also checks that the sine is odd.
  const std::pair<double, double> cases[] = {{1e9, 0.5458434494486996},
                                             {-1e9, -0.5458434494486996},
                                             {1e308, 0.4533964905016491},
                                             {16777218.0, 0.8939268335654238}};
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (auto [x, want] : cases) EXPECT_EQ(one(kSinFast[level], x), want) << x << " level " << level;
  }
}

// The order matters when reading failures, since the position test prints only the index: 0 is
// fast sine, 1 medium sine, 2 fast cosine, 3 medium cosine.
std::vector<Unary> unaryKernels(int level) {
  return {kSinFast[level], kSinMedium[level], kCosFast[level], kCosMedium[level]};
}

// Checks the order of argument validation as well as the codes: the count is tested first, so null
// pointers with a count of 0 give -6 and not -8.
TEST(TrigKernels, CountAndPointerChecks) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    double x = 1.0, d = 7.0, d2 = 7.0;
    for (Unary k : unaryKernels(level)) {
      EXPECT_EQ(k(nullptr, nullptr, 0), -6);
      EXPECT_EQ(k(&x, &d, -3), -6);
      EXPECT_EQ(k(nullptr, &d, 1), -8);
      EXPECT_EQ(k(&x, nullptr, 1), -8);
      // The marker value 7.0 must survive the rejected calls: a bad count or pointer is found
      // before anything is stored.
      EXPECT_EQ(d, 7.0);
    }
    SinCos sc = kSinCosFast[level];
    EXPECT_EQ(sc(nullptr, nullptr, nullptr, 0), -6);
    // One null destination rejects the whole call. The other destination is valid here, yet must
    // stay at 7.0, so a kernel may not store sines first and notice the missing cosine pointer
    // later.
    EXPECT_EQ(sc(&x, nullptr, &d2, 1), -8);
    EXPECT_EQ(sc(&x, &d, nullptr, 1), -8);
    EXPECT_EQ(sc(nullptr, &d, &d2, 1), -8);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(d2, 7.0);
  }
}

// Inputs mixing every path: ordinary, near the path limits, large, huge,
// zeros, subnormals, NaN (no infinities: those report).
std::vector<double> mixedInputs(size_t n, uint64_t seed) {
  Rng rng{seed};
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (rng.next() % 8) {
      case 0: v[i] = rng.uniform(-10, 10); break;
      case 1: v[i] = rng.logUniform(-30, 30); break;
      // These exponents surround 2^23 and 2^24, where the fast kernels change path, so
      // neighbouring elements of one call often need different paths.
      case 2: v[i] = rng.logUniform(22, 26); break;
      case 3: v[i] = rng.logUniform(26, 1023); break;
      case 4: v[i] = rng.uniform(0, 6.283185307179586); break;
      // The mask keeps only the 52 fraction bits, which leaves the exponent and sign zero: a
      // positive subnormal or, if all the bits are clear, +0.0.
      case 5: v[i] = fromBits(rng.next() & 0x000FFFFFFFFFFFFFull); break;
      // An all-ones exponent with a zero fraction would be an infinity, so the forced low bit
      // guarantees a NaN. The mask leaves the sign, the quiet bit and the rest of the payload
      // random, which yields both quiet and signalling NaNs.
      case 6: v[i] = fromBits(0x7FF0000000000001ull | (rng.next() & 0x800FFFFFFFFFFFFFull)); break;
      default: v[i] = rng.logUniform(-1074, 1); break;
    }
  }
  return v;
}

// Every element's result is the same wherever it sits in a call: for every
// count 1..70 and source offset, against one-element calls; nothing outside
// [0, n) is touched.
TEST(TrigKernels, ResultsIndependentOfPositionAndCount) {
  std::vector<double> in = mixedInputs(70, 12345);
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    std::vector<Unary> ks = unaryKernels(level);
    for (size_t ki = 0; ki < ks.size(); ++ki) {
      std::vector<double> single(in.size());
      // The one-element result is the reference for every later comparison. This test therefore
      // shows consistency, not correctness, which the printed values and the accuracy test cover.
      for (size_t i = 0; i < in.size(); ++i) single[i] = one(ks[ki], in[i]);
      for (int n = 1; n <= 70; ++n) {
        for (size_t off = 0; off < 4; ++off) {
          // The source and destination offsets always differ: `off` 3 gives 24 for the source and
          // 0 for the destination. A kernel cannot pass by assuming that both are aligned alike.
          vpkit::GuardedBuffer<double> src(n, off * 8), dst(n, ((off + 1) % 4) * 8);
          for (int i = 0; i < n; ++i) src[i] = in[i];
          ASSERT_EQ(ks[ki](src.data(), dst.data(), n), 0);
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(vpkit::bitEqual(dst[i], single[i]))
                << "kernel " << ki << " level " << level << " n " << n << " i " << i;
          ASSERT_TRUE(dst.canariesIntact());
        }
      }
      // In place.
      std::vector<double> buf = in;
      // With source and destination equal, a kernel must hold on to the arguments of lanes it
      // finishes later. If it stored a block and then read the source again for a rare lane, it
      // would compute from its own result.
      ks[ki](buf.data(), buf.data(), static_cast<int32_t>(buf.size()));
      for (size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(vpkit::bitEqual(buf[i], single[i]));
    }
    // Sine-cosine: same check, and with one destination every element
    // holds its cosine.
    std::vector<double> s1(in.size()), c1(in.size());
    for (size_t i = 0; i < in.size(); ++i) kSinCosFast[level](&in[i], &s1[i], &c1[i], 1);
    for (int n = 1; n <= 70; ++n) {
      vpkit::GuardedBuffer<double> src(n, 8), s(n), c(n, 16);
      for (int i = 0; i < n; ++i) src[i] = in[i];
      ASSERT_EQ(kSinCosFast[level](src.data(), s.data(), c.data(), n), 0);
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(vpkit::bitEqual(s[i], s1[i])) << level << " " << n << " " << i;
        ASSERT_TRUE(vpkit::bitEqual(c[i], c1[i])) << level << " " << n << " " << i;
      }
      std::vector<double> same(n);
      // With a shared destination the cosine must be what remains, so every path, rare lanes
      // included, has to store the sine before the cosine.
      kSinCosFast[level](src.data(), same.data(), same.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_TRUE(vpkit::bitEqual(same[i], c1[i]));
    }
  }
}

TEST(TrigKernels, InfinitiesReportAndNaNsStayQuiet) {
  // 37 leaves a remainder for block widths of 2, 4 and 8 (1, 1 and 5 elements), so the infinity at
  // index 36 falls in the tail while the one at index 0 falls in the first block.
  const int n = 37;
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (Unary k : unaryKernels(level)) {
      std::vector<double> src(n, 0.5), dst(n);
      src[0] = kInf;
      src[n - 1] = -kInf;
      src[5] = fromBits(0x7FF4000000000123ull);  // signalling, payload 0x123
      src[6] = fromBits(0xFFF8000000000456ull);
      // The recorder has to exist before the call to catch its reports. It is given both array
      // starts so that it can check the arguments each report carries.
      HookRecorder rec(src.data(), dst.data());
      EXPECT_EQ(k(src.data(), dst.data(), n), 19);
      // A fatal check, because the next lines index the list. Reports must come in element order,
      // and the two NaN inputs must add none.
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0].index, 0);
      EXPECT_EQ(rec.reports[1].index, n - 1);
      for (const HookReport& r : rec.reports) {
        EXPECT_EQ(r.status, 19);
        EXPECT_TRUE(r.argsMatch);
        EXPECT_EQ(r.name, "");
        EXPECT_EQ(toBits(r.seenResult), kDefaultNaN);
      }
      EXPECT_EQ(toBits(dst[0]), kDefaultNaN);
      EXPECT_EQ(toBits(dst[n - 1]), kDefaultNaN);
      // A signalling NaN is quieted by setting the top fraction bit and keeps its payload:
      // 0x7FF4000000000123 becomes 0x7FFC000000000123. The NaN at index 6 is already quiet and
      // must pass through unchanged, sign included.
      EXPECT_EQ(toBits(dst[5]), 0x7FFC000000000123ull);
      EXPECT_EQ(toBits(dst[6]), 0xFFF8000000000456ull);
    }
    // NaN only: status 0, no report.
    std::vector<double> nan(9, std::nan("7")), out(9);
    HookRecorder rec(nan.data(), out.data());
    EXPECT_EQ(kSinMedium[level](nan.data(), out.data(), 9), 0);
    EXPECT_TRUE(rec.reports.empty());
  }
}

// A value the hook writes must be the one left in the destination, so a kernel may not store its
// own default NaN after reporting. The neighbour at index 16 must still hold its ordinary result.
TEST(TrigKernels, HookDecidesTheReportedResult) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    std::vector<double> src(20, 1.0), dst(20);
    src[17] = kInf;
    HookRecorder rec(src.data(), dst.data());
    rec.overwrite = true;
    rec.overwriteWith = 42.0;
    EXPECT_EQ(kSinFast[level](src.data(), dst.data(), 20), 19);
    EXPECT_EQ(dst[17], 42.0);
    EXPECT_EQ(dst[16], one(kSinFast[level], 1.0));
    double s[3], c[3], x[3] = {1.0, -kInf, 2.0};
    // Given `s` as the destination: the pair kernel reports once per bad argument, not once per
    // output. `rec` is still alive at this point, so recorders can be nested, and they end in
    // reverse order.
    HookRecorder rec2(x, s);
    EXPECT_EQ(kSinCosFast[level](x, s, c, 3), 19);
    ASSERT_EQ(rec2.reports.size(), 1u);
    EXPECT_EQ(rec2.reports[0].index, 1);
    // The cosine gets the default NaN too, although the single report was matched against the sine
    // array.
    EXPECT_EQ(toBits(c[1]), kDefaultNaN);
  }
}

// Reads the x87 control word, whose low six bits mask the exceptions. The no-wait form is used so
// that reading it does not itself trigger a pending exception.
uint16_t x87Word() {
  uint16_t w;
  __asm__ volatile("fnstcw %0" : "=m"(w));
  return w;
}
void setX87Word(uint16_t w) { __asm__ volatile("fldcw %0" : : "m"(w)); }
// Reads the x87 status word, whose low six bits are the sticky exception flags, again without
// waiting on a pending exception.
uint16_t x87Status() {
  uint16_t s;
  __asm__ volatile("fnstsw %0" : "=m"(s));
  return s;
}

TEST(TrigKernels, CallerFloatingPointStateIsKept) {
  std::vector<double> in = mixedInputs(41, 99);
  // An infinity sends the call through the reporting path as well, so the caller's state must also
  // survive that. It is also why status 19 is expected below.
  in[3] = kInf;
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (Unary k : unaryKernels(level)) {
      std::vector<double> want(in.size()), got(in.size());
      // The reference results are computed in the state the test started with, before the unusual
      // one is set up.
      k(in.data(), want.data(), static_cast<int32_t>(in.size()));
      {
        vpkit::MxcsrGuard guard;
        // The parts combine to 0xFFC5: the invalid (1) and zero-divide (4) flags are already
        // raised and all exceptions are masked. The whole word is compared afterwards, so the
        // kernel may neither clear these flags nor leave a new one, such as precision.
        const uint32_t caller = 0x8000 | 0x0040 | 0x6000 | 0x1F80 | 0x0005;  // FTZ, DAZ, RZ, flags
        vpkit::writeMxcsr(caller);
        uint16_t cw = x87Word();
        // Clearing the six mask bits means that an x87 exception raised inside the kernel would
        // trap instead of passing unseen.
        setX87Word(static_cast<uint16_t>(cw & ~0x3Fu));  // x87 exceptions unmasked
        EXPECT_EQ(k(in.data(), got.data(), static_cast<int32_t>(in.size())), 19);
        uint16_t after = x87Word();
        uint16_t sw = x87Status();
        // Both words are captured first and the old control word is put back before the remaining
        // checks, so these do not run with x87 exceptions unmasked.
        setX87Word(cw);
        EXPECT_EQ(vpkit::readMxcsr(), caller);
        EXPECT_EQ(after, static_cast<uint16_t>(cw & ~0x3Fu));
        EXPECT_EQ(sw & 0x3F, 0);
      }
      // Equal bits show that the caller's rounding toward zero and flushing of subnormals had no
      // effect on the computation, not just that the settings were put back.
      for (size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(vpkit::bitEqual(got[i], want[i])) << i;
      {
        vpkit::MxcsrGuard guard;
        vpkit::writeMxcsr(0x1F80 | 0x04 | 0x20);  // standard, zero-divide and precision raised
        double x = 1.0, r;
        k(&x, &r, 1);
        // With the standard control bits the flags are not all kept: 0x24 goes in and only 0x20
        // may remain. The zero-divide flag must be gone and precision set, in contrast to the
        // exact match required above.
        EXPECT_EQ(vpkit::readMxcsr() & 0x3F, 0x20u);
      }
    }
  }
}

// Levels without fused multiply-add agree bit for bit; so do the fused
// levels where their arithmetic is the same.
TEST(TrigKernels, LevelsAgreeWhereTheirArithmeticIsShared) {
  if (!vpkit::levelSupported(2)) GTEST_SKIP() << "this processor cannot run level 2";
  const size_t n = 200000;
  std::vector<double> in = mixedInputs(n, 777), a(n), b(n), c(n);
  for (const Unary* k : {kSinFast, kSinMedium, kCosFast, kCosMedium}) {
    k[0](in.data(), a.data(), n);
    k[1](in.data(), b.data(), n);
    k[2](in.data(), c.data(), n);
    // Bits are compared, so NaN inputs count too: their payloads and signs must agree across the
    // three levels.
    for (size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(vpkit::bitEqual(a[i], b[i])) << in[i];
      ASSERT_TRUE(vpkit::bitEqual(a[i], c[i])) << in[i];
    }
  }
  if (!vpkit::levelSupported(4)) return;
  // Fast sine main path and Medium sine large path: level 3 == level 4.
  kSinFast[3](in.data(), a.data(), n);
  kSinFast[4](in.data(), b.data(), n);
  kSinMedium[3](in.data(), c.data(), n);
  std::vector<double> d(n);
  kSinMedium[4](in.data(), d.data(), n);
  for (size_t i = 0; i < n; ++i) {
    // For a NaN both comparisons below are false, so NaNs are left out here. The split at 2^24 is
    // needed because medium sine differs below it: at 1.5 level 3 ends in 8C and level 4 in 8B.
    double ax = std::fabs(in[i]);
    if (ax <= 16777216.0) {
      ASSERT_TRUE(vpkit::bitEqual(a[i], b[i])) << in[i];
    }
    if (ax > 16777216.0 && std::isfinite(ax)) {
      ASSERT_TRUE(vpkit::bitEqual(c[i], d[i])) << in[i];
    }
  }
}

// Tracks the worst error per kernel and path against the long double functions. A third of the
// arguments lie within 40 of zero, and the rest spread over many magnitudes to reach the
// large-argument reduction.
TEST(TrigKernels, AccuracyAgainstLongDouble) {
  Rng rng{4242};
  const int n = 100000;
  std::vector<double> in(n), out(n), out2(n);
  for (int i = 0; i < n; ++i)
    in[i] = (i % 3 == 0) ? rng.uniform(-40, 40) : rng.logUniform(-20, 1000);
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    double fastAbs = 0, fastRareUlp = 0, medUlp = 0, cosMedUlp = 0, cosFastAbs = 0, cosFastUlp = 0;
    kSinFast[level](in.data(), out.data(), n);
    kSinMedium[level](in.data(), out2.data(), n);
    for (int i = 0; i < n; ++i) {
      long double ref = sinl(static_cast<long double>(in[i]));
      // The fast main path is held to an absolute error, because near a zero of the sine a small
      // absolute error can be a huge number of ulps. Beyond 2^24 the results are accurate enough
      // to be judged in ulps.
      if (std::fabs(in[i]) <= 16777216.0)
        fastAbs = std::max(fastAbs, static_cast<double>(std::fabs(out[i] - ref)));
      else
        fastRareUlp = std::max(fastRareUlp, ulpError(out[i], ref));
      medUlp = std::max(medUlp, ulpError(out2[i], ref));
    }
    kCosFast[level](in.data(), out.data(), n);
    kCosMedium[level](in.data(), out2.data(), n);
    for (int i = 0; i < n; ++i) {
      long double ref = cosl(static_cast<long double>(in[i]));
      // The main path of fast cosine ends at 0x416000003243F6A9, about 8388609.5708, so 8388609.6
      // lies just above it and the few arguments between are held to the looser absolute bound.
      // Level 4 is judged in ulps throughout.
      if (level == 4 || std::fabs(in[i]) > 8388609.6)
        cosFastUlp = std::max(cosFastUlp, ulpError(out[i], ref));
      else
        cosFastAbs = std::max(cosFastAbs, static_cast<double>(std::fabs(out[i] - ref)));
      cosMedUlp = std::max(cosMedUlp, ulpError(out2[i], ref));
    }
    EXPECT_LE(fastAbs, 7e-9) << level;
    // "About 2.5 ulp": a million samples find slightly above it.
    EXPECT_LE(fastRareUlp, 3.0) << level;
    EXPECT_LE(medUlp, 3.5) << level;
    // For scale, `kPrinted` has cos 1 differing between levels 3 and 4 by about 2.8e-9, which is
    // within this bound but far outside a few ulps.
    EXPECT_LE(cosFastAbs, 7e-9) << level;
    EXPECT_LE(cosFastUlp, level == 4 ? 3.5 : 3.0) << level;
    EXPECT_LE(cosMedUlp, 3.5) << level;
  }
}

TEST(TrigEntries, ReachTheKernelOfTheCurrentLevel) {
  // The infinity comes last so that the count chooses the outcome: a call with 3 reaches it and
  // returns 19, one with 2 stops short and returns 0.
  double x[3] = {0.5, 1e9, -kInf}, s[3], c[3], r[3];
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    // Selects the level the public entries use during this iteration. Each result is then compared
    // with the kernel taken directly from that level's table, which ties the entry to the right
    // kernel.
    vpkit::ScopedLevel scoped(level);
    EXPECT_EQ(vpSinFastF64(x, r, 3), 19);
    EXPECT_TRUE(vpkit::bitEqual(r[1], one(kSinFast[level], 1e9)));
    EXPECT_EQ(vpSinMediumF64(x, r, 2), 0);
    EXPECT_TRUE(vpkit::bitEqual(r[0], one(kSinMedium[level], 0.5)));
    EXPECT_EQ(vpCosFastF64(x, r, 2), 0);
    EXPECT_TRUE(vpkit::bitEqual(r[1], one(kCosFast[level], 1e9)));
    EXPECT_EQ(vpSinCosFastF64(x, s, c, 3), 19);
    // The status codes for a bad count and a null pointer must pass through the entries unchanged.
    EXPECT_EQ(vpSinCosFastF64(x, s, c, 0), -6);
    EXPECT_EQ(vpSinFastF64(x, nullptr, 1), -8);
  }
}

}  // namespace
