// Two-pass IIR block kernels for complex samples: the numerator passes
// (ComplexF64 input, and converted ComplexI32, ComplexI16 and ComplexF32
// input) and the recursive passes (ComplexF64 output, and scaled ComplexI32
// and ComplexI16 or rounded ComplexF32 output beside an unscaled history).
// All arithmetic is in double; every complex product is P(x, w) of the
// expanded tap (pairops::cmul) and every sum is added in the order written
// beside it. The same SSE2 code at every level, so every level gives the
// same bits.
#include <emmintrin.h>

#include <cstdint>

#include "vector/frame/level.h"
#include "vector/signal/iir_other_types.h"
#include "vector/signal/iir_pair_ops.h"

namespace vp::VP_NS {
namespace {

using namespace pairops;

inline bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

inline const double* tapAt(const ExpandedComplexTap* taps, int64_t k) { return taps[k].w; }

// ---- ComplexF64 numerator pass --------------------------------------------------

// One pass of a group of G records over the block: record top - i meets
// window element src[n + i] for output n. The first group writes
// dst, later ones add to what dst holds (D):
//   first group, both outputs of a pair: ((Q0 + Q1) + Q2) + ...
//   later, 1 record: D + Q0; 2 records: D + (Q0 + Q1);
//   later, 3 or more: first output ((Q0 + Q1) + D) + Q2 + ...,
//                     second output ((Q0 + D) + Q1) + Q2 + ...
//   the last output of an odd length: S = +0 (first group) or D, then
//   S = S + Qi in turn.
template <int G, bool kFirst>
void numeratorGroupPass(const ComplexF64* src, ComplexF64* dst, int64_t len,
                        const ExpandedComplexTap* top) {
  auto tap = [top](int i) { return (top - i)->w; };
  const int64_t pairs = len & ~int64_t{1};
  for (int64_t n = 0; n < pairs; n += 2) {
    __m128d e[G + 1];
    for (int i = 0; i <= G; ++i) e[i] = load(src + n + i);
    __m128d q0[G], q1[G];
    for (int i = 0; i < G; ++i) {
      q0[i] = cmul(e[i], tap(i));
      q1[i] = cmul(e[i + 1], tap(i));
    }
    __m128d s0, s1;
    int i0;
    if constexpr (kFirst) {
      s0 = q0[0];
      s1 = q1[0];
      i0 = 1;
    } else if constexpr (G == 1) {
      s0 = _mm_add_pd(load(dst + n), q0[0]);
      s1 = _mm_add_pd(load(dst + n + 1), q1[0]);
      i0 = 1;
    } else if constexpr (G == 2) {
      s0 = _mm_add_pd(load(dst + n), _mm_add_pd(q0[0], q0[1]));
      s1 = _mm_add_pd(load(dst + n + 1), _mm_add_pd(q1[0], q1[1]));
      i0 = 2;
    } else {
      s0 = _mm_add_pd(_mm_add_pd(q0[0], q0[1]), load(dst + n));
      s1 = _mm_add_pd(_mm_add_pd(q1[0], load(dst + n + 1)), q1[1]);
      i0 = 2;
    }
    for (int i = i0; i < G; ++i) {
      s0 = _mm_add_pd(s0, q0[i]);
      s1 = _mm_add_pd(s1, q1[i]);
    }
    store(dst + n, s0);
    store(dst + n + 1, s1);
  }
  if (len & 1) {
    const int64_t n = len - 1;
    __m128d s = kFirst ? _mm_setzero_pd() : load(dst + n);
    for (int i = 0; i < G; ++i) s = _mm_add_pd(s, cmul(load(src + n + i), tap(i)));
    store(dst + n, s);
  }
}

template <bool kFirst>
void numeratorPass(int g, const ComplexF64* src, ComplexF64* dst, int64_t len,
                   const ExpandedComplexTap* top) {
  switch (g) {
    case 1: numeratorGroupPass<1, kFirst>(src, dst, len, top); break;
    case 2: numeratorGroupPass<2, kFirst>(src, dst, len, top); break;
    case 3: numeratorGroupPass<3, kFirst>(src, dst, len, top); break;
    case 4: numeratorGroupPass<4, kFirst>(src, dst, len, top); break;
    case 5: numeratorGroupPass<5, kFirst>(src, dst, len, top); break;
    case 6: numeratorGroupPass<6, kFirst>(src, dst, len, top); break;
    case 7: numeratorGroupPass<7, kFirst>(src, dst, len, top); break;
    default: numeratorGroupPass<8, kFirst>(src, dst, len, top); break;
  }
}

// ---- recursive passes -------------------------------------------------------------

// The history array h: h[order + m] is y[m], m from -order to len - 1.
// Sinks convert and store the outputs of the converting passes; the
// ComplexF64 pass has none.
struct NoSink {
  void one(int64_t, __m128d) const {}
  void two(int64_t, __m128d, __m128d) const {}
};

struct TapSet {
  const double* base;
  const double* a(int32_t k) const { return base + 16 * (k - 1); }      // feedback a_k
  const double* b(int32_t k) const { return base + 16 * (k - 1) + 4; }  // look-ahead b_k
};

// kStoreAll: every output goes to h (the ComplexF64 pass). Otherwise the
// order-1 and order-2 codes store only the last turn's outputs the next
// block needs, and the single output of an odd length.
template <bool kStoreAll, class Sink>
void recursionOrder1(const ComplexF64* t, ComplexF64* h, int64_t len, TapSet taps,
                     const Sink& sink) {
  const int64_t P = len / 2;
  const double* a1 = taps.a(1);
  __m128d p1 = load(h);
  if (P > 0) {
    const double* b1 = taps.b(1);
    for (int64_t n = 0; n < 2 * P; n += 2) {
      const __m128d t0 = load(t + n), t1 = load(t + n + 1);
      const __m128d y0 = _mm_add_pd(cmul(p1, a1), t0);
      const __m128d y1 = _mm_add_pd(_mm_add_pd(cmul(p1, b1), t1), cmul(t0, a1));
      if constexpr (kStoreAll) {
        store(h + 1 + n, y0);
        store(h + 2 + n, y1);
      }
      sink.two(n, y0, y1);
      p1 = y1;
    }
    if constexpr (!kStoreAll) store(h + 2 * P, p1);
  }
  if (len & 1) {
    const int64_t n = len - 1;
    const __m128d y = _mm_add_pd(cmul(p1, a1), load(t + n));
    store(h + 1 + n, y);
    sink.one(n, y);
  }
}

template <bool kStoreAll, class Sink>
void recursionOrder2(const ComplexF64* t, ComplexF64* h, int64_t len, TapSet taps,
                     bool alignedSums, const Sink& sink) {
  const int64_t P = len / 2;
  const double *a1 = taps.a(1), *a2 = taps.a(2);
  __m128d p2 = load(h), p1 = load(h + 1);
  if (P > 0) {
    const double *b1 = taps.b(1), *b2 = taps.b(2);
    for (int64_t n = 0; n < 2 * P; n += 2) {
      const __m128d t0 = load(t + n), t1 = load(t + n + 1);
      const __m128d y0 = _mm_add_pd(_mm_add_pd(cmul(p2, a2), cmul(p1, a1)), t0);
      __m128d y1;
      if (alignedSums)
        y1 = _mm_add_pd(_mm_add_pd(_mm_add_pd(cmul(p1, b1), cmul(t0, a1)), cmul(p2, b2)), t1);
      else
        y1 = _mm_add_pd(_mm_add_pd(_mm_add_pd(cmul(p1, b1), cmul(p2, b2)), t1), cmul(t0, a1));
      if constexpr (kStoreAll) {
        store(h + 2 + n, y0);
        store(h + 3 + n, y1);
      }
      sink.two(n, y0, y1);
      p2 = y0;
      p1 = y1;
    }
    if constexpr (!kStoreAll) {
      store(h + 2 * P, p2);
      store(h + 2 * P + 1, p1);
    }
  }
  if (len & 1) {
    const int64_t n = len - 1;
    const __m128d y = _mm_add_pd(_mm_add_pd(cmul(p1, a1), cmul(p2, a2)), load(t + n));
    store(h + 2 + n, y);
    sink.one(n, y);
  }
}

// Order 4: the two newest outputs travel in registers, the two older ones
// are read back from h; every output is stored.
template <class Sink>
void recursionOrder4(const ComplexF64* t, ComplexF64* h, int64_t len, TapSet taps,
                     const Sink& sink) {
  const int64_t P = len / 2;
  const double *a1 = taps.a(1), *a2 = taps.a(2), *a3 = taps.a(3), *a4 = taps.a(4);
  __m128d p2 = load(h + 2), p1 = load(h + 3);
  if (P > 0) {
    const double *b1 = taps.b(1), *b2 = taps.b(2), *b3 = taps.b(3), *b4 = taps.b(4);
    for (int64_t n = 0; n < 2 * P; n += 2) {
      const __m128d t0 = load(t + n), t1 = load(t + n + 1);
      const __m128d p4 = load(h + n), p3 = load(h + n + 1);
      const __m128d y0 = _mm_add_pd(
          _mm_add_pd(_mm_add_pd(_mm_add_pd(cmul(p4, a4), t0), cmul(p3, a3)), cmul(p2, a2)),
          cmul(p1, a1));
      const __m128d y1 = _mm_add_pd(
          _mm_add_pd(
              _mm_add_pd(_mm_add_pd(_mm_add_pd(cmul(p4, b4), t1), cmul(p3, b3)), cmul(p2, b2)),
              cmul(t0, a1)),
          cmul(p1, b1));
      store(h + 4 + n, y0);
      store(h + 5 + n, y1);
      sink.two(n, y0, y1);
      p2 = y0;
      p1 = y1;
    }
  }
  if (len & 1) {
    const int64_t n = len - 1;
    const __m128d p4 = load(h + n), p3 = load(h + n + 1);
    const __m128d y = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_add_pd(cmul(p4, a4), cmul(p3, a3)), load(t + n)), cmul(p2, a2)),
        cmul(p1, a1));
    store(h + 4 + n, y);
    sink.one(n, y);
  }
}

// Any order: S and U from +0 take the lags in pairs from the oldest,
//   S = S + (a_L y[n-L] + a_(L-1) y[n-L+1]), U = (U + b_(L-1) y[n-L+1]) + b_L y[n-L],
// lag 1 alone for an odd order; y[n] = S + t[n], y[n+1] = (U + t[n+1]) + a1 t[n].
// The single step adds one lag at a time from +0, then t[n].
template <class Sink>
void recursionGeneral(const ComplexF64* t, ComplexF64* h, int64_t len, TapSet taps, int32_t N,
                      const Sink& sink) {
  const int64_t P = len / 2;
  const double* a1 = taps.a(1);
  for (int64_t n = 0; n < 2 * P; n += 2) {
    const ComplexF64* y = h + N + n;  // y[-L] = y[n-L]
    __m128d S = _mm_setzero_pd(), U = _mm_setzero_pd();
    int32_t L = N;
    for (; L >= 2; L -= 2) {
      const __m128d yL = load(y - L), yL1 = load(y - L + 1);
      S = _mm_add_pd(S, _mm_add_pd(cmul(yL, taps.a(L)), cmul(yL1, taps.a(L - 1))));
      U = _mm_add_pd(_mm_add_pd(U, cmul(yL1, taps.b(L - 1))), cmul(yL, taps.b(L)));
    }
    if (L == 1) {
      const __m128d y1 = load(y - 1);
      S = _mm_add_pd(S, cmul(y1, a1));
      U = _mm_add_pd(U, cmul(y1, taps.b(1)));
    }
    const __m128d t0 = load(t + n), t1 = load(t + n + 1);
    const __m128d y0 = _mm_add_pd(S, t0);
    const __m128d y1 = _mm_add_pd(_mm_add_pd(U, t1), cmul(t0, a1));
    store(h + N + n, y0);
    store(h + N + n + 1, y1);
    sink.two(n, y0, y1);
  }
  if (len & 1) {
    const int64_t n = len - 1;
    const ComplexF64* y = h + N + n;
    __m128d S = _mm_setzero_pd();
    for (int32_t L = N; L >= 1; --L) S = _mm_add_pd(S, cmul(load(y - L), taps.a(L)));
    const __m128d y0 = _mm_add_pd(S, load(t + n));
    store(h + N + n, y0);
    sink.one(n, y0);
  }
}

// Converting passes: every order by its own code with the aligned sums, and
// the outputs converted beside the history.
template <class Sink>
void convertingRecursion(const ComplexF64* t, ComplexF64* h, int64_t len,
                         const FeedbackTapBlock* blocks, int32_t N, const Sink& sink) {
  if (len <= 0) return;  // an empty block reads nothing, not even the history
  const TapSet taps{blocks->feedback.w};
  switch (N) {
    case 1: recursionOrder1<false>(t, h, len, taps, sink); break;
    case 2: recursionOrder2<false>(t, h, len, taps, true, sink); break;
    case 4: recursionOrder4(t, h, len, taps, sink); break;
    default: recursionGeneral(t, h, len, taps, N, sink); break;
  }
}

// Output conversions, y[n] of a turn first.
struct I32Sink {
  ComplexI32* dst;
  __m128d f, lo = splat(-2147483648.0), hi = splat(2147483647.0);
  __m128i convert(__m128d y) const { return _mm_cvtpd_epi32(clamp(_mm_mul_pd(y, f), lo, hi)); }
  void one(int64_t n, __m128d y) const { store8(dst + n, convert(y)); }
  void two(int64_t n, __m128d y0, __m128d y1) const {
    store8(dst + n, convert(y0));
    store8(dst + n + 1, convert(y1));
  }
};
struct I16Sink {
  ComplexI16* dst;
  __m128d f, lo = splat(-32768.0), hi = splat(32767.0);
  __m128i convert(__m128d y) const { return _mm_cvtpd_epi32(clamp(_mm_mul_pd(y, f), lo, hi)); }
  void one(int64_t n, __m128d y) const {
    const __m128i r = convert(y);
    store4(dst + n, _mm_packs_epi32(r, r));
  }
  void two(int64_t n, __m128d y0, __m128d y1) const {
    const __m128i r = _mm_unpacklo_epi64(convert(y0), convert(y1));
    store8(dst + n, _mm_packs_epi32(r, r));
  }
};
struct F32Sink {
  ComplexF32* dst;
  void one(int64_t n, __m128d y) const { store8(dst + n, _mm_castps_si128(_mm_cvtpd_ps(y))); }
  void two(int64_t n, __m128d y0, __m128d y1) const {
    one(n, y0);
    one(n + 1, y1);
  }
};

// ---- converting numerator passes --------------------------------------------------

// t for the last output n of a window x (x[m] = w[m + N]): +0, then one
// product at a time from the oldest sample.
template <class In>
inline __m128d singleOutput(const In* w, int64_t n, const ExpandedComplexTap* taps, int32_t N) {
  __m128d s = _mm_setzero_pd();
  for (int32_t k = N; k >= 0; --k) s = _mm_add_pd(s, cmul(widenTwo(w + n + N - k), tapAt(taps, k)));
  return s;
}

// Orders 2..7 over the converted window in dst, unrolled: both sums of a pair
// start with their first product, ((P_N + P_(N-1)) + ...) + P_0.
template <int N>
void convertedPairsUnrolled(ComplexF64* d, int64_t pairs, const ExpandedComplexTap* taps) {
  for (int64_t n = 0; n < pairs; n += 2) {
    __m128d e[N + 2];
    for (int i = 0; i < N + 2; ++i) e[i] = load(d + n + i);
    __m128d s0 = cmul(e[0], tapAt(taps, N)), s1 = cmul(e[1], tapAt(taps, N));
    for (int i = 1; i <= N; ++i) {
      s0 = _mm_add_pd(s0, cmul(e[i], tapAt(taps, N - i)));
      s1 = _mm_add_pd(s1, cmul(e[i + 1], tapAt(taps, N - i)));
    }
    store(d + n, s0);
    store(d + n + 1, s1);
  }
}

// Orders 8 and up: both sums from +0, one record at a time from P_N.
inline void convertedPairsGeneral(ComplexF64* d, int64_t pairs, const ExpandedComplexTap* taps,
                                  int32_t N) {
  for (int64_t n = 0; n < pairs; n += 2) {
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd();
    const ComplexF64* e = d + n;
    for (int32_t k = N; k >= 0; --k) {
      const double* w = tapAt(taps, k);
      s0 = _mm_add_pd(s0, cmul(load(e + N - k), w));
      s1 = _mm_add_pd(s1, cmul(load(e + N - k + 1), w));
    }
    store(d + n, s0);
    store(d + n + 1, s1);
  }
}

template <class In>
void convertingNumerator(const In* src, ComplexF64* dst, int64_t len,
                         const ExpandedComplexTap* taps, int32_t N) {
  if (len < 2) {
    if (len == 1) store(dst, singleOutput(src, 0, taps, N));
    return;
  }
  const int64_t pairs = len & ~int64_t{1};
  if (N == 0) {
    const double* c0 = tapAt(taps, 0);
    for (int64_t n = 0; n < pairs; n += 2) {
      store(dst + n, cmul(widenTwo(src + n), c0));
      store(dst + n + 1, cmul(widenTwo(src + n + 1), c0));
    }
  } else if (N == 1) {
    const double *c0 = tapAt(taps, 0), *c1 = tapAt(taps, 1);
    for (int64_t n = 0; n < pairs; n += 2) {
      const __m128d x0 = widenTwo(src + n), x1 = widenTwo(src + n + 1), x2 = widenTwo(src + n + 2);
      store(dst + n, _mm_add_pd(cmul(x0, c1), cmul(x1, c0)));
      store(dst + n + 1, _mm_add_pd(cmul(x1, c1), cmul(x2, c0)));
    }
  } else {
    // Convert the whole window into dst, then filter it in place: a pair
    // reads dst[n..n+N+1] before it writes dst[n] and dst[n+1].
    const int64_t total = len + N;
    for (int64_t j = 0; j < total; ++j) store(dst + j, widenTwo(src + j));
    switch (N) {
      case 2: convertedPairsUnrolled<2>(dst, pairs, taps); break;
      case 3: convertedPairsUnrolled<3>(dst, pairs, taps); break;
      case 4: convertedPairsUnrolled<4>(dst, pairs, taps); break;
      case 5: convertedPairsUnrolled<5>(dst, pairs, taps); break;
      case 6: convertedPairsUnrolled<6>(dst, pairs, taps); break;
      case 7: convertedPairsUnrolled<7>(dst, pairs, taps); break;
      default: convertedPairsGeneral(dst, pairs, taps, N); break;
    }
    if (len & 1) store(dst + len - 1, singleOutput(static_cast<const ComplexF64*>(dst), len - 1, taps, N));
    return;
  }
  if (len & 1) store(dst + len - 1, singleOutput(src, len - 1, taps, N));
}

}  // namespace

// ---- kernels --------------------------------------------------------------------

void vpIirNumeratorComplexF64Kernel(const ComplexF64* src, ComplexF64* dst, int64_t len,
                                    const ExpandedComplexTap* taps, int32_t order) {
  const int64_t G = aligned16(dst) ? 8 : 4;
  const int64_t M = int64_t{order} + 1;
  for (int64_t j = 0; j * G < M; ++j) {
    const int g = static_cast<int>(M - j * G < G ? M - j * G : G);
    const ExpandedComplexTap* top = taps + (order - j * G);
    if (j == 0) numeratorPass<true>(g, src, dst, len, top);
    else numeratorPass<false>(g, src + j * G, dst, len, top);
  }
}

// Orders 1 and 2 have their own code at either alignment (order 2 with the
// second output's sums of the alignment), order 4 on a 16-byte aligned dst;
// everything else the general code.
void vpIirRecursionComplexF64Kernel(const ComplexF64* src, ComplexF64* dst, int64_t len,
                                    const FeedbackTapBlock* taps, int32_t order) {
  if (len <= 0) return;  // an empty block reads nothing, not even the history
  const TapSet t{taps->feedback.w};
  const bool aligned = aligned16(dst);
  const NoSink none;
  if (order == 1) recursionOrder1<true>(src, dst, len, t, none);
  else if (order == 2) recursionOrder2<true>(src, dst, len, t, aligned, none);
  else if (order == 4 && aligned) recursionOrder4(src, dst, len, t, none);
  else recursionGeneral(src, dst, len, t, order, none);
}

void vpIirNumeratorComplexI32Kernel(const ComplexI32* src, ComplexF64* dst, int64_t len,
                                    const ExpandedComplexTap* taps, int32_t order) {
  convertingNumerator(src, dst, len, taps, order);
}
void vpIirNumeratorComplexI16Kernel(const ComplexI16* src, ComplexF64* dst, int64_t len,
                                    const ExpandedComplexTap* taps, int32_t order) {
  convertingNumerator(src, dst, len, taps, order);
}
void vpIirNumeratorComplexF32Kernel(const ComplexF32* src, ComplexF64* dst, int32_t len,
                                    const ExpandedComplexTap* taps, int32_t order) {
  convertingNumerator(src, dst, len, taps, order);
}

void vpIirRecursionComplexI32ScaledKernel(const ComplexF64* src, ComplexF64* hist, int64_t len,
                                          const FeedbackTapBlock* taps, int32_t order,
                                          ComplexI32* dst, int32_t scale) {
  convertingRecursion(src, hist, len, taps, order, I32Sink{dst + order, splat(scaleFactor(scale))});
}
void vpIirRecursionComplexI16ScaledKernel(const ComplexF64* src, ComplexF64* hist, int64_t len,
                                          const FeedbackTapBlock* taps, int32_t order,
                                          ComplexI16* dst, int32_t scale) {
  convertingRecursion(src, hist, len, taps, order, I16Sink{dst + order, splat(scaleFactor(scale))});
}
void vpIirRecursionComplexF32Kernel(const ComplexF64* src, ComplexF64* hist, int32_t len,
                                    const FeedbackTapBlock* taps, int32_t order,
                                    ComplexF32* dst) {
  convertingRecursion(src, hist, len, taps, order, F32Sink{dst + order});
}

}  // namespace vp::VP_NS
