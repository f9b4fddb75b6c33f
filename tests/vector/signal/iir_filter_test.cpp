// IIR filter run: statuses, block identities, accuracy against an extended
// reference, and bit-exact agreement of each path with a plain model of its
// stated order of operations.
#include <cmath>
#include <cstring>
#include <vector>

#include "iir_test_util.h"
#include "vector/kit/kit.h"

using namespace iirtest;

namespace {

struct Filter {
  Buffer buf{16800};
  IirState* s = nullptr;
  Filter(bool cascade, int order, const std::vector<double>& taps) {
    VectorStatus st = cascade ? vpIirInitCascadeF64(&s, taps.data(), order, nullptr, buf.data())
                              : vpIirInitDirectF64(&s, taps.data(), order, nullptr, buf.data());
    EXPECT_EQ(st, 0);
  }
  // Returns a copy, so a snapshot taken before a call can still be compared with the delay line
  // after it.
  std::vector<double> delay() const {
    return std::vector<double>(s->delayLine, s->delayLine + s->delayLength);
  }
};

struct Kind { bool cascade; int order; };
const Kind kKinds[] = {{true, 1}, {true, 2}, {true, 3}, {true, 7}, {false, 1}, {false, 2},
                       {false, 3}, {false, 4}, {false, 5}, {false, 8}, {false, 9}, {false, 12}};

std::vector<double> tapsFor(const Kind& k) {
  return k.cascade ? cascadeTaps(k.order) : directTaps(k.order, 1.5);
}

TEST(IirFilter, StatusesInOrderTouchNothing) {
  auto taps = directTaps(4);
  Filter f(false, 4, taps);
  std::vector<double> x(8, 1.0), y(8, 5.0);
  const auto before = f.delay();
  std::vector<uint8_t> zeros(512, 0);
  auto* fake = reinterpret_cast<IirState*>(zeros.data());
  // Each row drives both entry points; the in-place one gets dst and no src, hence a second
  // expected status. Rows break several rules at once to fix the order of the checks: null
  // pointers (-8), then length (-6), then the state's contents (-13). A null src with length 0
  // gives -8 out of place but -6 in place.
  struct Case { const double* src; double* dst; int32_t n; IirState* s; VectorStatus want, inPlace; };
  const Case cases[] = {
      {x.data(), y.data(), 0, nullptr, -8, -8}, {nullptr, y.data(), 0, f.s, -8, -6},
      {x.data(), nullptr, -1, f.s, -8, -8},     {x.data(), y.data(), 0, f.s, -6, -6},
      {x.data(), y.data(), -5, fake, -6, -6},   {x.data(), y.data(), 8, fake, -13, -13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vpIirFilterF64(c.src, c.dst, c.n, c.s), c.want);
    EXPECT_EQ(vpIirFilterInPlaceF64(c.dst, c.n, c.s), c.inPlace);
  }
  EXPECT_EQ(vpIirFilterInPlaceF64(nullptr, 8, f.s), -8);
  for (double v : y) EXPECT_EQ(v, 5.0);
  EXPECT_TRUE(sameBits(f.delay(), before));
}

// Every kind and level tracks the exact recurrence, whatever the path:
// one long call (block paths) and engine-sized calls of 32.
TEST(IirFilter, AgreesWithExtendedReference) {
  // 2100 samples make 65 calls of 32 with 20 left over, or 420 calls of 5.
  const auto x = signal(2100);
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    for (const Kind& k : kKinds) {
      const auto taps = tapsFor(k);
      const auto want = k.cascade ? referenceCascade(taps, k.order, x)
                                  : referenceDirect(taps, k.order, x);
      for (int call : {2100, 32, 5}) {
        // Each call length needs a fresh state, or the second run would start from the delay line
        // the first one left.
        Filter f(k.cascade, k.order, taps);
        std::vector<double> y(x.size());
        for (size_t at = 0; at < x.size(); at += call) {
          const int32_t len = static_cast<int32_t>(std::min<size_t>(call, x.size() - at));
          ASSERT_EQ(vpIirFilterF64(x.data() + at, y.data() + at, len, f.s), 0);
        }
        double worst = 0;
        for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(y[i] - want[i]));
        EXPECT_LT(worst, 1e-12) << "level " << level << (k.cascade ? " cascade " : " direct ")
                                << k.order << " call " << call;
      }
    }
  }
}

// The same blocks give the same bits: one call of 2048 against two of 1024,
// and in place against out of place (also against a separate destination
// where the in-place low-order path stages its outputs).
TEST(IirFilter, BlockAndInPlaceIdentities) {
  const auto x = signal(2048, 7);
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    for (const Kind& k : kKinds) {
      const auto taps = tapsFor(k);
      Filter one(k.cascade, k.order, taps), two(k.cascade, k.order, taps),
          inplace(k.cascade, k.order, taps), odd(k.cascade, k.order, taps);
      std::vector<double> y1(2048), y2(2048), y3 = x, y4(2048);
      ASSERT_EQ(vpIirFilterF64(x.data(), y1.data(), 2048, one.s), 0);
      ASSERT_EQ(vpIirFilterF64(x.data(), y2.data(), 1024, two.s), 0);
      ASSERT_EQ(vpIirFilterF64(x.data() + 1024, y2.data() + 1024, 1024, two.s), 0);
      ASSERT_EQ(vpIirFilterInPlaceF64(y3.data(), 2048, inplace.s), 0);
      ASSERT_EQ(vpIirFilterF64(x.data(), y4.data(), 1000, odd.s), 0);
      ASSERT_EQ(vpIirFilterF64(x.data() + 1000, y4.data() + 1000, 1048, odd.s), 0);
      const char* what = k.cascade ? "cascade" : "direct";
      EXPECT_TRUE(sameBits(y1, y2)) << level << what << k.order;
      EXPECT_TRUE(sameBits(one.delay(), two.delay())) << level << what << k.order;
      EXPECT_TRUE(sameBits(y1, y3)) << level << what << k.order;
      EXPECT_TRUE(sameBits(one.delay(), inplace.delay())) << level << what << k.order;
      // Cutting at 1000 restarts the block steps at another sample than the 1024 cut, which groups
      // the arithmetic differently. The results agree to rounding, so they are compared by
      // distance and not by bits.
      for (int i = 0; i < 2048; ++i) ASSERT_NEAR(y4[i], y1[i], 1e-13) << level << what << k.order;
    }
  }
}

// ---- plain models of the stated operation orders ---------------------------

double fma_(double a, double b, double c) { return std::fma(a, b, c); }

// Per-sample steps of each level on a copy of the delay line.
struct StepModel {
  int level;
  const IirState* s;
  std::vector<double> d;
  // Copies one element more than delayLength because direct reads d[k + 1] at k = N - 1; that last
  // element is read but not written. Build the model before the filter runs on st, or it starts
  // from the advanced delay line.
  StepModel(int lv, const IirState* st) : level(lv), s(st), d(st->delayLine, st->delayLine + st->delayLength + 1) {}

  // One step of the transposed direct form II: the output uses d[0], then each delay element takes
  // its new value from the one after it. The loop must go upwards so that d[k + 1] still holds its
  // old value. a starts at taps + N, so a[1] is the entry right after b[N].
  double direct(double x) {
    const int N = s->delayLength;
    const double* b = s->taps;
    const double* a = s->taps + N;
    const bool f = level >= 3;
    double y = f ? fma_(x, b[0], d[0]) : b[0] * x + d[0];
    for (int k = 0; k < N; ++k) {
      // Fused levels handle the delay elements in pairs, and an odd last one takes the plain form:
      // with N = 5, k = 0 to 3 are fused and k = 4 is not. The inner negations give d[k + 1] - y *
      // a[k + 1] with one rounding.
      if (f && k < (N / 2) * 2) d[k] = fma_(x, b[k + 1], -fma_(y, a[k + 1], -d[k + 1]));
      else d[k] = (b[k + 1] * x - a[k + 1] * y) + d[k + 1];
    }
    return y;
  }
  // Runs the sections in series, each with five taps (b0, b1, b2, a1, a2) and two delay elements;
  // a section's output is the next one's input. d0 has to be updated first, since it needs the old
  // d1.
  double cascade(double x) {
    for (int k = 0; k < s->sectionCount; ++k) {
      const double* t = s->taps + 5 * k;
      double& d0 = d[2 * k];
      double& d1 = d[2 * k + 1];
      double y;
      if (level >= 3) {
        y = fma_(x, t[0], d0);
        d0 = fma_(-y, t[3], fma_(x, t[1], d1));
        d1 = fma_(-y, t[4], t[2] * x);
      } else {
        y = t[0] * x + d0;
        // Level 2 adds d1 to the feed-forward product before taking off the feedback, while levels
        // 0 and 1 take the feedback off d1 first. The two are equal on paper but can differ in the
        // last bit, which sameBits would report.
        d0 = level == 2 ? (t[1] * x + d1) - t[3] * y : t[1] * x + (d1 - t[3] * y);
        d1 = t[2] * x - t[4] * y;
      }
      x = y;
    }
    return x;
  }
};

// The filter advances the delay line behind proto despite the const, so callers compute their
// model before this call and read the delay line after it.
std::vector<double> runOnce(const IirState* proto, const std::vector<double>& x, size_t offset) {
  // x copied to an address `offset` bytes past a 16-byte boundary.
  std::vector<double> store(x.size() + 4);
  // Rounds the address up to a multiple of 16, then adds offset. An address ending in 8 moves up
  // by 8 bytes; with offset 8 that makes 16, which fits in the 32 bytes of the four extra doubles.
  double* src = reinterpret_cast<double*>(
      (reinterpret_cast<uintptr_t>(store.data()) + 15) / 16 * 16 + offset);
  std::memcpy(src, x.data(), x.size() * 8);
  std::vector<double> y(x.size());
  EXPECT_EQ(vpIirFilterF64(src, y.data(), static_cast<int32_t>(x.size()),
                           const_cast<IirState*>(proto)), 0);
  return y;
}

// Blocks at and below each threshold go sample by sample.
TEST(IirFilter, ShortBlocksEqualPerSampleSteps) {
  const auto x = signal(64, 3);
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    struct Case { bool cascade; int order; int n; };
    // Most lengths sit right on a threshold of four samples per order or section, such as 48 for
    // direct order 12 and 12 for three sections. From level 2 on, direct orders 2 to 8 leave the
    // per-sample path above N samples already, hence 4 rather than 16 for order 4.
    const Case cases[] = {{true, 3, 12}, {true, 1, 4}, {false, 12, 48}, {false, 1, 4},
                          {false, 4, level >= 2 ? 4 : 16}, {false, 9, 36}, {false, 5, 3}};
    for (const Case& c : cases) {
      Filter f(c.cascade, c.order, tapsFor({c.cascade, c.order}));
      StepModel m(level, f.s);
      std::vector<double> in(x.begin(), x.begin() + c.n), want(c.n);
      for (int i = 0; i < c.n; ++i) want[i] = c.cascade ? m.cascade(in[i]) : m.direct(in[i]);
      const auto got = runOnce(f.s, in, 0);
      EXPECT_TRUE(sameBits(got, want)) << level << " order " << c.order << " n " << c.n;
      EXPECT_TRUE(sameBits(f.delay(), std::vector<double>(m.d.begin(), m.d.begin() + f.s->delayLength)));
    }
  }
}

// One section's block path: feed-forward groupings by input address, the
// four-output feedback steps from the stored look-ahead, the edge outputs.
std::vector<double> modelSectionBlock(int level, const IirState* s, const std::vector<double>& x,
                                      bool aligned16) {
  // m counts the outputs made by the block steps; the first two come from the delay line. w[i] is
  // the feed-forward part of output i + 2.
  const int n = static_cast<int>(x.size()), m = n - 2;
  const double* t = s->taps;
  const double* L = s->lookahead;
  const double b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[3];
  std::vector<double> w(m), y(n);
  for (int i = 0; i < m; ++i) {
    // Aligned input uses another grouping for whole groups of eight. With n = 13, m is 11, so w[0]
    // to w[7] add the b0 and b1 products first, and w[8] to w[10] sum from the oldest input on.
    const bool groupA = aligned16 && i < (m / 8) * 8;
    w[i] = groupA ? b2 * x[i] + (b0 * x[i + 2] + b1 * x[i + 1])
                  : (b2 * x[i] + b1 * x[i + 1]) + b0 * x[i + 2];
  }
  const double d0 = s->delayLine[0], d1 = s->delayLine[1];
  if (level >= 3) {
    y[0] = fma_(x[0], b0, d0);
    y[1] = fma_(x[0], b1, fma_(b0, x[1], fma_(-y[0], a1, d1)));
  } else {
    y[0] = b0 * x[0] + d0;
    y[1] = ((d1 - a1 * y[0]) + b0 * x[1]) + b1 * x[0];
  }
  int k = 0;
  // A step needs just the two outputs before it, Y0 and Y1, plus four w values, so none of its
  // outputs waits for another. The 0.0 terms belong to the model: adding 0.0 turns a negative zero
  // into a positive one, which a bit comparison can see.
  for (; k + 4 <= m; k += 4) {
    const double Y0 = y[k], Y1 = y[k + 1];
    y[k + 2] = (L[0] * Y1 + L[4] * Y0) + (0.0 + L[8] * w[k]);
    y[k + 3] = (L[1] * Y1 + L[5] * Y0) + (w[k + 1] + L[9] * w[k]);
    y[k + 4] = (L[6] * Y0 + L[2] * Y1) + ((L[0] * w[k + 1] + L[10] * w[k]) + (L[8] * w[k + 2] + 0.0));
    y[k + 5] = (L[7] * Y0 + L[3] * Y1) + ((L[1] * w[k + 1] + L[11] * w[k]) + (L[9] * w[k + 2] + w[k + 3]));
  }
  for (; k < m; ++k) y[k + 2] = (w[k] + L[4] * y[k]) + L[0] * y[k + 1];
  return y;
}

TEST(IirFilter, SectionBlockPathMatchesModel) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    // n = 5 leaves three block outputs, all from the tail loop; 13 gives two steps of four and a
    // tail of three; 1024 gives 255 steps and a tail of two.
    for (int n : {5, 13, 1024}) {
      for (size_t offset : {size_t{0}, size_t{8}}) {
        Filter f(true, 1, cascadeTaps(1));
        const double dly[2] = {0.125, -0.375};
        // With zeros in the delay line, a mistake in how d0 and d1 enter y[0] and y[1] would stay
        // hidden.
        vpIirLoadDelayF64(f.s, dly);
        const auto x = signal(n, 11);
        const auto want = modelSectionBlock(level, f.s, x, offset == 0);
        EXPECT_TRUE(sameBits(runOnce(f.s, x, offset), want))
            << level << " n " << n << " offset " << offset;
      }
    }
  }
}

// Direct kernel path: feed-forward sums in the stated groupings (with the
// offset-pair form for inputs 8 bytes off a 16-byte boundary) and the
// feedback steps of the look-ahead matrix.
std::vector<double> modelDirectKernelPath(int level, const IirState* s,
                                          const std::vector<double>& x, size_t offset) {
  // The first N outputs come from per-sample steps and the other cnt from the kernel. w[i] is the
  // feed-forward part of output N + i, and p lists its products with the oldest input first, so
  // p[N] is b0 times the current input.
  const int N = s->delayLength, n = static_cast<int>(x.size()), cnt = n - N;
  const double* B = s->taps;
  const double* L = s->lookahead;
  std::vector<double> w(cnt), y(n);
  for (int i = 0; i < cnt; ++i) {
    std::vector<double> p(N + 1);
    for (int k = 0; k <= N; ++k) p[k] = B[N - k] * x[i + k];
    double v;
    if (N == 1) v = p[0] + p[1];
    else if (N == 2) v = (offset == 0 && i < cnt / 8 * 8) ? p[0] + (p[1] + p[2]) : (p[0] + p[1]) + p[2];
    else if (N == 3) v = (p[0] + p[1]) + (p[2] + p[3]);
    else if (i >= cnt / 4 * 4) {
      v = 0.0;
      for (int k = 0; k <= N; ++k) v = v + p[k];
    } else {
      v = 0.0;
      // The N + 1 products split into q groups of four and r left over; N = 6 gives one group and
      // three. lane is the output's place among four: lanes 2 and 3 sum each group on its own
      // before adding it, while lanes 0 and 1 depend on the input's offset.
      const int q = (N + 1) / 4, r = (N + 1) % 4, lane = i % 4;
      for (int c = 0; c < q; ++c) {
        const double P = p[4 * c], Q = p[4 * c + 1], R = p[4 * c + 2], S = p[4 * c + 3];
        if (lane >= 2) v = v + ((P + Q) + (R + S));
        else if (offset == 8) v = (v + (P + Q)) + (R + S);
        else v = ((v + P) + Q) + (R + S);
      }
      const double* V = &p[4 * q];
      if (r == 1) v = v + V[0];
      if (r == 2) v = v + (V[0] + V[1]);
      if (r == 3) v = v + ((V[0] + V[1]) + V[2]);
    }
    w[i] = v;
  }
  StepModel m(level, s);
  for (int k = 0; k < N; ++k) y[k] = m.direct(x[k]);
  // D(k, j) is the weight of the output j places before a step in the step's output k. h1 to h3
  // reuse the j = 1 column, because w[i] reaches the outputs after its own with the same weights
  // as the output just before the step reaches the step.
  auto D = [&](int k, int j) { return L[4 * (j - 1) + k]; };
  const double h1 = D(0, 1), h2 = D(1, 1), h3 = D(2, 1);
  int i = 0;
  for (; i + 4 <= cnt; i += 4) {
    const int at = N + i;
    double H[4];
    for (int k = 0; k < 4; ++k) {
      auto pj = [&](int j) { return D(k, j) * y[at - j]; };
      if (N == 1) H[k] = pj(1);
      else if (N == 2) H[k] = pj(1) + pj(2);
      else if (N == 3) H[k] = pj(2) + (pj(1) + pj(3));
      else if (N == 4) H[k] = (pj(4) + pj(3)) + (pj(2) + pj(1));
      else {
        std::vector<double> t;  // oldest first
        for (int j = N; j >= 1; --j) t.push_back(pj(j));
        double h = 0.0;
        size_t u = 0;
        // Stops with one to four products left, and each count has its own grouping. N = 9 takes
        // two rounds and leaves one; N = 12 takes two rounds and leaves four.
        while (t.size() - u > 4) {
          h = (h + (t[u] + t[u + 1])) + (t[u + 2] + t[u + 3]);
          u += 4;
        }
        const size_t left = t.size() - u;
        const double a = t[u], b = left > 1 ? t[u + 1] : 0, c = left > 2 ? t[u + 2] : 0,
                     d = left > 3 ? t[u + 3] : 0;
        if (left == 1) h = h + a;
        if (left == 2) h = h + (a + b);
        if (left == 3) h = h + ((c + b) + a);
        if (left == 4) h = (h + ((c + b) + a)) + d;
        H[k] = h;
      }
    }
    const double s0 = w[i], s1 = w[i + 1], s2 = w[i + 2], s3 = w[i + 3];
    y[at] = H[0] + (0.0 + s0);
    y[at + 1] = H[1] + (s1 + s0 * h1);
    y[at + 2] = H[2] + ((s1 * h1 + s0 * h2) + (s2 + 0.0));
    y[at + 3] = H[3] + ((s1 * h2 + s0 * h3) + (s2 * h1 + s3));
  }
  for (; i < cnt; ++i) {
    const int at = N + i;
    // Row 0 of the matrix is the one-step recurrence, so the last one to three outputs can use it,
    // each reading the one written just before.
    auto c = [&](int j) { return D(0, j); };
    double v;
    if (N == 1) v = y[at - 1] * c(1) + w[i];
    else if (N == 2) v = (y[at - 1] * c(1) + w[i]) + y[at - 2] * c(2);
    else if (N == 3) v = (y[at - 1] * c(1) + y[at - 2] * c(2)) + (w[i] + y[at - 3] * c(3));
    else if (N == 4) v = (y[at - 1] * c(1) + y[at - 2] * c(2)) + ((y[at - 3] * c(3) + y[at - 4] * c(4)) + w[i]);
    else {
      v = 0.0;
      for (int j = N; j >= 1; --j) v = v + y[at - j] * c(j);
      v = v + w[i];
    }
    y[at] = v;
  }
  return y;
}

TEST(IirFilter, DirectKernelPathMatchesModel) {
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    // Orders 2..8 reach the kernels only at levels 0 and 1.
    for (int N : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) {
      // These cases take the low-order block, whose order of operations LowOrderBlockMatchesModel
      // checks.
      if (level >= 2 && N >= 2 && N <= 8) continue;
      for (int n : {4 * N + 1, 4 * N + 7, 1024}) {
        for (size_t offset : {size_t{0}, size_t{8}}) {
          Filter f(false, N, directTaps(N, 0.75));
          const auto x = signal(n, 5 + N);
          const auto want = modelDirectKernelPath(level, f.s, x, offset);
          EXPECT_TRUE(sameBits(runOnce(f.s, x, offset), want))
              << level << " N " << N << " n " << n << " offset " << offset;
        }
      }
    }
  }
}

// Low-order block (levels 2-4): each output of a step is its lane's row
// products summed in row order, inputs before earlier outputs; the tail is
// the plain recursion left to right.
TEST(IirFilter, LowOrderBlockMatchesModel) {
  for (int level = 2; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    const bool fz = level >= 3;
    for (int N = 2; N <= 8; ++N) {
      // After the N per-sample outputs these lengths leave a tail of one, one step of four, a step
      // with a tail of three, and a long run.
      for (int n : {N + 1, N + 4, N + 7, 1024}) {
        Filter f(false, N, directTaps(N, 2.0));
        const auto x = signal(n, 17 + N);
        StepModel m(level, f.s);
        std::vector<double> y(n);
        for (int k = 0; k < N; ++k) y[k] = m.direct(x[k]);
        // Rows hold eight entries, of which lanes 0 to 3 are read here. Rows 0 to N + 3 weigh the
        // inputs x[k] to x[k + N + 3], the last being what output k + 3 needs; rows from N + 8 on
        // weigh the N outputs before the step.
        const double* T = f.s->lookahead;
        const double* t = f.s->taps;
        const int cnt = n - N, q = cnt / 4 * 4;
        double* out = y.data() + N;
        for (int k = 0; k < q; k += 4)
          for (int c = 0; c < 4; ++c) {
            double acc = T[c] * x[k];
            for (int r = 1; r < N + 4; ++r)
              acc = fz ? fma_(T[8 * r + c], x[k + r], acc) : acc + T[8 * r + c] * x[k + r];
            // out[k - N + p] ends at out[k - 1], so the four lanes of a step don't read each
            // other. At k = 0 these are the outputs of the per-sample steps.
            for (int p = 0; p < N; ++p) {
              const double v = T[8 * (N + 8 + p) + c], o = out[k - N + p];
              acc = fz ? fma_(v, o, acc) : acc + v * o;
            }
            out[k + c] = acc;
          }
        for (int k = q; k < cnt; ++k) {
          double v = t[N] * x[k];
          for (int j = 1; j <= N; ++j) v = fz ? fma_(t[N - j], x[k + j], v) : v + t[N - j] * x[k + j];
          for (int i = 1; i <= N; ++i) v = fz ? fma_(-t[N + i], out[k - i], v) : v - t[N + i] * out[k - i];
          out[k] = v;
        }
        EXPECT_TRUE(sameBits(runOnce(f.s, x, 8), y)) << level << " N " << N << " n " << n;
      }
    }
  }
}

// A block table row sum unrolls the recurrence: with all feedback taps zero
// every output is the plain weighted sum of the latest inputs.
TEST(IirFilter, LowOrderWithoutFeedbackIsFir) {
  for (int level = 2; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    const double taps[10] = {0.5, 0.25, 0.125, 0.0625, 0.03125, 1.0, 0, 0, 0, 0};
    Filter f(false, 4, std::vector<double>(taps, taps + 10));
    std::vector<double> x(40, 0.0), y(40);
    // The impulse falls on the last of the four per-sample outputs, so its response runs on into
    // the block: y[3] is b0 and y[5] is taps[2] = 0.125. Products with 1.0 are exact, which allows
    // EXPECT_EQ.
    x[3] = 1.0;
    ASSERT_EQ(vpIirFilterF64(x.data(), y.data(), 40, f.s), 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(y[i], i >= 3 && i <= 7 ? taps[i - 3] : 0.0) << i;
  }
}

// The block path's carried state agrees with the recurrence's delay line.
TEST(IirFilter, CarriedStateTracksRecurrence) {
  const auto x = signal(1024, 23);
  for (int level = 0; level <= 4; ++level) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    vpkit::ScopedLevel scoped(level);
    for (const Kind& k : kKinds) {
      Filter block(k.cascade, k.order, tapsFor(k)), steps(k.cascade, k.order, tapsFor(k));
      std::vector<double> y(1024);
      ASSERT_EQ(vpIirFilterF64(x.data(), y.data(), 1024, block.s), 0);
      // Single-sample calls stay below the thresholds, so steps.s follows the per-sample
      // recurrence throughout. The block path rounds differently, hence the tolerance on the delay
      // lines.
      for (int i = 0; i < 1024; ++i) ASSERT_EQ(vpIirFilterF64(&x[i], &y[i], 1, steps.s), 0);
      const auto a = block.delay(), b = steps.delay();
      for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-13) << level << " " << i;
    }
  }
}

TEST(IirFilter, NanInCascadeBlockPoisonsRest) {
  Filter f(true, 2, cascadeTaps(2));
  auto x = signal(64, 2);
  // 64 samples are above the threshold of 8 for two sections, so the block path runs. The NaN must
  // not leak back to earlier outputs, even those computed in the same step of four, and through
  // the feedback it reaches the later outputs and both sections' delay elements.
  x[20] = NAN;
  std::vector<double> y(64);
  ASSERT_EQ(vpIirFilterF64(x.data(), y.data(), 64, f.s), 0);
  EXPECT_FALSE(std::isnan(y[19]));
  for (int i = 20; i < 64; ++i) EXPECT_TRUE(std::isnan(y[i])) << i;
  for (double d : f.delay()) EXPECT_TRUE(std::isnan(d));
}

}  // namespace
