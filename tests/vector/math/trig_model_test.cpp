// Every level's vector kernels against the scalar reference models, bit for
// bit, over random and edge inputs fed in calls of every count 1..70 at
// shifting source offsets.
#include <cstdlib>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "trig_models.h"
#include "trig_test_util.h"

using namespace trigtest;

namespace {

namespace m = trigmodel;

// Random and edge inputs: every path of every kernel, the path limits and
// their neighbours, near-multiples of pi/2, zeros, subnormals, NaN payloads
// and infinities.
std::vector<double> sweepInputs(size_t n, uint64_t seed) {
  // Arguments at which a path may change, plus pi/2 and pi. All are positive, which the stepping
  // in case 6 relies on; the random sign comes at the end.
  const double edges[] = {0x1p23,
                          0x1p24,
                          m::D(0x40F000000E4DB24C),
                          m::D(0x416000003243F6A9),
                          m::D(0x417921FB22003670),
                          669.775390625,
                          707.7001953125,
                          710.475860073944,
                          0x1p-26,
                          0x1p-53,
                          1.5707963267948966,
                          3.141592653589793};
  Rng rng{seed};
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    double x;
    switch (rng.next() % 12) {
      case 0: x = rng.uniform(-10, 10); break;
      case 1: x = rng.logUniform(-60, 30); break;
      case 2: x = rng.logUniform(15, 26); break;
      case 3: x = rng.logUniform(26, 1023); break;
      case 4: x = rng.uniform(-720, 720); break;
      case 5: x = m::D(rng.next() & 0x800FFFFFFFFFFFFFull); break;  // subnormals, zeros
      case 6: {
        double e = edges[rng.next() % (sizeof edges / sizeof edges[0])];
        // Moves up to four representable values either way. Neighbouring positive doubles have
        // consecutive bit patterns, and a negative step works through unsigned wraparound: 2^24 is
        // 0x4170000000000000, and step -1 gives 0x416FFFFFFFFFFFFF, the largest double below it.
        int64_t step = static_cast<int64_t>(rng.next() % 9) - 4;
        x = m::D(m::B(e) + static_cast<uint64_t>(step));
        break;
      }
      // Multiples of the double nearest pi/2 land very close to zeros of the sine or cosine, where
      // argument reduction cancels most leading bits and an error in it shows.
      case 7: x = static_cast<double>(rng.next() % 100000) * 1.5707963267948966; break;
      case 8: x = rng.uniform(-0.2, 0.2); break;
      case 9:
        // About one draw in 50 here is an infinity and the others are NaNs. The forced low bit
        // keeps the fraction nonzero, so a NaN pattern can never turn into an infinity.
        x = (rng.next() % 50) ? m::D(0x7FF0000000000001ull | (rng.next() & 0x800FFFFFFFFFFFFFull))
                              : std::numeric_limits<double>::infinity();
        break;
      default: x = rng.uniform(-1e5, 1e5); break;
    }
    v[i] = (rng.next() & 1) ? -x : x;
  }
  return v;
}

// Runs `call(src, n, offset)` over the whole input in calls of 1, 2, ...,
// 70, 1, ... elements.
void inChunks(size_t total, const std::function<void(size_t, int32_t)>& call) {
  // The start of each call is the sum of the earlier counts (0, 1, 3, 6, 10, ...), so alignment
  // keeps shifting. One round of 70 calls covers 2485 elements, and the default 100000 inputs give
  // 40 full rounds. The last call is cut to what remains.
  int32_t n = 1;
  for (size_t i = 0; i < total;) {
    int32_t k = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), total - i));
    call(i, k);
    i += static_cast<size_t>(k);
    n = n % 70 + 1;
  }
}

using UModel = std::function<std::optional<double>(double)>;
using PModel = std::function<std::optional<std::pair<double, double>>(double)>;

void sweepUnary(const char* what, int level, Unary kernel, const UModel& model,
                const std::vector<double>& in) {
  std::vector<double> out(in.size());
  // The status is ignored, because a chunk that contains an infinity may rightly report one. Only
  // the stored values are compared.
  inChunks(in.size(), [&](size_t i, int32_t k) { kernel(in.data() + i, out.data() + i, k); });
  for (size_t i = 0; i < in.size(); ++i) {
    std::optional<double> want = model(in[i]);
    // An empty model result means that the model does not cover this argument. The kernel's own
    // one-element result then stands in, so for such elements the sweep checks only that position
    // and count do not matter.
    double w = want ? *want : one(kernel, in[i]);  // the scalar rare-case routine's lane
    // A failure here returns from this helper alone, so `sweepLevel` still goes on to the next
    // kernel and one run can show several broken ones.
    ASSERT_TRUE(vpkit::bitEqual(out[i], w))
        << what << " level " << level << " x=" << in[i] << " (0x" << std::hex << m::B(in[i])
        << ") got 0x" << m::B(out[i]) << " want 0x" << m::B(w);
  }
}

void sweepPair(const char* what, int level, SinCos kernel, const PModel& model,
               const std::vector<double>& in) {
  std::vector<double> s(in.size()), c(in.size());
  inChunks(in.size(), [&](size_t i, int32_t k) {
    kernel(in.data() + i, s.data() + i, c.data() + i, k);
  });
  for (size_t i = 0; i < in.size(); ++i) {
    std::optional<std::pair<double, double>> want = model(in[i]);
    double ws, wc;
    if (want) {
      ws = want->first;
      wc = want->second;
    } else {
      kernel(&in[i], &ws, &wc, 1);
    }
    ASSERT_TRUE(vpkit::bitEqual(s[i], ws) && vpkit::bitEqual(c[i], wc))
        << what << " level " << level << " x=" << in[i] << " (0x" << std::hex << m::B(in[i])
        << ") got 0x" << m::B(s[i]) << ", 0x" << m::B(c[i]) << " want 0x" << m::B(ws) << ", 0x"
        << m::B(wc);
  }
}

// The level is a template parameter because the models are templates on it, and the same `L` picks
// the entry in each kernel table, so model and kernel cannot get out of step.
template <int L>
void sweepLevel(const std::vector<double>& in) {
  // Wraps a pair model that has an answer for every argument in the optional form `sweepPair`
  // takes. `always` does the same for single results; models that may decline are passed directly.
  auto pairOf = [](std::pair<double, double> (*f)(double)) {
    return PModel([f](double x) { return std::optional(f(x)); });
  };
  auto always = [](double (*f)(double)) { return UModel([f](double x) { return std::optional(f(x)); }); };
  sweepUnary("sin fast", L, kSinFast[L], m::sinFast<L>, in);
  sweepUnary("cos fast", L, kCosFast[L], m::cosFast<L>, in);
  sweepPair("sincos fast", L, kSinCosFast[L], m::sinCosFast<L>, in);
  sweepUnary("sin medium", L, kSinMedium[L], always(m::sinMedium<L>), in);
  sweepUnary("cos medium", L, kCosMedium[L], always(m::cosMedium<L>), in);
  sweepPair("sincos medium", L, kSinCosMedium[L], pairOf(m::sinCosMedium<L>), in);
  sweepUnary("sin high", L, kSinHigh[L], always(m::sinHigh<L>), in);
  sweepUnary("cos high", L, kCosHigh[L], always(m::cosHigh<L>), in);
  sweepPair("sincos high", L, kSinCosHigh[L], pairOf(m::sinCosHigh<L>), in);
  sweepUnary("sinh high", L, kSinhHigh[L], m::sinhHigh<L>, in);
  sweepUnary("sinh medium", L, kSinhMedium[L], m::sinhMedium<L>, in);
  sweepUnary("tanh medium", L, kTanhMedium[L], m::tanhMedium<L>, in);
  // Fast tanh has no model of its own: it shares the medium one, with the second template argument
  // true only at level 4.
  sweepUnary("tanh fast", L, kTanhFast[L], m::tanhMedium<L, L == 4>, in);
}

class TrigModels : public ::testing::TestWithParam<int> {};

TEST_P(TrigModels, KernelsMatchTheirModelBitForBit) {
  const int level = GetParam();
  if (!vpkit::levelSupported(level))
    GTEST_SKIP() << "this processor cannot run level " << level;
  // This size suits sanitizer CI; VT_SWEEP_INPUTS asks for a larger manual run.
  const char* env = std::getenv("VT_SWEEP_INPUTS");
  const size_t count = env ? std::strtoull(env, nullptr, 10) : 100000;
  // The seed includes the level, so each level sweeps different inputs, and a failure at one level
  // need not have been tried at another.
  const std::vector<double> in = sweepInputs(count, 0x5EED0000u + static_cast<uint64_t>(level));
  // A template argument must be a constant, so the run-time level is mapped case by case.
  // `default` stands for level 4, and a further level would need its own case here and a wider
  // range below.
  switch (level) {
    case 0: sweepLevel<0>(in); break;
    case 1: sweepLevel<1>(in); break;
    case 2: sweepLevel<2>(in); break;
    case 3: sweepLevel<3>(in); break;
    default: sweepLevel<4>(in); break;
  }
}

// The range excludes its end, so this makes one test for each level 0 to 4, and each can be
// skipped by itself.
INSTANTIATE_TEST_SUITE_P(Levels, TrigModels, ::testing::Range(0, 5));

// The models reproduce printed values, so a shared misreading of the
// algorithm would show here.
TEST(TrigModelsSelf, PrintedValues) {
  // The three levels end in 8A, 8C and 8B for the same argument, so a model that ignored its level
  // would fail. The kernel test lists the same values.
  EXPECT_EQ(m::B(m::sinMedium<0>(1.5)), 0x3FEFEB7A9B2C6D8Aull);
  EXPECT_EQ(m::B(m::sinMedium<3>(1.5)), 0x3FEFEB7A9B2C6D8Cull);
  EXPECT_EQ(m::B(m::sinMedium<4>(1.5)), 0x3FEFEB7A9B2C6D8Bull);
  EXPECT_EQ(m::B(*m::cosFast<4>(1.0)), 0x3FE14A280FB5068Bull);
  EXPECT_EQ(m::B(*m::cosFast<2>(1.5707963267948966)), 0x3C91A62633145C00ull);
  EXPECT_EQ(m::B(m::sinHigh<2>(m::D(0x41C17354CC063724))), 0x3FD83F1BF2B17B42ull);
  EXPECT_EQ(m::B(m::sinHigh<4>(m::D(0x3FBF1A85C3300902))), 0x3FBF06F259196834ull);
  EXPECT_EQ(m::sinCosHigh<0>(-0.5117576305688321).first, -0.4897104544642233);
  EXPECT_EQ(m::sinCosMedium<3>(3.19514e11).first, 0.3904848674184435);
  EXPECT_EQ(m::cosHigh<4>(65536.0), -0.7218347509126642);
  EXPECT_EQ(*m::sinhHigh<0>(0.04), 0.04001066752003251);
  EXPECT_EQ(*m::sinhMedium<3>(0.006), 0.0060000360000648);
}

}  // namespace
