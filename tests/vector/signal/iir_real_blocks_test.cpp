// Two-pass block kernels for float, 32-bit and 16-bit samples: bit-exact
// agreement with a plain model of the stated sums at every level, the output
// buffer's history guarantee, untouched memory, conversions, and agreement
// with the double-precision Direct filter.
#include <algorithm>
#include <cmath>
#include <vector>

#include "iir_other_util.h"
#include "iir_test_util.h"
#include "vector/signal/iir.h"

using namespace othertest;
namespace build = vp::iirbuild;

namespace {

// ---- model of the stated sums -------------------------------------------------

// work[j] from the widened window x, p_k = B_k x[j+N-k].
std::vector<double> modelFeedForward(const std::vector<double>& x, int64_t count,
                                     const double* pairs, int N) {
  // The result is compared bit for bit, so the grouping of every sum below is part of the
  // contract: regrouping a parenthesis can change the last bit and fail the test.
  std::vector<double> w(count);
  // For N of 4 and more, outputs in whole groups of four are summed differently from the
  // remainder. With count = 7, outputs 0-3 use the grouped sum and outputs 4-6 the plain one.
  const int64_t grouped = count / 4 * 4;
  for (int64_t j = 0; j < count; ++j) {
    // Each tap takes two doubles in the record, of which the model reads the first. The window
    // starts with N history samples, so for j = 0 and k = N this reads x[0], the oldest one.
    auto p = [&](int k) { return pairs[2 * k] * x[j + N - k]; };
    double s;
    if (N == 0) {
      s = p(0);
    } else if (N == 1) {
      s = p(1) + p(0);
    } else if (N == 2) {
      s = (p(2) + p(1)) + p(0);
    } else if (N == 3) {
      s = (p(3) + p(2)) + (p(1) + p(0));
    } else if (j < grouped) {
      // The sum starts from 0.0 as a real addition: it turns a negative zero into a positive one
      // under round to nearest, which a comparison of bits would notice.
      s = 0.0;
      int k = N;
      // Four products at a time, from the oldest sample on. For N = 6 there are seven products:
      // one round takes k = 6, 5, 4, 3 and leaves k = 2 for the switch.
      for (int c = 0; c < (N + 1) / 4; ++c, k -= 4) s = s + ((p(k) + p(k - 1)) + (p(k - 2) + p(k - 3)));
      // On entry k is the number of leftover products less one, so each case ends at p(0). N = 7
      // has eight products and leaves none.
      switch ((N + 1) % 4) {
        case 1: s = s + p(k); break;
        case 2: s = s + (p(k) + p(k - 1)); break;
        case 3: s = s + ((p(k) + p(k - 1)) + p(k - 2)); break;
        default: break;
      }
    } else {
      // The remainder adds one product at a time, oldest sample first, with no grouping.
      s = 0.0;
      for (int k = N; k >= 0; --k) s = s + p(k);
    }
    w[j] = s;
  }
  return w;
}

// y holds the N history values, then receives the count outputs.
void modelRecursion(const std::vector<double>& s, std::vector<double>& y, int N, const double* L) {
  // y must already be N + count long, since the outputs are stored by index behind the history.
  const int64_t count = static_cast<int64_t>(s.size());
  // The table has one row of four doubles per delay j. Column k is the weight of y[n-j] in output
  // k of a group, so column 0 alone describes a single step.
  auto D = [L](int k, int j) { return L[4 * (j - 1) + k]; };
  // The row after the N delay rows holds h1, h2 and h3, the weights with which a work value
  // reaches the outputs one, two and three places later in its group.
  const double h1 = L[4 * N + 1], h2 = L[4 * N + 2], h3 = L[4 * N + 3];
  // All four outputs of a group come from the N values before the group. None reads another output
  // of the same group, and the h terms in F make up for that.
  for (int64_t q = 0; q < count / 4; ++q) {
    const int64_t n = N + 4 * q;
    const double s0 = s[4 * q], s1 = s[4 * q + 1], s2 = s[4 * q + 2], s3 = s[4 * q + 3];
    // The additions of 0.0 stay because they decide the sign of a zero result. The pairing of the
    // terms matters for the last bits, as in the feed-forward sum.
    const double F[4] = {0.0 + s0, s1 + s0 * h1, (s1 * h1 + s0 * h2) + (s2 + 0.0),
                         (s1 * h2 + s0 * h3) + (s2 * h1 + s3)};
    for (int k = 0; k < 4; ++k) {
      auto p = [&](int j) { return D(k, j) * y[n - j]; };
      double H;
      if (N == 1) H = p(1);
      else if (N == 2) H = p(1) + p(2);
      else if (N == 3) H = p(2) + (p(1) + p(3));
      else if (N == 4) H = (p(4) + p(3)) + (p(2) + p(1));
      else {
        // For N above 4, H takes in two pair sums per round, unlike the feed-forward pass, which
        // adds four products as one term.
        H = 0.0;
        int j = N;
        // The loop stops at four or fewer, so one to four products are left and never none. N = 5
        // runs one round and leaves j = 1; N = 8 runs one round and leaves j = 4.
        for (; j > 4; j -= 4) H = (H + (p(j) + p(j - 1))) + (p(j - 2) + p(j - 3));
        if (j == 1) H = H + p(1);
        else if (j == 2) H = H + (p(2) + p(1));
        else if (j == 3) H = H + ((p(1) + p(2)) + p(3));
        else H = (H + ((p(2) + p(3)) + p(4))) + p(1);
      }
      y[n + k] = H + F[k];
    }
  }
  // The last count % 4 outputs go one at a time, each reading the outputs just stored, including
  // those of this loop. The work value's place in the sum changes with N.
  for (int64_t i = count / 4 * 4; i < count; ++i) {
    const int64_t n = N + i;
    auto c = [&](int j) { return D(0, j); };
    const double si = s[i];
    double v;
    if (N == 1) v = y[n - 1] * c(1) + si;
    else if (N == 2) v = (y[n - 1] * c(1) + si) + y[n - 2] * c(2);
    else if (N == 3) v = (y[n - 1] * c(1) + y[n - 2] * c(2)) + (si + y[n - 3] * c(3));
    else if (N == 4) v = (y[n - 1] * c(1) + y[n - 2] * c(2)) + ((y[n - 3] * c(3) + y[n - 4] * c(4)) + si);
    else {
      // The general case adds the oldest output first and the work value last.
      v = 0.0;
      for (int j = N; j >= 1; --j) v = v + y[n - j] * c(j);
      v = v + si;
    }
    y[n] = v;
  }
}

// ---- the three sample types -------------------------------------------------------

template <class S>
struct Type;
template <>
struct Type<float> {
  // The tables are indexed by level. Tests walk one of them with eachLevel and take the partner
  // kernel from the other at the same level, so both must cover the same levels.
  static inline const auto in = VP_LEVEL_TABLE(0, 4, vpIirF32InKernel);
  static inline const auto out = VP_LEVEL_TABLE(0, 4, vpIirF32OutKernel);
  static float sample(Random& r) { return static_cast<float>(4.0 * r.uniform()); }
  // The cast rounds by the thread's current mode. The scale is ignored, as float output has none.
  static float convert(double y, int32_t) { return static_cast<float>(y); }
  // Gives the three output kernels one call form, so that the templates below can pass a scale
  // although the float kernel takes none.
  template <class Fn>
  static void runOut(Fn fn, const double* w, double* y, int64_t n, const double* L, int N,
                     float* d, int32_t) { fn(w, y, n, L, N, d); }
  static constexpr size_t kOffset = 4;
};
template <>
struct Type<int32_t> {
  static inline const auto in = VP_LEVEL_TABLE(0, 4, vpIirI32InKernel);
  static inline const auto out = VP_LEVEL_TABLE(0, 4, vpIirI32OutKernel);
  // The division keeps samples within 2^29 in magnitude.
  static int32_t sample(Random& r) { return r.i32() / 4; }
  // factor(s) is 2 to the power -s, made by lowering the exponent field: s = 1 gives 0.5 and s =
  // -1 gives 2.
  static int32_t convert(double y, int32_t s) { return scaledI32(y, factor(s)); }
  template <class Fn>
  static void runOut(Fn fn, const double* w, double* y, int64_t n, const double* L, int N,
                     int32_t* d, int32_t s) { fn(w, y, n, L, N, d, s); }
  static constexpr size_t kOffset = 4;
};
template <>
struct Type<int16_t> {
  static inline const auto in = VP_LEVEL_TABLE(0, 4, vpIirI16InKernel);
  static inline const auto out = VP_LEVEL_TABLE(0, 4, vpIirI16OutKernel);
  static int16_t sample(Random& r) { return r.i16(); }
  static int16_t convert(double y, int32_t s) { return scaledI16(y, factor(s)); }
  template <class Fn>
  static void runOut(Fn fn, const double* w, double* y, int64_t n, const double* L, int N,
                     int16_t* d, int32_t s) { fn(w, y, n, L, N, d, s); }
  static constexpr size_t kOffset = 2;  // 2 mod 4: the pair loads straddle 4-byte units
};

// Direct taps b0..bN, a0..aN: random numerator, poles well inside the circle.
std::vector<double> tapsFor(int N, uint32_t seed) {
  std::vector<double> t = iirtest::directTaps(N, 1.5);
  Random r(seed);
  // Replaces b0..bN only; the denominator behind them stays as directTaps made it.
  for (int k = 0; k <= N; ++k) t[k] = r.uniform();
  return t;
}

// The coefficient records of one filter: pairs serves the feed-forward pass and table the
// recursion. Order 0 has no recursion, so its table is not built.
struct Records {
  Guarded<double> pairs, table;
  Records(const std::vector<double>& taps, int N)
      : pairs(build::numeratorPairsDoubles(N)), table(build::recursionTableDoubles(N)) {
    build::numeratorPairs(taps.data(), N, pairs.data());
    if (N >= 1) build::recursionTable(taps.data(), N, table.data());
  }
  // The entries of the table no pass reads: the low pair of the row
  // (0, 1, h1, h2) and the whole row (0, 0, 1, h1).
  void poisonUnread(int N) {
    // A NaN spreads through any sum that takes it in, so a pass that used one of these entries
    // would give outputs that differ from the model.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i : {4 * N + 4, 4 * N + 5, 4 * N + 8, 4 * N + 9, 4 * N + 10, 4 * N + 11}) table[i] = nan;
  }
};

// Covers every remainder of four with zero to four whole groups, and a long run of 250 groups plus
// one single output.
constexpr int64_t kCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 1001};

// One block through both passes at every level, against the model: work,
// converted outputs, the output buffer's newest N values (for instance N = 6,
// count = 2: elements 2-5 history, 6-7 the outputs; N = 2, count = 4:
// elements 4-5 outputs 2-3; N = 2, count = 5: elements 5-6 outputs 3-4), the
// destination's first N elements untouched, nothing outside any array.
template <class S>
void checkAgainstModel() {
  using T = Type<S>;
  const S sentinel = static_cast<S>(77);
  // Orders up to 10 reach each special-cased sum, and in the general sums each possible number of
  // leftover products.
  for (int N = 0; N <= 10; ++N) {
    const auto taps = tapsFor(N, 100 + N);
    Records rec(taps, N);
    if (N >= 1) rec.poisonUnread(N);
    for (int64_t count : kCounts) {
      // The seed depends on order and count, so a failing case repeats with the same data.
      Random r(static_cast<uint32_t>(7 * N + count));
      std::vector<S> window(N + count);
      for (S& v : window) v = T::sample(r);
      std::vector<double> hist(N);
      // For 32-bit samples the history is raised to about 3e8, the order of the samples
      // themselves, so that both parts of the recursion count in the rounded result.
      for (double& v : hist) v = 3.0 * r.uniform() * (sizeof(S) == 4 && !std::is_same_v<S, float> ? 1e8 : 1.0);
      // Cycles through -1, 0 and 1 with the count, which means factors of 2, 1 and 0.5.
      const int32_t scale = static_cast<int32_t>(count % 3) - 1;
      // Widening is exact for all three sample types, so the model starts from the very values the
      // kernel reads.
      std::vector<double> xw(window.begin(), window.end());
      const auto wantW = modelFeedForward(xw, count, rec.pairs.data(), N);
      // The model works in the same layout as the output buffer: N history values first, then room
      // for the outputs.
      std::vector<double> wantY(hist);
      wantY.resize(N + count);
      if (N >= 1) modelRecursion(wantW, wantY, N, rec.table.data());
      // The low bit picks the guard side and shifts the double output buffer by 8 bytes; variants
      // 2 and 3 shift the sample arrays. Order and count together spread the four over the cases.
      const int variant = static_cast<int>((N + count) % 4);
      const GuardSide side = kSides[variant % 2];
      eachLevel(T::in, [&](int level, auto inFn) {
        SCOPED_TRACE("N " + std::to_string(N) + " count " + std::to_string(count));
        Guarded<S> src(N + count, variant >= 2 ? T::kOffset : 0, side);
        Guarded<double> work(count, 0, side);
        copyIn(src, window);
        // The kernels may raise exception flags, which the mask leaves out, but must return with
        // rounding mode and exception masks as they found them.
        const uint32_t control = mxcsrControl();
        if constexpr (std::is_same_v<S, int16_t>) inFn(src.data(), work.data(), static_cast<int32_t>(count), rec.pairs.data(), N);
        else inFn(src.data(), work.data(), count, rec.pairs.data(), N);
        EXPECT_EQ(mxcsrControl(), control);
        EXPECT_TRUE(sameBits(work.data(), wantW.data(), count));
        EXPECT_TRUE(src.canariesIntact() && work.canariesIntact());
        // Order 0 ends after the first pass, as its recursion table was never filled. This leaves
        // the lambda for the current level only.
        if (N == 0) return;
        Guarded<double> outs(N + count, variant % 2 ? 8 : 0, side);
        Guarded<S> dst(N + count, variant >= 2 ? sizeof(S) : 0, side);
        copyIn(outs, hist);
        dst.fill(sentinel);
        // The second pass reads the work values the first kernel has just produced, so the order
        // of the two calls matters.
        T::runOut(T::out[level], work.data(), outs.data(), count, rec.table.data(), N, dst.data(), scale);
        EXPECT_EQ(mxcsrControl(), control);
        // Only the newest N doubles are promised to the caller. They start at element count,
        // whether or not count reaches N, and nothing is asserted about the older elements.
        EXPECT_TRUE(sameBits(outs.data() + count, wantY.data() + count, N)) << "history";
        for (int i = 0; i < N; ++i) {
          EXPECT_EQ(dst[i], sentinel);
        }
        for (int64_t j = 0; j < count; ++j) {
          // The expected sample is converted from the model's double, so recursion and conversion
          // are checked together.
          const S want = T::convert(wantY[N + j], scale);
          ASSERT_TRUE(vpkit::bitEqual(dst[N + j], want)) << "output " << j;
        }
        EXPECT_TRUE(outs.canariesIntact() && dst.canariesIntact());
      });
    }
  }
}

TEST(IirRealBlocks, F32MatchesModel) { checkAgainstModel<float>(); }
TEST(IirRealBlocks, I32MatchesModel) { checkAgainstModel<int32_t>(); }
TEST(IirRealBlocks, I16MatchesModel) { checkAgainstModel<int16_t>(); }

// count = 0 touches nothing: every array is a read-only page.
template <class S>
void checkZeroCount() {
  using T = Type<S>;
  const auto taps = tapsFor(3, 9);
  const Records rec(taps, 3);
  Guarded<S> src(3), dst(3);
  Guarded<double> outs(3), work(2);
  // A store to any of these arrays would fault, even one that wrote back the value already there.
  src.readOnly(), dst.readOnly(), outs.readOnly(), work.readOnly();
  eachLevel(T::in, [&](int level, auto inFn) {
    inFn(src.data(), work.data(), 0, rec.pairs.data(), 3);
    T::runOut(T::out[level], work.data(), outs.data(), 0, rec.table.data(), 3, dst.data(), 0);
  });
  src.writable(), dst.writable(), outs.writable(), work.writable();
}
TEST(IirRealBlocks, ZeroCountTouchesNothing) {
  checkZeroCount<float>();
  checkZeroCount<int32_t>();
  checkZeroCount<int16_t>();
}

// The records are the Direct state's own at the levels that build the matrix.
TEST(IirRealBlocks, RecordsEqualDirectState) {
  for (int level = 0; level <= 1; ++level) {
    // The level is forced before the state is initialized, because the comparison is with the
    // records that initialization builds at that level.
    vpkit::ScopedLevel forced(level);
    for (int N = 1; N <= 12; ++N) {
      const auto taps = tapsFor(N, 500 + N);
      iirtest::Buffer buf(16800);
      IirState* s = nullptr;
      ASSERT_EQ(vpIirInitDirectF64(&s, taps.data(), N, nullptr, buf.data()), 0);
      const Records rec(taps, N);
      EXPECT_TRUE(sameBits(rec.pairs.data(), s->tapPairs, build::numeratorPairsDoubles(N))) << N;
      EXPECT_TRUE(sameBits(rec.table.data(), s->lookahead, build::recursionTableDoubles(N))) << N;
    }
  }
}

// ---- streams -----------------------------------------------------------------------

// A float stream through the pair in blocks of `block`, the caller carrying
// the last N inputs and the N newest outputs from block to block.
struct Stream {
  // out collects the converted samples without the history gap; lastOutputs keeps the final N
  // outputs as doubles, before any conversion.
  std::vector<float> out;
  std::vector<double> lastOutputs;
};
Stream runStream(int level, const std::vector<float>& x, int N, const Records& rec, int64_t block) {
  // Zero histories start the filter at rest.
  std::vector<float> xh(N, 0.0f);
  std::vector<double> yh(N, 0.0);
  Stream st;
  // The arrays are sized for a full block and reused. A shorter last block uses just their front
  // part.
  Guarded<float> win(N + block), dst(N + block);
  Guarded<double> work(block), outs(N + block);
  for (size_t at = 0; at < x.size(); at += block) {
    // The last block may be short: 24 samples in blocks of 5 give four blocks of 5 and one of 4.
    const int64_t B = std::min<int64_t>(block, static_cast<int64_t>(x.size() - at));
    std::copy(xh.begin(), xh.end(), win.data());
    std::copy(x.begin() + at, x.begin() + at + B, win.data() + N);
    copyIn(outs, yh);
    Type<float>::in[level](win.data(), work.data(), B, rec.pairs.data(), N);
    Type<float>::out[level](work.data(), outs.data(), B, rec.table.data(), N, dst.data());
    st.out.insert(st.out.end(), dst.data() + N, dst.data() + N + B);
    // The newest N inputs start at element B. With N = 2 and B = 1 that is one old sample and one
    // new, so blocks shorter than the order carry over correctly.
    xh.assign(win.data() + B, win.data() + B + N);
    // Relies on the output buffer's newest N doubles being valid after the call, the property
    // checkAgainstModel compares.
    yh.assign(outs.data() + B, outs.data() + B + N);
  }
  st.lastOutputs = yh;
  return st;
}

std::vector<float> floatSignal(size_t n, uint32_t seed) {
  const auto d = iirtest::signal(n, seed);
  return std::vector<float>(d.begin(), d.end());
}

bool withinFloatUlps(float a, float b, float scale) {
  // The tolerance is about two float steps relative to b. The floor keeps values near zero from
  // demanding more: with scale 1e-3 it is 2.5e-10.
  return std::fabs(a - b) <= 2.5e-7f * std::max(std::fabs(b), scale);
}

// Block boundaries change only the last bits.
TEST(IirRealBlocks, BlocksOfAnySizeAgree) {
  const auto x = floatSignal(3000, 5);
  for (int N : {1, 2, 4, 7}) {
    const auto taps = tapsFor(N, 40 + N);
    const Records rec(taps, N);
    eachLevel(Type<float>::in, [&](int level, auto) {
      const Stream whole = runStream(level, x, N, rec, 3000);
      // Blocks of 1 and 3 never form a group of four, while 4 and 1000 consist of groups only. The
      // sums are thus grouped differently, which is why the comparison allows a tolerance.
      for (int64_t block : {1, 3, 4, 1000}) {
        const Stream parts = runStream(level, x, N, rec, block);
        for (size_t i = 0; i < x.size(); ++i)
          ASSERT_TRUE(withinFloatUlps(parts.out[i], whole.out[i], 1e-3f))
              << "N " << N << " block " << block << " at " << i;
      }
    });
  }
}

// The same filter as the double-precision Direct filter, in the last bits.
TEST(IirRealBlocks, AgreesWithDirectFilter) {
  const auto x = floatSignal(2000, 8);
  const std::vector<double> xd(x.begin(), x.end());
  for (int N : {1, 2, 3, 4, 5, 6, 9}) {
    const auto taps = tapsFor(N, 60 + N);
    const Records rec(taps, N);
    iirtest::Buffer buf(16800);
    IirState* s = nullptr;
    ASSERT_EQ(vpIirInitDirectF64(&s, taps.data(), N, nullptr, buf.data()), 0);
    std::vector<double> want(xd.size());
    ASSERT_EQ(vpIirFilterF64(xd.data(), want.data(), static_cast<int32_t>(xd.size()), s), 0);
    // The double comparison is scaled by the largest output, since a single output may lie near
    // zero and make a relative bound meaningless.
    double peak = 0;
    for (double v : want) peak = std::max(peak, std::fabs(v));
    eachLevel(Type<float>::in, [&](int level, auto) {
      const Stream got = runStream(level, x, N, rec, 2000);
      // Compares the unconverted doubles, oldest first, much more tightly than the float samples
      // below can show.
      for (int i = 0; i < N; ++i)
        EXPECT_NEAR(got.lastOutputs[i], want[want.size() - N + i], 1e-12 * peak) << N;
      for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE(withinFloatUlps(got.out[i], static_cast<float>(want[i]), 1e-3f)) << N << " " << i;
    });
  }
}

// A first-order filter at rest: B0, then c1 B0 + B1, then c1 times the last.
TEST(IirRealBlocks, FirstOrderImpulse) {
  // The outputs are 1, 0.75, 0.375 and so on, halving each time. All are exact in float and
  // double, so the test can ask for equality. The feedback tap is stored as -c1.
  const double B0 = 1.0, B1 = 0.25, c1 = 0.5;
  const std::vector<double> taps{B0, B1, 1.0, -c1};
  const Records rec(taps, 1);
  std::vector<float> x(24, 0.0f);
  x[0] = 1.0f;
  eachLevel(Type<float>::in, [&](int level, auto) {
    // 24 runs in groups of four only; 5 mixes one group with a single step and carries the history
    // across blocks.
    for (int64_t block : {24, 5}) {
      const Stream got = runStream(level, x, 1, rec, block);
      double want = B0;
      EXPECT_EQ(got.out[0], B0);
      want = c1 * B0 + B1;
      for (size_t i = 1; i < x.size(); ++i, want *= c1) {
        EXPECT_EQ(got.out[i], static_cast<float>(want)) << i;
      }
    }
  });
}

// ---- output steps ---------------------------------------------------------------------

// Outputs equal to the work values: order 1 with c1 = 0 and a zero history.
// A value goes through a single-output step (count 1) and, when finite or
// NaN, through a group of four equal values.
template <class S>
void checkOutputs(int32_t scale, std::initializer_list<std::pair<double, int64_t>> cases) {
  // With c1 = 0 each output is its own work value, so only the conversion is under test.
  const std::vector<double> taps{1.0, 0.0, 1.0, 0.0};
  const Records rec(taps, 1);
  for (const auto& [y, want] : cases) {
    eachLevel(Type<S>::out, [&](int, auto outFn) {
      for (int64_t count : {1, 4}) {
        if (count == 4 && std::isinf(y)) continue;  // 0 * inf spoils the other lanes
        Guarded<double> work(count), outs(1 + count);
        Guarded<S> dst(1 + count);
        work.fill(y);
        outFn(work.data(), outs.data(), count, rec.table.data(), 1, dst.data(), scale);
        for (int64_t j = 0; j < count; ++j) {
          EXPECT_EQ(dst[1 + j], want) << y << " scale " << scale;
        }
      }
    });
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN gives the upper limit,
// because the upper bound is applied first and a failed comparison selects it.
TEST(IirRealBlocks, I32OutputRoundsAndSaturates) {
  checkOutputs<int32_t>(0, {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {-0.0, 0},
                            {2147483646.5, 2147483646}, {-2147483647.5, -2147483648LL},
                            {2147483647.4, 2147483647}, {2147483647.5, 2147483647},
                            {1e300, 2147483647}, {-2147483648.6, -2147483648LL},
                            {-1e300, -2147483648LL}, {kNaN, 2147483647}, {-kNaN, 2147483647},
                            {kInf, 2147483647}, {-kInf, -2147483648LL}});
  // Scale 1023 lowers the exponent field to zero, so the factor is 0.0. Finite values give 0,
  // while either infinity times zero is NaN and ends at the upper limit, even the negative one.
  checkOutputs<int32_t>(1023, {{5.0, 0}, {-1e300, 0}, {kInf, 2147483647}, {-kInf, 2147483647},
                               {kNaN, 2147483647}});
  // The factor 2^-31 takes the first value just below 0.5, which rounds to 0, and the second to
  // exactly 1.5, which rounds to 2.
  checkOutputs<int32_t>(31, {{1073741823.0, 0}, {3221225472.0, 2}});
  checkOutputs<int32_t>(-1, {{7.0, 14}});
}

TEST(IirRealBlocks, I16OutputRoundsAndSaturates) {
  checkOutputs<int16_t>(0, {{32766.5, 32766}, {-32767.5, -32768}, {32767.5, 32767},
                            {-32768.6, -32768}, {2.5, 2}, {-2.5, -2}, {kNaN, 32767},
                            {kInf, 32767}, {-kInf, -32768}});
  checkOutputs<int16_t>(1023, {{5.0, 0}, {kInf, 32767}, {-kInf, 32767}, {kNaN, 32767}});
  // The factor 2^-15 takes 16383 just below one half and 98304 to exactly 3.
  checkOutputs<int16_t>(15, {{16383.0, 0}, {98304.0, 3}});
}

// The recursion runs on the unsaturated doubles: integer and float passes
// leave the same output buffer, also when every output saturates.
TEST(IirRealBlocks, SaturationDoesNotFeedBack) {
  // One order with its own sum and one that uses the general sum.
  for (int N : {2, 5}) {
    const auto taps = tapsFor(N, 70 + N);
    const Records rec(taps, N);
    const int64_t count = 40;
    std::vector<double> w(count);
    Random r(3);
    for (double& v : w) v = 1e6 * r.uniform();
    std::vector<double> want(N + count, 0.0);
    modelRecursion(w, want, N, rec.table.data());
    eachLevel(Type<int16_t>::out, [&](int level, auto i16Fn) {
      Guarded<double> work(count), a(N + count), b(N + count);
      copyIn(work, w);
      Guarded<int16_t> d16(N + count);
      Guarded<float> dF(N + count);
      // Scale -4 multiplies by 16, so outputs beyond about 2048 in magnitude already saturate,
      // while the work values reach 1e6.
      i16Fn(work.data(), a.data(), count, rec.table.data(), N, d16.data(), -4);
      Type<float>::out[level](work.data(), b.data(), count, rec.table.data(), N, dF.data());
      // The 16-bit and float passes must leave identical doubles, so neither may store a clipped
      // or rounded value back into the recursion.
      EXPECT_TRUE(sameBits(a.data() + count, b.data() + count, N));
      EXPECT_TRUE(sameBits(a.data() + count, want.data() + count, N));
      for (int64_t j = 0; j < count; ++j) {
        EXPECT_EQ(d16[N + j], scaledI16(want[N + j], 16.0));
      }
    });
  }
}

// Conversions follow the caller's rounding mode.
TEST(IirRealBlocks, ConversionsFollowRoundTowardZero) {
  const std::vector<double> taps{1.0, 0.0, 1.0, 0.0};
  const Records rec(taps, 1);
  // Three quarters of a float step above 1: round to nearest would give the next float up, round
  // toward zero gives 1.0.
  const double justBelowUp = 1.0 + 0.75 * std::ldexp(1.0, -23);
  // Set after the records are built, so only the kernels and the checks run in this mode; the
  // destructor restores the old one.
  RoundTowardZero rz;
  const uint32_t control = mxcsrControl();
  eachLevel(Type<float>::out, [&](int level, auto fFn) {
    for (int64_t count : {1, 4}) {
      Guarded<double> work(count), outs(1 + count);
      Guarded<float> dF(1 + count);
      Guarded<int32_t> d32(1 + count);
      Guarded<int16_t> d16(1 + count);
      work.fill(justBelowUp);
      fFn(work.data(), outs.data(), count, rec.table.data(), 1, dF.data());
      // -2.7 truncates to -2, where round to nearest would give -3. The 16-bit call doubles it to
      // -5.4 and gives -5. Reusing outs is harmless, as c1 = 0 cancels its finite history.
      work.fill(-2.7);
      Type<int32_t>::out[level](work.data(), outs.data(), count, rec.table.data(), 1, d32.data(), 0);
      Type<int16_t>::out[level](work.data(), outs.data(), count, rec.table.data(), 1, d16.data(), -1);
      for (int64_t j = 1; j <= count; ++j) {
        EXPECT_EQ(dF[j], 1.0f);
        EXPECT_EQ(d32[j], -2);
        EXPECT_EQ(d16[j], -5);
      }
    }
  });
  // Read while the mode is still in force, so this shows that no kernel put back a default
  // rounding mode.
  EXPECT_EQ(mxcsrControl(), control);
}

}  // namespace
