// Complex block kernels: every path against a plain model of its stated sums
// at every level and alignment, the worked values, the history the
// converting passes leave, conversions, and whole filters run block by block
// against an extended-precision reference.
#include <algorithm>
#include <cmath>
#include <vector>

#include "iir_other_util.h"

using namespace othertest;
namespace build = vp::iirbuild;

namespace {

using C = ComplexF64;
using Tap = ExpandedComplexTap;
using Block = FeedbackTapBlock;

// ---- model arithmetic ---------------------------------------------------------

C P(C x, const Tap& w) { return {x.re * w.w[0] - x.im * w.w[2], x.re * w.w[1] + x.im * w.w[3]}; }
// Floating-point addition rounds, so the grouping written out with parentheses in the models is
// part of the expected result. Regrouping a sum there, even to a mathematically equal one, can
// change the last bit and break the bit comparisons.
C operator+(C a, C b) { return {a.re + b.re, a.im + b.im}; }
bool same(C a, C b) { return vpkit::bitEqual(a, b); }
// Starting a sum from positive zero is not a no-op at bit level: 0.0 + -0.0 gives +0.0, while a
// sum that starts with its first product can keep -0.0. The models therefore state which sums
// begin here.
const C kZero{0.0, 0.0};

// Each conversion to double is exact for these three types, so the models can work on converted
// samples without adding an error of their own.
C toC(const ComplexI32& v) { return {static_cast<double>(v.re), static_cast<double>(v.im)}; }
C toC(const ComplexI16& v) { return {static_cast<double>(v.re), static_cast<double>(v.im)}; }
C toC(const ComplexF32& v) { return {static_cast<double>(v.re), static_cast<double>(v.im)}; }

// The ComplexF64 numerator pass with groups of G records.
std::vector<C> modelNumeratorF64(const std::vector<C>& x, int64_t len, const std::vector<Tap>& c,
                                 int order, int G) {
  // The window x holds len + order samples, oldest first: output n combines x[n + p] with c[order
  // - p], so the newest sample x[n + order] meets c[0].
  std::vector<C> d(len);
  const int M = order + 1;
  // Each round adds one group of up to G records to the partial sums in d. For order 9 and G = 8,
  // the first round covers x[n..n+7] with c[9..2] and the second covers x[n+8], x[n+9] with c[1],
  // c[0].
  for (int j = 0; j * G < M; ++j) {
    const int g = std::min(G, M - j * G), h = order - j * G, o = j * G;
    auto Q = [&](int64_t n, int i) { return P(x[o + n + i], c[h - i]); };
    for (int64_t n = 0; n + 1 < len; n += 2) {
      for (int64_t m : {n, n + 1}) {
        // The place where the carried partial sum d[m] joins the products depends on the group
        // length and, from three records up, on whether m is the first or second output of the
        // pair. The index i records how many products the opening expression has already used.
        C s;
        int i = 1;
        if (j == 0) s = Q(m, 0);
        else if (g == 1) s = d[m] + Q(m, 0);
        else if (g == 2) s = d[m] + (Q(m, 0) + Q(m, 1)), i = 2;
        else if (m == n) s = (Q(m, 0) + Q(m, 1)) + d[m], i = 2;
        else s = (Q(m, 0) + d[m]) + Q(m, 1), i = 2;
        for (; i < g; ++i) s = s + Q(m, i);
        d[m] = s;
      }
    }
    // The unpaired last output adds its products strictly one at a time, with d[n] carried between
    // groups. The sequence of additions is then the same for every G, which is why both group
    // sizes must agree on this value.
    if (len % 2) {
      const int64_t n = len - 1;
      C s = j == 0 ? kZero : d[n];
      for (int i = 0; i < g; ++i) s = s + Q(n, i);
      d[n] = s;
    }
  }
  return d;
}

// The converting numerator pass on the converted window x: dst contents.
std::vector<C> modelNumeratorConverting(const std::vector<C>& x, int64_t len,
                                        const std::vector<Tap>& c, int N) {
  // Products are added from the oldest sample x[n] with c[N] to the newest x[n + N] with c[0]. The
  // flag decides only whether +0.0 is added first, which can matter for the sign of a zero result.
  auto chain = [&](int64_t n, bool fromZero) {
    C s = fromZero ? kZero + P(x[n], c[N]) : P(x[n], c[N]);
    for (int k = N - 1; k >= 0; --k) s = s + P(x[n + N - k], c[k]);
    return s;
  };
  // In this case the pass uses dst as a workspace for the converted window, so dst must hold len +
  // N values. For N = 3 and len = 4, d[0..3] end as outputs and d[4..6] keep the converted samples
  // x[4..6], which the test compares too.
  const bool work = N >= 2 && len >= 2;
  std::vector<C> d(work ? len + N : len);
  if (work)
    for (int64_t j = 0; j < len + N; ++j) d[j] = x[j];
  for (int64_t n = 0; n + 1 < len; n += 2) {
    d[n] = chain(n, N >= 8);
    d[n + 1] = chain(n + 1, N >= 8);
  }
  if (len % 2) d[len - 1] = chain(len - 1, true);
  return d;
}

// The recursive passes: y holds the N history values, then the outputs.
// Writes the model's y and returns which places of h the pass stores.
struct RecursionModel {
  // Output n sits at y[N + n], so y[len .. len + N - 1] is the history for the next block, even
  // when len is smaller than N.
  std::vector<C> y;
  std::vector<bool> stored;
};
RecursionModel modelRecursion(const std::vector<C>& t, const std::vector<C>& hist,
                              const std::vector<Block>& taps, int N, bool alignedSums,
                              bool converting) {
  const int64_t len = static_cast<int64_t>(t.size());
  RecursionModel m{hist, std::vector<bool>(N + len, false)};
  m.y.resize(N + len);
  // These two take the tap number k from 1, as in a_k and b_k, while the blocks are stored from 0.
  // Y takes an output index, and Y(-1) down to Y(-N) reach the history in front of the outputs.
  auto a = [&](int k) { return taps[k - 1].feedback; };
  auto b = [&](int k) { return taps[k - 1].lookahead; };
  auto Y = [&](int64_t i) -> C& { return m.y[N + i]; };
  // With conversion, orders 1 and 2 do not write each full-precision output to h, only what the
  // next block needs. Other orders, and the ComplexF64 pass, store every output.
  const bool storeAll = !converting || !(N == 1 || N == 2);
  // Selects the order of additions: dedicated forms for orders 1, 2 and 4, and 0 for the general
  // form. Order 4 without conversion uses its dedicated form only when alignedSums is set, so the
  // same inputs can round differently in the two cases.
  int code = N == 1 ? 1 : N == 2 ? 2 : (N == 4 && (alignedSums || converting)) ? 4 : 0;
  const int64_t P2 = len / 2 * 2;
  // Outputs come in pairs, and y1 is computed without reading y0. Putting y0 into the formula of
  // y1 leaves terms in the older outputs, weighted by the look-ahead records b, plus t[n + 1] and
  // a(1) times t[n].
  for (int64_t n = 0; n < P2; n += 2) {
    C y0, y1;
    if (code == 1) {
      y0 = P(Y(n - 1), a(1)) + t[n];
      y1 = (P(Y(n - 1), b(1)) + t[n + 1]) + P(t[n], a(1));
    } else if (code == 2) {
      y0 = (P(Y(n - 2), a(2)) + P(Y(n - 1), a(1))) + t[n];
      y1 = (alignedSums || converting)
               ? ((P(Y(n - 1), b(1)) + P(t[n], a(1))) + P(Y(n - 2), b(2))) + t[n + 1]
               : ((P(Y(n - 1), b(1)) + P(Y(n - 2), b(2))) + t[n + 1]) + P(t[n], a(1));
    } else if (code == 4) {
      y0 = (((P(Y(n - 4), a(4)) + t[n]) + P(Y(n - 3), a(3))) + P(Y(n - 2), a(2))) + P(Y(n - 1), a(1));
      y1 = ((((P(Y(n - 4), b(4)) + t[n + 1]) + P(Y(n - 3), b(3))) + P(Y(n - 2), b(2))) +
            P(t[n], a(1))) + P(Y(n - 1), b(1));
    } else {
      // S collects the feedback terms for y0 and U the look-ahead terms for y1, both from the
      // oldest output forward. For N = 5 the loop takes taps 5 and 4, then 3 and 2, and the
      // leftover tap 1 follows.
      C S = kZero, U = kZero;
      int L = N;
      for (; L >= 2; L -= 2) {
        // S adds the two products to each other first, while U below adds them singly with the
        // newer tap first. The two lines are not interchangeable in form, since their roundings
        // differ.
        S = S + (P(Y(n - L), a(L)) + P(Y(n - L + 1), a(L - 1)));
        U = (U + P(Y(n - L + 1), b(L - 1))) + P(Y(n - L), b(L));
      }
      if (L == 1) S = S + P(Y(n - 1), a(1)), U = U + P(Y(n - 1), b(1));
      y0 = S + t[n];
      y1 = (U + t[n + 1]) + P(t[n], a(1));
    }
    Y(n) = y0;
    Y(n + 1) = y1;
    if (storeAll) m.stored[N + n] = m.stored[N + n + 1] = true;
  }
  // Order 1 keeps the second output of the last pair and order 2 keeps both. For order 2 and len =
  // 5, P2 is 4, so places 4 and 5 are marked here and the unpaired output marks place 6.
  if (!storeAll && P2 > 0) {
    m.stored[N + P2 - 1] = true;
    if (N == 2) m.stored[N + P2 - 2] = true;
  }
  // The last output of an odd length has no partner, so it needs the feedback records but no
  // look-ahead record.
  if (len % 2) {
    const int64_t n = len - 1;
    C y;
    if (code == 1) y = P(Y(n - 1), a(1)) + t[n];
    else if (code == 2) y = (P(Y(n - 1), a(1)) + P(Y(n - 2), a(2))) + t[n];
    else if (code == 4)
      y = (((P(Y(n - 4), a(4)) + P(Y(n - 3), a(3))) + t[n]) + P(Y(n - 2), a(2))) + P(Y(n - 1), a(1));
    else {
      // The general form adds one product at a time here, not in pairs as for y0 above, so an
      // output can differ in its last bits depending on whether it falls in a pair or at the end.
      C S = kZero;
      for (int L = N; L >= 1; --L) S = S + P(Y(n - L), a(L));
      y = S + t[n];
    }
    Y(n) = y;
    m.stored[N + n] = true;
  }
  return m;
}

// ---- filters ---------------------------------------------------------------------

// Records whose two halves disagree slightly, so that a kernel reading a
// double in the wrong role shows.
Tap skewed(Cplx c) {
  Tap t = build::expand(c);
  // A consistent record repeats its values, w[2] equal to w[1] and w[3] equal to w[0]. A relative
  // change of 2^-20 is far above double rounding, so swapping the copies changes the bits, yet it
  // barely moves the coefficient.
  t.w[2] *= 1.0 + 0x1p-20;
  t.w[3] *= 1.0 - 0x1p-20;
  return t;
}
std::vector<Tap> numeratorTaps(int order, Random& r) {
  std::vector<Tap> c(order + 1);
  for (Tap& t : c) t = skewed(r.complex());
  return c;
}
// Feedback coefficients with sum |a_k| < 1, so long blocks stay bounded.
std::vector<Cplx> feedbackCoefficients(int order, Random& r) {
  std::vector<Cplx> a(order);
  // Dividing by the order keeps the bound independent of it: even if every draw had magnitude
  // sqrt(2), the sum would be 0.65 * 1.414, about 0.92.
  for (Cplx& v : a) v = r.complex() * (0.65 / order);
  return a;
}
std::vector<Block> blocksFor(const std::vector<Cplx>& a) {
  std::vector<Block> b(a.size());
  // The look-ahead records are derived from the exact coefficients before both sets are skewed, so
  // afterwards they no longer match each other exactly. That suits a comparison with a model
  // reading the same records, but a comparison with an ideal filter must use unskewed blocks.
  build::feedbackBlocks(a.data(), static_cast<int32_t>(a.size()), b.data());
  for (Block& blk : b) {
    blk.feedback = skewed({blk.feedback.w[0], blk.feedback.w[1]});
    blk.lookahead = skewed({blk.lookahead.w[0], blk.lookahead.w[1]});
  }
  return b;
}
template <class T>
Filled<T> guardedCopy(const std::vector<T>& v, size_t offset = 0, GuardSide side = GuardSide::Back) {
  return Filled<T>(v, offset, side);
}

std::vector<C> randomSamples(size_t n, Random& r, double scale = 1.0) {
  std::vector<C> x(n);
  for (C& v : x) v = {scale * r.uniform(), scale * r.uniform()};
  return x;
}

// Length 0 is the empty block, 1 runs the unpaired output alone, 2 to 9 mix pairs with and without
// a leftover, and 301 is a long odd run.
constexpr int64_t kLens[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 301};

// Tables are indexed by the level that eachLevel passes to its callback, so a test can run one
// kernel as fn and fetch a second one, such as kNumI32[level], at the same level.
const auto kNumF64 = VP_LEVEL_TABLE(0, 4, vpIirNumeratorComplexF64Kernel);
const auto kRecF64 = VP_LEVEL_TABLE(0, 4, vpIirRecursionComplexF64Kernel);
const auto kNumI32 = VP_LEVEL_TABLE(0, 4, vpIirNumeratorComplexI32Kernel);
const auto kNumI16 = VP_LEVEL_TABLE(0, 4, vpIirNumeratorComplexI16Kernel);
const auto kNumF32 = VP_LEVEL_TABLE(0, 4, vpIirNumeratorComplexF32Kernel);
const auto kRecI32 = VP_LEVEL_TABLE(0, 4, vpIirRecursionComplexI32ScaledKernel);
const auto kRecI16 = VP_LEVEL_TABLE(0, 4, vpIirRecursionComplexI16ScaledKernel);
const auto kRecF32 = VP_LEVEL_TABLE(0, 4, vpIirRecursionComplexF32Kernel);

// ---- ComplexF64 passes --------------------------------------------------------------

// Orders 0-17 at both group sizes (dst at 16k and 16k+8), the window at
// either address class, against the model; orders up to 4 and the last
// output of an odd length agree between the group sizes.
TEST(IirComplexBlocks, NumeratorF64MatchesModel) {
  // Order 17 means 18 records, that is groups of 8, 8 and 2, or 4, 4, 4, 4 and 2. The range thus
  // reaches every length of a later group for both sizes, including the special cases of one and
  // two records.
  for (int order = 0; order <= 17; ++order) {
    Random r(order + 1);
    const auto c = numeratorTaps(order, r);
    const auto taps = guardedCopy(c);
    for (int64_t len : kLens) {
      const auto x = randomSamples(len + order, r);
      const auto want8 = modelNumeratorF64(x, len, c, order, 8);
      const auto want4 = modelNumeratorF64(x, len, c, order, 4);
      eachLevel(kNumF64, [&](int, auto fn) {
        std::vector<C> got[2];
        for (int aligned = 0; aligned < 2; ++aligned) {
          // The guard side alternates with order, length and alignment, so that accesses past
          // either end of the arrays get their turn without doubling the number of runs.
          const GuardSide side = kSides[(order + len + aligned) % 2];
          const auto src = guardedCopy(x, (len % 2) * 8, side);
          Guarded<C> dst(len, aligned ? 0 : 8, side);
          fn(src.data(), dst.data(), len, taps.data(), order);
          got[aligned] = copyOut(dst, 0, len);
          const auto& want = aligned ? want8 : want4;
          EXPECT_TRUE(sameBits(got[aligned].data(), want.data(), len))
              << "order " << order << " len " << len << " aligned " << aligned;
          EXPECT_TRUE(src.canariesIntact() && dst.canariesIntact());
        }
        // Up to order 4 there are at most five records. With groups of 4, the fifth is simply
        // added to the partial sum, which is the same sequence of additions as one group of 8. At
        // order 5 the last two products are added together first, and the equality no longer
        // holds.
        if (order <= 4) {
          EXPECT_TRUE(sameBits(got[0].data(), got[1].data(), len));
        }
        if (len % 2) {
          EXPECT_TRUE(same(got[0][len - 1], got[1][len - 1]));
        }
      });
    }
  }
}

// Orders 1-9, every length class, dst aligned and not, out of place and in
// place (the sums written where the outputs go).
TEST(IirComplexBlocks, RecursionF64MatchesModel) {
  for (int order = 1; order <= 9; ++order) {
    Random r(50 + order);
    const auto blocks = blocksFor(feedbackCoefficients(order, r));
    const auto taps = guardedCopy(blocks);
    for (int64_t len : kLens) {
      const auto t = randomSamples(len, r);
      const auto hist = randomSamples(order, r);
      eachLevel(kRecF64, [&](int, auto fn) {
        for (int aligned = 0; aligned < 2; ++aligned) {
          SCOPED_TRACE("order " + std::to_string(order) + " len " + std::to_string(len) +
                       " aligned " + std::to_string(aligned));
          // The alignedSums argument of the model follows the address of dst here; src stays at
          // offset 0 in both runs.
          const auto want = modelRecursion(t, hist, blocks, order, aligned, false);
          const GuardSide side = kSides[(order + len + aligned) % 2];
          const auto src = guardedCopy(t, 0, side);
          Guarded<C> dst(order + len, aligned ? 0 : 8, side);
          copyIn(dst, hist);
          fn(src.data(), dst.data(), len, taps.data(), order);
          // The comparison starts at index 0, so it also shows that the pass leaves the history in
          // front of the outputs unchanged.
          EXPECT_TRUE(sameBits(dst.data(), want.y.data(), order + len));
          EXPECT_TRUE(dst.canariesIntact());
          if (!aligned) continue;
          // Output n lands exactly on t[n]. Because the second output of a pair still needs a1 *
          // t[n], a kernel that stored y[n] before loading t[n] would fail here.
          Guarded<C> inPlace(order + len, 0, side);
          copyIn(inPlace, hist);
          std::copy(t.begin(), t.end(), inPlace.data() + order);
          fn(inPlace.data() + order, inPlace.data(), len, taps.data(), order);
          EXPECT_TRUE(sameBits(inPlace.data(), want.y.data(), order + len)) << "in place";
        }
      });
    }
  }
}

// Record (0, 1, 1, 0) is the coefficient i: (a, b) -> (-b, a).
TEST(IirComplexBlocks, ImaginaryUnitRotates) {
  // With this record (3, -5) gives re = 3 * 0 + 5 * 1 = 5 and im = 3 * 1 - 5 * 0 = 3. No sample
  // has a zero part, so the expected negation raises no question about the sign of a zero.
  const std::vector<Tap> c{{{0.0, 1.0, 1.0, 0.0}}};
  const auto taps = guardedCopy(c);
  const std::vector<C> x{{3.0, -5.0}, {0.25, 7.5}, {-1.5, 2.0}};
  const std::vector<ComplexI32> xi{{3, -5}, {1, 7}, {-1, 2}};
  eachLevel(kNumF64, [&](int level, auto fn) {
    for (size_t offset : {0, 8}) {
      const auto src = guardedCopy(x);
      Guarded<C> dst(3, offset);
      fn(src.data(), dst.data(), 3, taps.data(), 0);
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same(dst[i], C{-x[i].im, x[i].re}));
      }
    }
    const auto srcI = guardedCopy(xi);
    Guarded<C> dst(3);
    kNumI32[level](srcI.data(), dst.data(), 3, taps.data(), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(same(dst[i], C{-double(xi[i].im), double(xi[i].re)}));
    }
  });
}

// The worked values of the recursion, at both alignments; the look-ahead
// record is used as stored.
TEST(IirComplexBlocks, RecursionWorkedValues) {
  struct Case {
    Cplx a1, b1, history, sum;
    std::vector<C> want;
  };
  // In the second case b1 is 0 rather than a1 * a1 = 1, so a kernel deriving it from a1 would
  // fail: y0 = 5 + 1 = 6, y1 = 0 * 5 + 1 + 1 * 1 = 2, y2 = 2 + 1 = 3, y3 = 0 + 1 + 1 = 2. A plain
  // recursion would give 6, 7, 8, 9.
  const Case cases[] = {
      {{0, 1}, {-1, 0}, {1, 0}, {0, 0}, {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}}},
      {{1, 0}, {0, 0}, {5, 0}, {1, 0}, {{6, 0}, {2, 0}, {3, 0}, {2, 0}}},
      {{1, 0}, {1, 0}, {0, 0}, {1, 0}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<Block> blocks(1);
    blocks[0].feedback = build::expand(c.a1);
    blocks[0].lookahead = build::expand(c.b1);
    const auto taps = guardedCopy(blocks);
    const int64_t len = static_cast<int64_t>(c.want.size());
    const std::vector<C> t(len, C{c.sum.real(), c.sum.imag()});
    eachLevel(kRecF64, [&](int, auto fn) {
      for (size_t offset : {0, 8}) {
        const auto src = guardedCopy(t);
        Guarded<C> dst(1 + len, offset);
        dst[0] = {c.history.real(), c.history.imag()};
        fn(src.data(), dst.data(), len, taps.data(), 1);
        for (int64_t n = 0; n < len; ++n)
          EXPECT_TRUE(same(dst[1 + n], c.want[n])) << n << " offset " << offset;
      }
    });
  }
}

// Bytes 64-127 of every block are never read, bytes 32-63 not for len = 1.
TEST(IirComplexBlocks, UnreadRecordBytes) {
  // NaN spreads through every product and sum, so a poisoned value that enters the arithmetic
  // shows up in the output.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int order : {1, 2, 3, 4, 5}) {
    Random r(order);
    const auto blocks = blocksFor(feedbackCoefficients(order, r));
    for (int64_t len : {1, 7}) {
      auto poisoned = blocks;
      for (Block& b : poisoned) {
        std::fill(std::begin(b.unread), std::end(b.unread), nan);
        // A single output forms no pair, so the look-ahead records have no part in it.
        if (len == 1) std::fill(std::begin(b.lookahead.w), std::end(b.lookahead.w), nan);
      }
      const auto t = randomSamples(len, r);
      const auto hist = randomSamples(order, r);
      const auto want = modelRecursion(t, hist, blocks, order, true, false);
      eachLevel(kRecF64, [&](int level, auto fn) {
        const auto taps = guardedCopy(poisoned);
        const auto src = guardedCopy(t);
        Guarded<C> dst(order + len), h(order + len);
        Guarded<ComplexI32> di(order + len);
        copyIn(dst, hist);
        copyIn(h, hist);
        fn(src.data(), dst.data(), len, taps.data(), order);
        EXPECT_TRUE(sameBits(dst.data(), want.y.data(), order + len)) << order << " " << len;
        kRecI32[level](src.data(), h.data(), len, taps.data(), order, di.data(), 0);
        // Only the newest output is compared, because the converting pass leaves earlier places of
        // h unwritten for orders 1 and 2. With the odd lengths used here, the last place is
        // written for every order.
        EXPECT_TRUE(same(h[order + len - 1], want.y[order + len - 1]));
      });
    }
  }
}

// ---- converting numerator passes -------------------------------------------------------

template <class In>
struct NumType;
// One specialization per input type supplies its kernel table, a sample generator and kOffset, the
// size in bytes of one part. Shifting a window by kOffset leaves it aligned to a part but not to a
// whole complex sample.
template <>
struct NumType<ComplexI32> {
  static inline const auto& table = kNumI32;
  static ComplexI32 sample(Random& r) { return {r.i32() / 2, r.i32() / 2}; }
  static constexpr size_t kOffset = 4;
};
template <>
struct NumType<ComplexI16> {
  static inline const auto& table = kNumI16;
  static ComplexI16 sample(Random& r) { return {r.i16(), r.i16()}; }
  static constexpr size_t kOffset = 2;
};
template <>
struct NumType<ComplexF32> {
  static inline const auto& table = kNumF32;
  static ComplexF32 sample(Random& r) {
    return {static_cast<float>(8 * r.uniform()), static_cast<float>(8 * r.uniform())};
  }
  static constexpr size_t kOffset = 4;
};

// Orders 0-12 against the model, dst sized exactly as the contract asks
// (len + order for order >= 2 and len >= 2, else len); for orders 0-7 the
// same bits as the ComplexF64 pass on the converted window.
template <class In>
void checkConvertingNumerator() {
  for (int order = 0; order <= 12; ++order) {
    Random r(200 + order);
    const auto c = numeratorTaps(order, r);
    const auto taps = guardedCopy(c);
    for (int64_t len : kLens) {
      std::vector<In> window(len + order);
      for (In& v : window) v = NumType<In>::sample(r);
      std::vector<C> x(window.size());
      std::transform(window.begin(), window.end(), x.begin(), [](const In& v) { return toC(v); });
      // The model's result also fixes the size of dst below, so a kernel that needs more workspace
      // than stated runs into the guards, and the tail left in dst is compared along with the
      // outputs.
      const auto want = modelNumeratorConverting(x, len, c, order);
      eachLevel(NumType<In>::table, [&](int level, auto fn) {
        SCOPED_TRACE("order " + std::to_string(order) + " len " + std::to_string(len));
        const GuardSide side = kSides[(order + len) % 2];
        const auto src = guardedCopy(window, (len % 2) * NumType<In>::kOffset, side);
        Guarded<C> dst(want.size(), 0, side);
        fn(src.data(), dst.data(), static_cast<int32_t>(len), taps.data(), order);
        EXPECT_TRUE(sameBits(dst.data(), want.data(), want.size()));
        EXPECT_TRUE(src.canariesIntact() && dst.canariesIntact());
        // Up to order 7 the window fits one group of eight records, so both passes add the
        // products in the same sequence and start paired outputs without a zero. From order 8 the
        // converting pass starts them from zero.
        if (order <= 7) {
          const auto xs = guardedCopy(x);
          Guarded<C> ref(len);
          kNumF64[level](xs.data(), ref.data(), len, taps.data(), order);
          EXPECT_TRUE(sameBits(dst.data(), ref.data(), len));
        }
      });
    }
  }
}

TEST(IirComplexBlocks, NumeratorI32MatchesModel) { checkConvertingNumerator<ComplexI32>(); }
TEST(IirComplexBlocks, NumeratorI16MatchesModel) { checkConvertingNumerator<ComplexI16>(); }
TEST(IirComplexBlocks, NumeratorF32MatchesModel) { checkConvertingNumerator<ComplexF32>(); }

// Sign extension of 16-bit parts, the real part first, exact extremes.
TEST(IirComplexBlocks, NumeratorConversionsAreExact) {
  const std::vector<Tap> one{{{1.0, 0.0, 0.0, 1.0}}};
  const auto taps = guardedCopy(one);
  const uint8_t bytes[] = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
  std::vector<ComplexI16> s16(2);
  // Copying raw bytes, instead of assigning re and im, ties the test to the layout in memory:
  // which part comes first and how each 16-bit value is stored.
  std::memcpy(s16.data(), bytes, sizeof bytes);
  const std::vector<ComplexI32> s32{{INT32_MIN, INT32_MAX}, {-1, 1}};
  const std::vector<ComplexF32> sF{{0.1f, -0.25f}, {1.5f, 3.0f}};
  eachLevel(kNumI16, [&](int level, auto fn) {
    Guarded<C> d(2);
    const auto a = guardedCopy(s16, 2);
    fn(a.data(), d.data(), 2, taps.data(), 0);
    EXPECT_TRUE(same(d[0], C{1.0, -1.0}));
    EXPECT_TRUE(same(d[1], C{-32768.0, 32767.0}));
    const auto b = guardedCopy(s32);
    kNumI32[level](b.data(), d.data(), 2, taps.data(), 0);
    EXPECT_TRUE(same(d[0], C{-2147483648.0, 2147483647.0}));
    const auto f = guardedCopy(sF);
    kNumF32[level](f.data(), d.data(), 2, taps.data(), 0);
    // This is the exact value of the float nearest to 0.1, not the double 0.1, so it shows that
    // the sample was widened without being altered.
    EXPECT_EQ(d[0].re, 0.100000001490116119384765625);
    const std::vector<Tap> two{build::expand({2.0, 0.0})};
    const auto t2 = guardedCopy(two);
    // Starting at the second sample with len = 1 sends the conversion through the unpaired output:
    // (1.5, 3) times 2 is (3, 6).
    kNumF32[level](f.data() + 1, d.data(), 1, t2.data(), 0);
    EXPECT_TRUE(same(d[0], C{3.0, 6.0}));
  });
}

// ---- converting recursive passes ---------------------------------------------------------

template <class Out>
struct RecType;
// As with NumType, one specialization per output type. The run wrapper gives the three kernels one
// call shape, since the float kernel takes no scale, and convert states the expected output for
// one full-precision value.
template <>
struct RecType<ComplexI32> {
  static inline const auto& table = kRecI32;
  static ComplexI32 convert(C y, int32_t s) {
    return {scaledI32(y.re, factor(s)), scaledI32(y.im, factor(s))};
  }
  template <class Fn>
  static void run(Fn fn, const C* t, C* h, int64_t len, const Block* b, int N, ComplexI32* d,
                  int32_t s) { fn(t, h, len, b, N, d, s); }
  static constexpr size_t kOffset = 4;
};
template <>
struct RecType<ComplexI16> {
  static inline const auto& table = kRecI16;
  static ComplexI16 convert(C y, int32_t s) {
    return {scaledI16(y.re, factor(s)), scaledI16(y.im, factor(s))};
  }
  template <class Fn>
  static void run(Fn fn, const C* t, C* h, int64_t len, const Block* b, int N, ComplexI16* d,
                  int32_t s) { fn(t, h, len, b, N, d, s); }
  static constexpr size_t kOffset = 2;
};
template <>
struct RecType<ComplexF32> {
  static inline const auto& table = kRecF32;
  static ComplexF32 convert(C y, int32_t) {
    return {static_cast<float>(y.re), static_cast<float>(y.im)};
  }
  template <class Fn>
  static void run(Fn fn, const C* t, C* h, int64_t len, const Block* b, int N, ComplexF32* d,
                  int32_t) { fn(t, h, len, b, N, d); }
  static constexpr size_t kOffset = 4;
};

// Orders 1-9 against the model: the converted outputs, exactly the stated
// places of hist written (the others keep a marker), the next block's
// history at hist[len..], dst[0..order-1] untouched.
template <class Out>
void checkConvertingRecursion() {
  const C marker{-7.25, 1e300};
  for (int order = 1; order <= 9; ++order) {
    Random r(300 + order);
    const auto blocks = blocksFor(feedbackCoefficients(order, r));
    const auto taps = guardedCopy(blocks);
    for (int64_t len : kLens) {
      // Values up to this size go well beyond the 16-bit range, so the ComplexI16 run exercises
      // saturation as well as rounding.
      const auto t = randomSamples(len, r, 4e5);
      const auto hist = randomSamples(order, r, 4e5);
      // Lengths 0, 1, 2 and 3 modulo 4 give scales -1, 0, 1 and 2, so doubling, no scaling and
      // division are covered. The float kernel ignores the value.
      const int32_t scale = static_cast<int32_t>(len % 4) - 1;
      const auto want = modelRecursion(t, hist, blocks, order, true, true);
      eachLevel(RecType<Out>::table, [&](int, auto fn) {
        SCOPED_TRACE("order " + std::to_string(order) + " len " + std::to_string(len));
        const GuardSide side = kSides[(order + len) % 2];
        const auto src = guardedCopy(t, 0, side);
        Guarded<C> h(order + len, 0, side);
        h.fill(marker);
        copyIn(h, hist);
        Guarded<Out> dst(order + len, (len % 2) * RecType<Out>::kOffset, side);
        const Out sentinel = RecType<Out>::convert({3.0, -3.0}, 0);
        dst.fill(sentinel);
        // The control bits are read just before the call and compared just after it, so a kernel
        // that changes the rounding mode for its conversions must restore it.
        const uint32_t control = mxcsrControl();
        RecType<Out>::run(fn, src.data(), h.data(), len, taps.data(), order, dst.data(), scale);
        EXPECT_EQ(mxcsrControl(), control);
        // The first order places must still hold the input history. Beyond them, a place the model
        // does not mark as stored must still show the marker, so a superfluous write fails as
        // surely as a missing one.
        for (int64_t i = 0; i < order + len; ++i)
          ASSERT_TRUE(same(h[i], want.stored[i] || i < order ? want.y[i] : marker)) << "hist " << i;
        // Confirms that the sparse stores of orders 1 and 2 are enough to continue. When len is
        // below order, this range still includes part of the old history.
        EXPECT_TRUE(sameBits(h.data() + len, want.y.data() + len, order)) << "next history";
        for (int i = 0; i < order; ++i) {
          EXPECT_TRUE(vpkit::bitEqual(dst[i], sentinel));
        }
        for (int64_t n = 0; n < len; ++n)
          ASSERT_TRUE(vpkit::bitEqual(dst[order + n], RecType<Out>::convert(want.y[order + n], scale)))
              << "output " << n;
        EXPECT_TRUE(h.canariesIntact() && dst.canariesIntact());
      });
    }
  }
}

TEST(IirComplexBlocks, RecursionI32MatchesModel) { checkConvertingRecursion<ComplexI32>(); }
TEST(IirComplexBlocks, RecursionI16MatchesModel) { checkConvertingRecursion<ComplexI16>(); }
TEST(IirComplexBlocks, RecursionF32MatchesModel) { checkConvertingRecursion<ComplexF32>(); }

// The stated places of hist: order 1, len 4 writes hist[4] only; order 2,
// len 5 writes hist[4..6] only.
TEST(IirComplexBlocks, ConvertingHistoryStores) {
  struct Case { int order; int64_t len; std::vector<int> written; };
  const Case cases[] = {{1, 4, {4}}, {2, 5, {4, 5, 6}}, {4, 1, {4}}, {3, 2, {3, 4}}};
  const C marker{1234.5, -99.0};
  for (const Case& c : cases) {
    Random r(c.order);
    const auto blocks = blocksFor(feedbackCoefficients(c.order, r));
    const auto taps = guardedCopy(blocks);
    const auto t = randomSamples(c.len, r);
    eachLevel(kRecI32, [&](int, auto fn) {
      const auto src = guardedCopy(t);
      Guarded<C> h(c.order + c.len);
      // The marker doubles as the history here, so the first order places are checked for being
      // left alone in the same loop as the outputs.
      h.fill(marker);
      Guarded<ComplexI32> dst(c.order + c.len);
      fn(src.data(), h.data(), c.len, taps.data(), c.order, dst.data(), 0);
      for (int i = 0; i < c.order + c.len; ++i) {
        const bool w = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
        EXPECT_EQ(!same(h[i], marker), w) << "order " << c.order << " hist " << i;
      }
    });
  }
}

// Single outputs equal to the sums: order 1, a1 = 0, len 1.
template <class Out, class Fn>
Out convertOne(Fn fn, C y, int32_t scale) {
  std::vector<Block> blocks(1);
  blocks[0].feedback = build::expand({0.0, 0.0});
  const auto taps = guardedCopy(blocks);
  const auto src = guardedCopy(std::vector<C>{y});
  Guarded<C> h(2);
  Guarded<Out> dst(2);
  RecType<Out>::run(fn, src.data(), h.data(), 1, taps.data(), 1, dst.data(), scale);
  // Index 0 corresponds to the history place, which the pass leaves alone in dst; the single
  // output is at index 1.
  return dst[1];
}

TEST(IirComplexBlocks, ScaledConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  eachLevel(kRecI32, [&](int level, auto fn) {
    struct Case { C y; int32_t s; int32_t re, im; };
    // Positive s divides by 2^s and ties go to even: 5 / 2 = 2.5 gives 2 and 7 / 2 = 3.5 gives 4.
    // NaN gives INT32_MAX whatever its sign. Scaling precedes saturation: 1e10 / 8 = 1250000000
    // fits, whereas clamping first would give 268435456.
    const Case cases[] = {
        {{5.0, -5.0}, 1, 2, -2}, {{7.0, 3.0}, 1, 4, 2}, {{7.0, 3.0}, -1, 14, 6},
        {{nan, 3.0}, 0, INT32_MAX, 3}, {{-2.0, -nan}, 0, -2, INT32_MAX},
        {{inf, -inf}, 0, INT32_MAX, INT32_MIN}, {{2147483647.0, -2147483648.0}, 0, INT32_MAX, INT32_MIN},
        {{1e11, -1e11}, 3, INT32_MAX, INT32_MIN}, {{1e10, -1e10}, 3, 1250000000, -1250000000}};
    for (const Case& c : cases) {
      const auto got = convertOne<ComplexI32>(fn, c.y, c.s);
      EXPECT_EQ(got.re, c.re) << c.y.re;
      EXPECT_EQ(got.im, c.im) << c.y.im;
    }
    // The 16-bit member: (3, 1) at s = 1 is (2, 0); saturation to 16 bits.
    const auto h16 = convertOne<ComplexI16>(kRecI16[level], C{3.0, 1.0}, 1);
    EXPECT_EQ(h16.re, 2);
    EXPECT_EQ(h16.im, 0);
    // 32767.5 rounds to the even 32768, which is out of range by one and must saturate to 32767
    // rather than wrap to -32768.
    const auto big = convertOne<ComplexI16>(kRecI16[level], C{32767.5, -1e9}, 0);
    EXPECT_EQ(big.re, 32767);
    EXPECT_EQ(big.im, -32768);
    const auto n16 = convertOne<ComplexI16>(kRecI16[level], C{nan, -1.5}, 0);
    EXPECT_EQ(n16.re, 32767);
    EXPECT_EQ(n16.im, -2);
    // The float member rounds the output and keeps the double in hist.
    std::vector<Block> blocks(1);
    blocks[0].feedback = build::expand({0.0, 0.0});
    const auto taps = guardedCopy(blocks);
    // Floats just above 1 are 2^-23 apart, so both parts lie exactly halfway between two of them.
    // Ties to even take 1 + 2^-24 down to 1 and 1 + 3 * 2^-24 up to 1 + 2^-22.
    const double up = 1.0 + std::ldexp(1.0, -24);
    const auto src = guardedCopy(std::vector<C>{{up, 1.0 + 3 * std::ldexp(1.0, -24)}});
    Guarded<C> h(2);
    Guarded<ComplexF32> d(2);
    kRecF32[level](src.data(), h.data(), 1, taps.data(), 1, d.data());
    EXPECT_EQ(d[1].re, 1.0f);
    EXPECT_EQ(d[1].im, 1.0f + std::ldexp(1.0f, -22));
    EXPECT_EQ(h[1].re, up);
  });
}

// The 16-bit member leaves hist as the 32-bit member does, and each of its
// parts is the 32-bit part saturated to 16 bits.
TEST(IirComplexBlocks, I16RecursionIsSaturatedI32) {
  for (int order : {1, 2, 3, 4, 6}) {
    Random r(order + 90);
    const auto blocks = blocksFor(feedbackCoefficients(order, r));
    const auto taps = guardedCopy(blocks);
    // An odd length runs both the paired outputs and the single one at the end. Scale -1 below
    // doubles values drawn at 1e5, which takes many of them past the 16-bit limits while leaving
    // them well inside 32 bits.
    const int64_t len = 37;
    const auto t = randomSamples(len, r, 1e5);
    const auto hist = randomSamples(order, r, 1e5);
    eachLevel(kRecI16, [&](int level, auto fn) {
      const auto src = guardedCopy(t);
      Guarded<C> h16(order + len), h32(order + len);
      copyIn(h16, hist);
      copyIn(h32, hist);
      Guarded<ComplexI16> d16(order + len);
      Guarded<ComplexI32> d32(order + len);
      fn(src.data(), h16.data(), len, taps.data(), order, d16.data(), -1);
      kRecI32[level](src.data(), h32.data(), len, taps.data(), order, d32.data(), -1);
      EXPECT_TRUE(sameBits(h16.data(), h32.data(), order + len));
      auto sat = [](int32_t v) { return std::clamp<int32_t>(v, -32768, 32767); };
      for (int64_t n = order; n < order + len; ++n) {
        EXPECT_EQ(d16[n].re, sat(d32[n].re));
        EXPECT_EQ(d16[n].im, sat(d32[n].im));
      }
    });
  }
}

// len = 0: every array an empty guarded area, nothing read or written.
TEST(IirComplexBlocks, EmptyBlockTouchesNothing) {
  eachLevel(kNumF64, [&](int level, auto numF64) {
    for (int order : {0, 1, 2, 4, 9}) {
      Guarded<C> c0(0), c1(0);
      Guarded<ComplexI32> i0(0);
      Guarded<ComplexI16> s0(0);
      Guarded<ComplexF32> f0(0);
      // The coefficient pointers lead to an empty area too, so a kernel must look at len before it
      // loads its first record.
      const auto* taps = reinterpret_cast<const Tap*>(c1.data());
      const auto* blocks = reinterpret_cast<const Block*>(c1.data());
      numF64(c0.data(), c1.data(), 0, taps, order);
      kNumI32[level](i0.data(), c1.data(), 0, taps, order);
      kNumI16[level](s0.data(), c1.data(), 0, taps, order);
      kNumF32[level](f0.data(), c1.data(), 0, taps, order);
      if (order == 0) continue;
      kRecF64[level](c0.data(), c1.data(), 0, blocks, order);
      kRecI32[level](c0.data(), c1.data(), 0, blocks, order, i0.data(), 0);
      kRecI16[level](c0.data(), c1.data(), 0, blocks, order, s0.data(), 0);
      kRecF32[level](c0.data(), c1.data(), 0, blocks, order, f0.data());
    }
  });
}

// ---- whole filters -----------------------------------------------------------------------

// A complex filter (numerator c, feedback a) run block by block from
// ComplexI32 input to ComplexI32 output, the caller carrying the last order
// inputs and the order newest unscaled outputs. In place, the sums go to
// &hist[order], which then needs 2 * order + len values.
struct ComplexStream {
  // Scaled integer outputs of all blocks in sequence, without the history places. The history
  // below holds the newest order outputs before scaling and conversion, oldest first.
  std::vector<ComplexI32> out;
  std::vector<C> history;
};
ComplexStream runComplexStream(int level, const std::vector<ComplexI32>& x, const std::vector<Tap>& c,
                               const std::vector<Block>& a, int order, int64_t block, bool inPlace,
                               int32_t scale) {
  const auto numTaps = guardedCopy(c);
  const auto recTaps = guardedCopy(a);
  // Zero input and output histories start the filter at rest, matching a reference that leaves out
  // terms before the first sample.
  std::vector<ComplexI32> xh(order, ComplexI32{0, 0});
  std::vector<C> yh(order, kZero);
  ComplexStream st;
  for (size_t at = 0; at < x.size(); at += block) {
    const int64_t B = std::min<int64_t>(block, static_cast<int64_t>(x.size() - at));
    Guarded<ComplexI32> win(order + B), dst(order + B);
    std::copy(xh.begin(), xh.end(), win.data());
    std::copy(x.begin() + at, x.begin() + at + B, win.data() + order);
    // The numerator pass may need B + order values of workspace at t. When t starts at
    // hist[order], that makes order + (B + order) values; with order + B the converted window
    // would overrun the array.
    Guarded<C> hist(inPlace ? 2 * order + B : order + B);
    Guarded<C> sums(inPlace ? 0 : B + order);
    copyIn(hist, yh);
    C* t = inPlace ? hist.data() + order : sums.data();
    kNumI32[level](win.data(), t, B, numTaps.data(), order);
    kRecI32[level](t, hist.data(), B, recTaps.data(), order, dst.data(), scale);
    EXPECT_TRUE(hist.canariesIntact() && dst.canariesIntact());
    st.out.insert(st.out.end(), dst.data() + order, dst.data() + order + B);
    // Taking the last order values of the whole window, not of the new samples, also works for
    // blocks shorter than the order: with order 4 and B = 1, win[1..4] is three older samples and
    // the new one.
    xh.assign(win.data() + B, win.data() + B + order);
    // The unscaled doubles are carried over, since feeding back dst would put rounding and
    // saturation into the recursion. The copy has to be made in this round because hist is local
    // to it.
    yh.assign(hist.data() + B, hist.data() + B + order);
  }
  st.history = yh;
  return st;
}

// In place with hist of 2N + len gives the outputs and history of separate
// arrays; blocks of any size agree with one block; the filter follows an
// extended-precision reference.
TEST(IirComplexBlocks, WholeFilterInBlocks) {
  for (int order : {1, 2, 3, 4, 5, 8}) {
    Random r(700 + order);
    std::vector<Tap> c(order + 1);
    // These records are left unskewed, unlike in the model tests, because the reference uses just
    // w[0] and w[1] and would otherwise describe a slightly different filter.
    for (Tap& t : c) t = build::expand(r.complex());
    const auto a = feedbackCoefficients(order, r);
    std::vector<Block> blocks(order);
    build::feedbackBlocks(a.data(), order, blocks.data());
    std::vector<ComplexI32> x(160);
    for (auto& v : x) v = {r.i32() / 4096, r.i32() / 4096};
    // Reference: y[n] = sum c_k x[n-k] + sum a_k y[n-k] in long double.
    std::vector<std::complex<long double>> ref(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
      std::complex<long double> s = 0;
      for (int k = 0; k <= order && k <= static_cast<int>(n); ++k)
        s += std::complex<long double>(c[k].w[0], c[k].w[1]) *
             std::complex<long double>(x[n - k].re, x[n - k].im);
      for (int k = 1; k <= order && k <= static_cast<int>(n); ++k)
        s += std::complex<long double>(a[k - 1].real(), a[k - 1].imag()) * ref[n - k];
      ref[n] = s;
    }
    // The callback ignores the kernel it receives and uses just the level, since runComplexStream
    // looks up both of its kernels itself.
    eachLevel(kNumI32, [&](int level, auto) {
      const auto whole = runComplexStream(level, x, c, blocks, order, 160, false, 6);
      const auto inPlace = runComplexStream(level, x, c, blocks, order, 160, true, 6);
      EXPECT_TRUE(sameBits(whole.out.data(), inPlace.out.data(), x.size()));
      EXPECT_TRUE(sameBits(whole.history.data(), inPlace.history.data(), order));
      for (int k = 0; k < order; ++k) {
        const auto want = ref[x.size() - order + k];
        // The tolerance scales with the magnitude of the complex value, not of the single part, so
        // a part that nearly cancels to zero is not held to an unreachable relative error.
        EXPECT_NEAR(whole.history[k].re, static_cast<double>(want.real()), 1e-12 * std::abs(want));
        EXPECT_NEAR(whole.history[k].im, static_cast<double>(want.imag()), 1e-12 * std::abs(want));
      }
      for (int64_t block : {1, 3, 4, 64}) {
        const auto parts = runComplexStream(level, x, c, blocks, order, block, block % 2, 6);
        for (size_t n = 0; n < x.size(); ++n) {
          // Block borders decide which outputs are computed in pairs and which singly, so the
          // doubles may differ in their last bits. Near a rounding boundary that moves the integer
          // output by one, hence a tolerance of 1 instead of equality.
          ASSERT_NEAR(parts.out[n].re, whole.out[n].re, 1) << order << " " << block << " " << n;
          ASSERT_NEAR(parts.out[n].im, whole.out[n].im, 1) << order << " " << block << " " << n;
        }
      }
    });
  }
}

// Conversions follow the caller's rounding mode; no control bit changes.
TEST(IirComplexBlocks, ConversionsFollowRoundTowardZero) {
  RoundTowardZero rz;
  // Read after rz has been constructed, so the value that must survive the kernels is the one with
  // the changed rounding mode.
  const uint32_t control = mxcsrControl();
  eachLevel(kRecI32, [&](int level, auto fn) {
    // Rounding to nearest would give 3 and -3 here. The 16-bit case below scales first, 5.4 / 2 =
    // 2.7, and must likewise be cut to 2.
    const auto i32 = convertOne<ComplexI32>(fn, C{2.7, -2.7}, 0);
    EXPECT_EQ(i32.re, 2);
    EXPECT_EQ(i32.im, -2);
    const auto i16 = convertOne<ComplexI16>(kRecI16[level], C{5.4, -5.4}, 1);
    EXPECT_EQ(i16.re, 2);
    EXPECT_EQ(i16.im, -2);
    // The value lies three quarters of the way from 1 to the next float, so rounding to nearest
    // would go up; rounding toward zero must return 1.
    const auto f = convertOne<ComplexF32>(kRecF32[level], C{1.0 + 0.75 * std::ldexp(1.0, -23), 0.0}, 0);
    EXPECT_EQ(f.re, 1.0f);
  });
  EXPECT_EQ(mxcsrControl(), control);
}

}  // namespace
