#pragma once
// Block kernels of the IIR run. Included by level sources only, so every
// level gets its own copy inside namespace vp::VP_NS. The section and
// direct-form kernels perform the same additions at every level (their sum
// orders and their dependence on the input address are fixed); only the
// low-order block differs between levels.
#include <cstdint>

#include "vector/frame/level.h"
#include "vector/signal/iir_state.h"

#if VP_LEVEL >= 2
#include <immintrin.h>
#endif

namespace vp::VP_NS::iirk {

inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }

inline uintptr_t addressClass(const void* p) { return reinterpret_cast<uintptr_t>(p) & 15; }

// w[i] = b2 x[i] + b1 x[i+1] + b0 x[i+2]; grouping A on the 16-byte aligned
// eight-wide part, grouping B everywhere else.
inline void sectionFeedForward(const double* x, double* w, int64_t m, const double* c) {
  const double b0 = c[0], b1 = c[2], b2 = c[4];
  int64_t i = 0;
  if (addressClass(x) == 0) {
    const int64_t wide = m & ~int64_t{7};
    for (; i < wide; ++i) w[i] = b2 * x[i] + (b0 * x[i + 2] + b1 * x[i + 1]);
  }
  for (; i < m; ++i) w[i] = (b2 * x[i] + b1 * x[i + 1]) + b0 * x[i + 2];
}

// The recursion's arithmetic, on one section's values (V = double) or on two
// sections' values in the lanes of one register: y[j+2] = w[j] + c1 y[j+1]
// + c2 y[j], four outputs per step from the section's look-ahead entries
// L0..L11 (fourOutputs), or one (oneOutput). Written once, so the two forms
// take the very same operations in the same order.
template <class V>
inline void fourOutputs(const V* L, V w0, V w1, V w2, V w3, V y0, V y1, V (&o)[4]) {
  const V zero{};
  o[0] = (L[0] * y1 + L[4] * y0) + (zero + L[8] * w0);
  o[1] = (L[1] * y1 + L[5] * y0) + (w1 + L[9] * w0);
  o[2] = (L[6] * y0 + L[2] * y1) + ((L[0] * w1 + L[10] * w0) + (L[8] * w2 + zero));
  o[3] = (L[7] * y0 + L[3] * y1) + ((L[1] * w1 + L[11] * w0) + (L[9] * w2 + w3));
}
template <class V>
inline V oneOutput(const V* L, V w, V y0, V y1) {
  return (w + L[4] * y0) + L[0] * y1;
}

// The recursion of one section over a block. y0 and y1 come in as y[0] and
// y[1] and go out as the last two outputs, y[m] and y[m+1]: kept in
// registers, so the recursion never waits on reading back a value it has
// just stored.
struct SectionRecursion {
  const double* w;
  double* y;
  const double* L;
  double y0, y1;

  void four(int64_t k) {
    double o[4];
    fourOutputs(L, w[k], w[k + 1], w[k + 2], w[k + 3], y0, y1, o);
    for (int i = 0; i < 4; ++i) y[k + 2 + i] = o[i];
    y0 = o[2];
    y1 = o[3];
  }
  void one(int64_t j) {
    const double v = oneOutput(L, w[j], y0, y1);
    y[j + 2] = v;
    y0 = y1;
    y1 = v;
  }
};

// Two sections' recursions in the two lanes of one register: lane f takes
// the steps r[f].four and r[f].one take alone, so each output is bit for
// bit the same with half the arithmetic instructions.
inline void sectionFeedbackTwo(SectionRecursion (&r)[2], int64_t m) {
  using D2 = double __attribute__((vector_size(16)));
  const double* const wa = r[0].w;
  const double* const wb = r[1].w;
  double* const ya = r[0].y;
  double* const yb = r[1].y;
  D2 L[12];
  for (int i = 0; i < 12; ++i) L[i] = D2{r[0].L[i], r[1].L[i]};
  D2 y0 = {r[0].y0, r[1].y0}, y1 = {r[0].y1, r[1].y1};
  const int64_t steps = m & ~int64_t{3};
  int64_t k = 0;
  for (; k < steps; k += 4) {
    D2 o[4];
    fourOutputs<D2>(L, D2{wa[k], wb[k]}, D2{wa[k + 1], wb[k + 1]}, D2{wa[k + 2], wb[k + 2]},
                    D2{wa[k + 3], wb[k + 3]}, y0, y1, o);
    for (int i = 0; i < 4; ++i) ya[k + 2 + i] = o[i][0], yb[k + 2 + i] = o[i][1];
    y0 = o[2];
    y1 = o[3];
  }
  for (int64_t j = k; j < m; ++j) {
    const D2 v = oneOutput<D2>(L, D2{wa[j], wb[j]}, y0, y1);
    ya[j + 2] = v[0], yb[j + 2] = v[1];
    y0 = y1;
    y1 = v;
  }
  r[0].y0 = y0[0], r[1].y0 = y0[1];
  r[0].y1 = y1[0], r[1].y1 = y1[1];
}

// F sections' recursions over blocks of m + 2 outputs, step by step side by
// side: each takes the very steps it takes alone, and each waits only on
// its own, so their latencies overlap.
template <int F>
inline void sectionFeedback(SectionRecursion (&r)[F], int64_t m) {
  if constexpr (F == 2) {
    sectionFeedbackTwo(r, m);
    return;
  }
  const int64_t steps = m & ~int64_t{3};
  int64_t k = 0;
  for (; k < steps; k += 4)
    for (int f = 0; f < F; ++f) r[f].four(k);
  for (int64_t j = k; j < m; ++j)
    for (int f = 0; f < F; ++f) r[f].one(j);
}

// Feed-forward sums of a Direct state: w[i] = sum_k B[N-k] x[i+k].
inline void directFeedForward(const double* x, double* w, int64_t count, const double* pairs,
                              int32_t N) {
  auto B = [pairs](int32_t j) { return pairs[2 * j]; };
  if (N == 1) {
    const double t0 = B(1), t1 = B(0);
    for (int64_t i = 0; i < count; ++i) w[i] = t0 * x[i] + t1 * x[i + 1];
    return;
  }
  if (N == 2) {
    const double t0 = B(2), t1 = B(1), t2 = B(0);
    int64_t i = 0;
    if (addressClass(x) == 0) {
      const int64_t wide = count & ~int64_t{7};
      for (; i < wide; ++i) w[i] = t0 * x[i] + (t1 * x[i + 1] + t2 * x[i + 2]);
    }
    for (; i < count; ++i) w[i] = (t0 * x[i] + t1 * x[i + 1]) + t2 * x[i + 2];
    return;
  }
  if (N == 3) {
    const double t0 = B(3), t1 = B(2), t2 = B(1), t3 = B(0);
    for (int64_t i = 0; i < count; ++i)
      w[i] = (t0 * x[i] + t1 * x[i + 1]) + (t2 * x[i + 2] + t3 * x[i + 3]);
    return;
  }
  const int32_t chunks = (N + 1) / 4, rest = (N + 1) % 4;
  const bool offsetPairs = addressClass(x) == 8;
  const int64_t grouped = count & ~int64_t{3};
  int64_t i = 0;
  for (; i < grouped; i += 4) {
    for (int64_t o = 0; o < 4; ++o) {
      const double* xi = x + i + o;
      double s = 0.0;
      for (int32_t c = 0; c < chunks; ++c) {
        const int32_t k = 4 * c;
        const double P = B(N - k) * xi[k], Q = B(N - k - 1) * xi[k + 1];
        const double R = B(N - k - 2) * xi[k + 2], S = B(N - k - 3) * xi[k + 3];
        if (o >= 2)
          s = s + ((P + Q) + (R + S));
        else if (offsetPairs)
          s = (s + (P + Q)) + (R + S);
        else
          s = ((s + P) + Q) + (R + S);
      }
      const int32_t k = 4 * chunks;
      if (rest == 1) {
        s = s + B(N - k) * xi[k];
      } else if (rest == 2) {
        s = s + (B(N - k) * xi[k] + B(N - k - 1) * xi[k + 1]);
      } else if (rest == 3) {
        s = s + ((B(N - k) * xi[k] + B(N - k - 1) * xi[k + 1]) + B(N - k - 2) * xi[k + 2]);
      }
      w[i + o] = s;
    }
  }
  for (; i < count; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k <= N; ++k) s = s + B(N - k) * x[i + k];
    w[i] = s;
  }
}

// Recursion of a Direct state from its look-ahead matrix: y[N+j] = s[j] +
// sum c_j y[N+j-i]. Row j (1..N) of the matrix starts at L + 4(j-1).
inline void directFeedback(const double* s, double* y, int64_t count, const double* L,
                           int32_t N) {
  auto D = [L](int k, int32_t j) { return L[4 * (j - 1) + k]; };
  const double h1 = L[4 * N + 1], h2 = L[4 * N + 2], h3 = L[4 * N + 3];
  const int64_t steps = count / 4;
  for (int64_t q = 0; q < steps; ++q) {
    double* yn = y + N + 4 * q;  // yn[-j] = y[n-j]
    const double s0 = s[4 * q], s1 = s[4 * q + 1], s2 = s[4 * q + 2], s3 = s[4 * q + 3];
    double H[4];
    for (int k = 0; k < 4; ++k) {
      auto p = [&](int32_t j) { return D(k, j) * yn[-j]; };
      double h;
      switch (N) {
        case 1: h = p(1); break;
        case 2: h = p(1) + p(2); break;
        case 3: h = p(2) + (p(1) + p(3)); break;
        case 4: h = (p(4) + p(3)) + (p(2) + p(1)); break;
        default: {
          h = 0.0;
          int32_t j = N;  // oldest term first
          while (j > 4) {
            h = (h + (p(j) + p(j - 1))) + (p(j - 2) + p(j - 3));
            j -= 4;
          }
          // j terms left: j, j-1, ..., 1 as a, b, c, d.
          if (j == 1) h = h + p(1);
          else if (j == 2) h = h + (p(2) + p(1));
          else if (j == 3) h = h + ((p(1) + p(2)) + p(3));
          else h = (h + ((p(2) + p(3)) + p(4))) + p(1);
          break;
        }
      }
      H[k] = h;
    }
    const double F0 = 0.0 + s0;
    const double F1 = s1 + s0 * h1;
    const double F2 = (s1 * h1 + s0 * h2) + (s2 + 0.0);
    const double F3 = (s1 * h2 + s0 * h3) + (s2 * h1 + s3);
    yn[0] = H[0] + F0;
    yn[1] = H[1] + F1;
    yn[2] = H[2] + F2;
    yn[3] = H[3] + F3;
  }
  for (int64_t i = 4 * steps; i < count; ++i) {
    double* yn = y + N + i;
    const double si = s[i];
    auto c = [&](int32_t j) { return D(0, j); };
    double v;
    switch (N) {
      case 1: v = yn[-1] * c(1) + si; break;
      case 2: v = (yn[-1] * c(1) + si) + yn[-2] * c(2); break;
      case 3: v = (yn[-1] * c(1) + yn[-2] * c(2)) + (si + yn[-3] * c(3)); break;
      case 4:
        v = (yn[-1] * c(1) + yn[-2] * c(2)) + ((yn[-3] * c(3) + yn[-4] * c(4)) + si);
        break;
      default:
        v = 0.0;
        for (int32_t j = N; j >= 1; --j) v = v + yn[-j] * c(j);
        v = v + si;
        break;
    }
    yn[0] = v;
  }
}

}  // namespace vp::VP_NS::iirk

#if VP_LEVEL >= 2
namespace vp::VP_NS::iirk {

// Direct form of orders 2..8 from the block table: four outputs per step,
// one per lane, each lane summing its 2N+4 row products in row order (fused
// at levels 3 and 4); the last m mod 4 outputs by the plain recursion.
template <int N, bool kFused>
void lowOrderBlockN(const double* x, double* y, int32_t m, const IirState* st) {
  const double* T = st->lookahead;
  const double* t = st->taps;
  __m256d rowX[N + 4], rowY[N];
  for (int r = 0; r < N + 4; ++r) rowX[r] = _mm256_loadu_pd(T + 8 * r);
  for (int p = 0; p < N; ++p) rowY[p] = _mm256_loadu_pd(T + 8 * (N + 8 + p));
  auto madd = [](__m256d a, __m256d b, __m256d acc) {
    if constexpr (kFused) return _mm256_fmadd_pd(a, b, acc);
    else return _mm256_add_pd(acc, _mm256_mul_pd(a, b));
  };
  const int32_t q = m & ~3;
  for (int32_t k = 0; k < q; k += 4) {
    __m256d acc = _mm256_mul_pd(rowX[0], _mm256_set1_pd(x[k]));
    for (int r = 1; r < N + 4; ++r) acc = madd(rowX[r], _mm256_set1_pd(x[k + r]), acc);
    for (int p = 0; p < N; ++p) acc = madd(rowY[p], _mm256_set1_pd(y[k - N + p]), acc);
    _mm256_storeu_pd(y + k, acc);
  }
  for (int32_t k = q; k < m; ++k) {
    double s = t[N] * x[k];
    for (int j = 1; j <= N; ++j) {
      if constexpr (kFused) s = fused(t[N - j], x[k + j], s);
      else s = s + t[N - j] * x[k + j];
    }
    for (int i = 1; i <= N; ++i) {
      if constexpr (kFused) s = fused(-t[N + i], y[k - i], s);
      else s = s - t[N + i] * y[k - i];
    }
    y[k] = s;
  }
}

template <bool kFused>
void lowOrderBlock(const double* x, double* y, int32_t m, const IirState* st) {
  switch (st->delayLength) {
    case 2: lowOrderBlockN<2, kFused>(x, y, m, st); break;
    case 3: lowOrderBlockN<3, kFused>(x, y, m, st); break;
    case 4: lowOrderBlockN<4, kFused>(x, y, m, st); break;
    case 5: lowOrderBlockN<5, kFused>(x, y, m, st); break;
    case 6: lowOrderBlockN<6, kFused>(x, y, m, st); break;
    case 7: lowOrderBlockN<7, kFused>(x, y, m, st); break;
    case 8: lowOrderBlockN<8, kFused>(x, y, m, st); break;
    default: break;
  }
}

}  // namespace vp::VP_NS::iirk
#else
namespace vp::VP_NS::iirk {
// Levels 0 and 1 have no block table, so the run never gets here.
template <bool kFused>
void lowOrderBlock(const double*, double*, int32_t, const IirState*) {}
}  // namespace vp::VP_NS::iirk
#endif
