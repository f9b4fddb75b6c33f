// Two-pass IIR block kernels for float, 32-bit and 16-bit integer samples:
// a feed-forward pass into a double work block, then the recursion four
// outputs at a time from the Direct state's look-ahead matrix. The same
// two-lane SSE2 code at every level, so every level gives the same bits.
//
// Sum arrangements (the model in the tests follows them):
// Feed-forward, with p_k = B_k x[j+N-k]:
//   N = 0: p0.  N = 1: p1 + p0.  N = 2: (p2 + p1) + p0.
//   N = 3: (p3 + p2) + (p1 + p0).
//   N >= 4, groups of four outputs: s = +0, then per four taps from B_N down
//     s = s + ((pa + pb) + (pc + pd)); the 1..3 taps left: s + pa,
//     s + (pa + pb), s + ((pa + pb) + pc). Single outputs: s = +0, then
//     s = s + p_k for k = N down to 0.
// Recursion: the arrangement of the double-precision Direct feedback kernel
//   that reads the same matrix (iirk::directFeedback): y = H + F per output
//   of a group, H the history part in its order-dependent grouping and F the
//   work-value part, and its tail formulas for the single outputs.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "vector/frame/level.h"
#include "vector/signal/iir_other_types.h"
#include "vector/signal/iir_pair_ops.h"

namespace vp::VP_NS {
namespace {

using namespace pairops;

// ---- feed-forward pass ------------------------------------------------------

// One output pair of the general path (N >= 4): P(m) is the window pair
// m places after the sample that meets B_N. s = +0, then per four taps from
// B_N down s + ((pa + pb) + (pc + pd)), then the 1..3 taps left.
template <class Pair>
inline __m128d feedForwardPair(const double* pairs, int32_t N, Pair P) {
  auto T = [pairs](int32_t k) { return loadAligned(pairs + 2 * k); };
  const int32_t chunks = (N + 1) / 4, rest = (N + 1) % 4;
  __m128d s = _mm_setzero_pd();
  int32_t k = N;
  for (int32_t c = 0; c < chunks; ++c, k -= 4) {
    const int32_t m = N - k;
    const __m128d ab = _mm_add_pd(_mm_mul_pd(T(k), P(m)), _mm_mul_pd(T(k - 1), P(m + 1)));
    const __m128d cd = _mm_add_pd(_mm_mul_pd(T(k - 2), P(m + 2)), _mm_mul_pd(T(k - 3), P(m + 3)));
    s = _mm_add_pd(s, _mm_add_pd(ab, cd));
  }
  const int32_t m = N - k;
  if (rest == 1) {
    s = _mm_add_pd(s, _mm_mul_pd(T(k), P(m)));
  } else if (rest == 2) {
    s = _mm_add_pd(s, _mm_add_pd(_mm_mul_pd(T(k), P(m)), _mm_mul_pd(T(k - 1), P(m + 1))));
  } else if (rest == 3) {
    const __m128d ab = _mm_add_pd(_mm_mul_pd(T(k), P(m)), _mm_mul_pd(T(k - 1), P(m + 1)));
    s = _mm_add_pd(s, _mm_add_pd(ab, _mm_mul_pd(T(k - 2), P(m + 2))));
  }
  return s;
}

// One group of four outputs with the order known at compile time: the
// group's window x[j..j+N+3] is converted once, the pairs at odd offsets
// formed by shuffling their even neighbours.
template <class S, int N>
inline void feedForwardGroup(const S* x, double* w, const double* pairs) {
  constexpr int kPairs = N + 3;  // pair(m) = (x[m], x[m+1]), m = 0..N+2
  __m128d p[kPairs];
  for (int m = 0; m < kPairs; m += 2) p[m] = widenTwo(x + m);
  for (int m = 1; m < kPairs; m += 2)
    p[m] = m + 1 < kPairs ? _mm_shuffle_pd(p[m - 1], p[m + 1], 1) : widenTwo(x + m);
  for (int h = 0; h < 2; ++h)
    _mm_store_pd(w + 2 * h, feedForwardPair(pairs, N, [&](int32_t m) { return p[2 * h + m]; }));
}

template <class S>
void feedForward(const S* x, double* w, int64_t count, const double* pairs, int32_t N) {
  auto T = [pairs](int32_t k) { return loadAligned(pairs + 2 * k); };
  auto X = [x](int64_t j) { return widenTwo(x + j); };
  auto B = [pairs](int32_t k) { return pairs[2 * k]; };
  auto x1 = [x](int64_t j) { return widenOne(x + j); };
  const int64_t even = count & ~int64_t{1};
  int64_t j = 0;
  switch (N) {
    case 0:
      for (; j < even; j += 2) _mm_store_pd(w + j, _mm_mul_pd(T(0), X(j)));
      if (j < count) w[j] = B(0) * x1(j);
      return;
    case 1:
      for (; j < even; j += 2)
        _mm_store_pd(w + j, _mm_add_pd(_mm_mul_pd(T(1), X(j)), _mm_mul_pd(T(0), X(j + 1))));
      if (j < count) w[j] = B(1) * x1(j) + B(0) * x1(j + 1);
      return;
    case 2:
      for (; j < even; j += 2)
        _mm_store_pd(w + j, _mm_add_pd(_mm_add_pd(_mm_mul_pd(T(2), X(j)), _mm_mul_pd(T(1), X(j + 1))),
                                       _mm_mul_pd(T(0), X(j + 2))));
      if (j < count) w[j] = (B(2) * x1(j) + B(1) * x1(j + 1)) + B(0) * x1(j + 2);
      return;
    case 3:
      for (; j < even; j += 2)
        _mm_store_pd(w + j,
                     _mm_add_pd(_mm_add_pd(_mm_mul_pd(T(3), X(j)), _mm_mul_pd(T(2), X(j + 1))),
                                _mm_add_pd(_mm_mul_pd(T(1), X(j + 2)), _mm_mul_pd(T(0), X(j + 3)))));
      if (j < count)
        w[j] = (B(3) * x1(j) + B(2) * x1(j + 1)) + (B(1) * x1(j + 2) + B(0) * x1(j + 3));
      return;
    default:
      break;
  }
  // General path: groups of four outputs, two per lane pair; the taps in
  // fours from B_N (oldest sample) down.
  const int64_t grouped = count & ~int64_t{3};
  switch (N) {
    case 4: for (; j < grouped; j += 4) feedForwardGroup<S, 4>(x + j, w + j, pairs); break;
    case 5: for (; j < grouped; j += 4) feedForwardGroup<S, 5>(x + j, w + j, pairs); break;
    case 6: for (; j < grouped; j += 4) feedForwardGroup<S, 6>(x + j, w + j, pairs); break;
    case 7: for (; j < grouped; j += 4) feedForwardGroup<S, 7>(x + j, w + j, pairs); break;
    case 8: for (; j < grouped; j += 4) feedForwardGroup<S, 8>(x + j, w + j, pairs); break;
    default: break;
  }
  for (; j < grouped; j += 4) {
    for (int h = 0; h < 2; ++h)
      _mm_store_pd(w + j + 2 * h, feedForwardPair(pairs, N, [&](int32_t m) { return X(j + 2 * h + m); }));
  }
  for (; j < count; ++j) {
    double s = 0.0;
    for (int32_t k = N; k >= 0; --k) s = s + B(k) * x1(j + N - k);
    w[j] = s;
  }
}

// ---- output steps -------------------------------------------------------------

struct F32Out {
  float* dst;
  void group(int64_t j, __m128d a, __m128d b) const {
    _mm_storeu_ps(dst + j, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
  }
  void single(int64_t j, double v) const {
    _mm_store_ss(dst + j, _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v)));
  }
};

// Scaled integers: f*y, min against the upper bound (NaN gives it), max
// against the lower, then conversion by the thread's rounding mode.
template <class I>
struct IntOut {
  I* dst;
  __m128d f, lo, hi;
  IntOut(I* d, int32_t scale)
      : dst(d), f(splat(scaleFactor(scale))),
        lo(splat(sizeof(I) == 4 ? -2147483648.0 : -32768.0)),
        hi(splat(sizeof(I) == 4 ? 2147483647.0 : 32767.0)) {}
  __m128i convert(__m128d v) const { return _mm_cvtpd_epi32(clamp(_mm_mul_pd(v, f), lo, hi)); }
  void group(int64_t j, __m128d a, __m128d b) const {
    const __m128i r = _mm_unpacklo_epi64(convert(a), convert(b));
    if constexpr (sizeof(I) == 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), r);
    else store8(dst + j, _mm_packs_epi32(r, r));
  }
  void single(int64_t j, double v) const {
    const __m128d t = _mm_max_sd(_mm_min_sd(_mm_mul_sd(_mm_set_sd(v), f), hi), lo);
    const I r = static_cast<I>(_mm_cvtsd_si32(t));  // in range after the clamp
    std::memcpy(dst + j, &r, sizeof(I));
  }
};

// ---- recursive pass -------------------------------------------------------------

// Work-value parts of a group, with H0 = (1, h1 | h2, h3) and (h1, h2):
//   F0 = 0 + w0, F1 = w1 + w0 h1,
//   F2 = (w1 h1 + w0 h2) + (w2 + 0), F3 = (w1 h2 + w0 h3) + (w2 h1 + w3).
struct WorkPart {
  __m128d h0lo, h0hi, h12, upper;
  WorkPart(const double* L, int32_t N, const double* h12At)
      : h0lo(loadAligned(L + 4 * N)), h0hi(loadAligned(L + 4 * N + 2)), h12(loadAligned(h12At)),
        upper(_mm_castsi128_pd(_mm_set_epi64x(-1, 0))) {}
  void operator()(const double* w, __m128d& fa, __m128d& fb) const {
    const __m128d w01 = loadAligned(w), w23 = loadAligned(w + 2);
    const __m128d w0 = lowLane(w01), w1 = highLane(w01), w2 = lowLane(w23);
    fa = _mm_add_pd(_mm_and_pd(w01, upper), _mm_mul_pd(w0, h0lo));
    fb = _mm_add_pd(_mm_add_pd(_mm_mul_pd(w1, h12), _mm_mul_pd(w0, h0hi)),
                    _mm_add_pd(_mm_mul_pd(w2, h0lo), _mm_and_pd(w23, upper)));
  }
};

// Orders 1..4: the newest outputs travel from group to group in registers;
// only the last group's outputs that the next block or a single output needs
// are stored (its last two for orders 1 and 2, all four for 3 and 4).
template <int N, class Out>
void recursionFixed(const double* w, double* y, int64_t count, const double* L, const Out& out) {
  __m128d glo[N + 1], ghi[N + 1], p[N + 1];
  for (int r = 1; r <= N; ++r) {
    glo[r] = loadAligned(L + 4 * (r - 1));
    ghi[r] = loadAligned(L + 4 * (r - 1) + 2);
    p[r] = splat(y[N - r]);
  }
  const WorkPart work(L, N, L);
  const int64_t grouped = count & ~int64_t{3};
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
  for (int64_t i = 0; i < grouped; i += 4) {
    __m128d fa, fb;
    work(w + i, fa, fb);
    __m128d ha, hb;
    auto lo = [&](int r) { return _mm_mul_pd(p[r], glo[r]); };
    auto hi = [&](int r) { return _mm_mul_pd(p[r], ghi[r]); };
    if constexpr (N == 1) {
      ha = lo(1);
      hb = hi(1);
    } else if constexpr (N == 2) {
      ha = _mm_add_pd(lo(1), lo(2));
      hb = _mm_add_pd(hi(1), hi(2));
    } else if constexpr (N == 3) {
      ha = _mm_add_pd(lo(2), _mm_add_pd(lo(1), lo(3)));
      hb = _mm_add_pd(hi(2), _mm_add_pd(hi(1), hi(3)));
    } else {
      ha = _mm_add_pd(_mm_add_pd(lo(4), lo(3)), _mm_add_pd(lo(2), lo(1)));
      hb = _mm_add_pd(_mm_add_pd(hi(4), hi(3)), _mm_add_pd(hi(2), hi(1)));
    }
    a = _mm_add_pd(ha, fa);
    b = _mm_add_pd(hb, fb);
    out.group(N + i, a, b);
    p[1] = highLane(b);
    if constexpr (N >= 2) p[2] = lowLane(b);
    if constexpr (N >= 3) p[3] = highLane(a);
    if constexpr (N >= 4) p[4] = lowLane(a);
  }
  if (grouped > 0) {
    if constexpr (N >= 3) store(y + N + grouped - 4, a);
    store(y + N + grouped - 2, b);
  }
  // Single outputs: y[n-1] travels along, the older ones come from y.
  double p1 = _mm_cvtsd_f64(p[1]);
  const double c1 = L[0], c2 = L[4], c3 = L[8], c4 = L[12];
  for (int64_t j = grouped; j < count; ++j) {
    const double* yn = y + N + j;
    const double s = w[j];
    double v;
    if constexpr (N == 1) v = p1 * c1 + s;
    else if constexpr (N == 2) v = (p1 * c1 + s) + yn[-2] * c2;
    else if constexpr (N == 3) v = (p1 * c1 + yn[-2] * c2) + (s + yn[-3] * c3);
    else v = (p1 * c1 + yn[-2] * c2) + ((yn[-3] * c3 + yn[-4] * c4) + s);
    y[N + j] = v;
    out.single(N + j, v);
    p1 = v;
  }
}

// Orders 5 and up: every group and single output reads its history from y
// and stores its outputs there.
template <class Out>
void recursionGeneral(const double* w, double* y, int64_t count, const double* L, int32_t N,
                      const Out& out) {
  const WorkPart work(L, N, L + 4 * (N + 1) + 2);
  const int64_t grouped = count & ~int64_t{3};
  for (int64_t i = 0; i < grouped; i += 4) {
    const double* yn = y + N + i;  // yn[-r] = p_r
    auto prod = [&](int32_t r, int half) {
      return _mm_mul_pd(splat(yn[-r]), loadAligned(L + 4 * (r - 1) + 2 * half));
    };
    __m128d h[2];
    for (int half = 0; half < 2; ++half) {
      auto q = [&](int32_t r) { return prod(r, half); };
      __m128d s = _mm_setzero_pd();
      int32_t r = N;  // oldest output first
      for (; r > 4; r -= 4)
        s = _mm_add_pd(_mm_add_pd(s, _mm_add_pd(q(r), q(r - 1))), _mm_add_pd(q(r - 2), q(r - 3)));
      if (r == 1) s = _mm_add_pd(s, q(1));
      else if (r == 2) s = _mm_add_pd(s, _mm_add_pd(q(2), q(1)));
      else if (r == 3) s = _mm_add_pd(s, _mm_add_pd(_mm_add_pd(q(1), q(2)), q(3)));
      else s = _mm_add_pd(_mm_add_pd(s, _mm_add_pd(_mm_add_pd(q(2), q(3)), q(4))), q(1));
      h[half] = s;
    }
    __m128d fa, fb;
    work(w + i, fa, fb);
    const __m128d a = _mm_add_pd(h[0], fa), b = _mm_add_pd(h[1], fb);
    store(y + N + i, a);
    store(y + N + i + 2, b);
    out.group(N + i, a, b);
  }
  for (int64_t j = grouped; j < count; ++j) {
    const double* yn = y + N + j;
    double v = 0.0;
    for (int32_t r = N; r >= 1; --r) v = v + yn[-r] * L[4 * (r - 1)];
    v = v + w[j];
    y[N + j] = v;
    out.single(N + j, v);
  }
}

template <class Out>
void recursion(const double* w, double* y, int64_t count, const double* L, int32_t N,
               const Out& out) {
  switch (N) {
    case 1: recursionFixed<1>(w, y, count, L, out); break;
    case 2: recursionFixed<2>(w, y, count, L, out); break;
    case 3: recursionFixed<3>(w, y, count, L, out); break;
    case 4: recursionFixed<4>(w, y, count, L, out); break;
    default: recursionGeneral(w, y, count, L, N, out); break;
  }
}

}  // namespace

void vpIirF32InKernel(const float* src, double* work, int64_t count, const double* numeratorPairs,
                      int32_t order) {
  feedForward(src, work, count, numeratorPairs, order);
}
void vpIirI32InKernel(const int32_t* src, double* work, int64_t count,
                      const double* numeratorPairs, int32_t order) {
  feedForward(src, work, count, numeratorPairs, order);
}
void vpIirI16InKernel(const int16_t* src, double* work, int32_t count,
                      const double* numeratorPairs, int32_t order) {
  feedForward(src, work, count, numeratorPairs, order);
}

void vpIirF32OutKernel(const double* work, double* outputs, int64_t count,
                       const double* recursionTable, int32_t order, float* dst) {
  recursion(work, outputs, count, recursionTable, order, F32Out{dst});
}
void vpIirI32OutKernel(const double* work, double* outputs, int64_t count,
                       const double* recursionTable, int32_t order, int32_t* dst, int32_t scale) {
  recursion(work, outputs, count, recursionTable, order, IntOut<int32_t>(dst, scale));
}
void vpIirI16OutKernel(const double* work, double* outputs, int64_t count,
                       const double* recursionTable, int32_t order, int16_t* dst, int32_t scale) {
  recursion(work, outputs, count, recursionTable, order, IntOut<int16_t>(dst, scale));
}

}  // namespace vp::VP_NS
