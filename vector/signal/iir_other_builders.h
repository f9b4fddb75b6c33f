#pragma once
// Builders of the records and states that the kernels of iir_other_types.h
// read. Nothing in the plug-in builds them; the tests and benchmarks do,
// through these helpers. They compute in plain double, normalising the way
// the Direct initialisation does: 1/a0 once, then products.
//
// Every builder writes into areas the caller provides, so that a test can put
// each area between guard pages; the *Doubles / *Floats / *Bytes helpers give
// their sizes. Areas read with aligned loads must be 16-byte aligned.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vector/signal/iir_other_types.h"
#include "vector/signal/iir_state.h"

namespace vp::iirbuild {

using Cplx = std::complex<double>;

// ---- real block kernels ---------------------------------------------------------

inline size_t numeratorPairsDoubles(int32_t order) { return 2 * static_cast<size_t>(order) + 2; }
inline size_t recursionTableDoubles(int32_t order) { return 4 * static_cast<size_t>(order) + 12; }

// taps: b0..bN, a0..aN. out: the N + 1 pairs (g*b_k, g*b_k), g = 1/a0.
inline void numeratorPairs(const double* taps, int32_t N, double* out) {
  const double g = 1.0 / taps[N + 1];
  for (int32_t k = 0; k <= N; ++k) out[2 * k] = out[2 * k + 1] = g * taps[k];
}

// taps: b0..bN, a0..aN (N >= 1). out: the four-step look-ahead matrix of the
// normalised feedback taps c_j = -(g*a_j): rows j = 1..N hold G_0..G_3 of
// y[n-j], each product and sum rounded as written, left to right, a term
// c_(j+i) beyond N not added; then the rows (1, h1, h2, h3), (0, 1, h1, h2),
// (0, 0, 1, h1).
inline void recursionTable(const double* taps, int32_t N, double* out) {
  const double g = 1.0 / taps[N + 1];
  auto c = [&](int32_t j) { return -(g * taps[N + 1 + j]); };
  const double c1 = c(1), c2 = N >= 2 ? c(2) : 0.0, c3 = N >= 3 ? c(3) : 0.0;
  auto row = [out](int32_t j) { return out + 4 * static_cast<size_t>(j - 1); };
  for (int32_t j = 1; j <= N; ++j) {
    double* r = row(j);
    r[0] = c(j);
    r[1] = c(j) * c1;
    if (j + 1 <= N) r[1] = r[1] + c(j + 1);
    r[2] = c1 * r[1] + c2 * r[0];
    if (j + 2 <= N) r[2] = r[2] + c(j + 2);
    r[3] = (c1 * r[2] + c2 * r[1]) + c3 * r[0];
    if (j + 3 <= N) r[3] = r[3] + c(j + 3);
  }
  const double h1 = row(1)[0], h2 = row(1)[1], h3 = row(1)[2];
  const double rows[12] = {1.0, h1, h2, h3, 0.0, 1.0, h1, h2, 0.0, 0.0, 1.0, h1};
  std::memcpy(row(N + 1), rows, sizeof rows);
}

// ---- complex block kernels ------------------------------------------------------

inline ExpandedComplexTap expand(Cplx c) { return {{c.real(), c.imag(), c.imag(), c.real()}}; }

// Complex product and sum as plain double arithmetic.
inline Cplx mul(Cplx a, Cplx b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Cplx add(Cplx a, Cplx b) { return {a.real() + b.real(), a.imag() + b.imag()}; }

// c: the N + 1 numerator coefficients c_0..c_N, already normalised.
inline void numeratorTaps(const Cplx* c, int32_t N, ExpandedComplexTap* out) {
  for (int32_t k = 0; k <= N; ++k) out[k] = expand(c[k]);
}

// a: the feedback coefficients a_1..a_N (a[0] is a_1). Block k - 1 gets a_k
// and b_k = a1 a_k + a_(k+1) (b_N = a1 a_N); its last 64 bytes are zeroed.
inline void feedbackBlocks(const Cplx* a, int32_t N, FeedbackTapBlock* out) {
  for (int32_t k = 1; k <= N; ++k) {
    FeedbackTapBlock& blk = out[k - 1];
    blk.feedback = expand(a[k - 1]);
    Cplx b = mul(a[0], a[k - 1]);
    if (k < N) b = add(b, a[k]);
    blk.lookahead = expand(b);
    std::memset(blk.unread, 0, sizeof blk.unread);
  }
}

// g = 1/a0 for a complex a0, as one reciprocal.
inline Cplx reciprocal(Cplx a0) {
  const double m = a0.real() * a0.real() + a0.imag() * a0.imag();
  return {a0.real() / m, -a0.imag() / m};
}

// ---- double-precision step states ------------------------------------------------

// Real Direct state of any order N >= 0 (the initialisation refuses N = 0),
// with the fields the steps read: taps (2N + 1 doubles), delayLine (N + 1
// doubles, zeroed, 16-byte aligned), delayLength.
inline void directStateF64(IirState* st, const double* taps, int32_t N, double* tapArea,
                           double* delayArea) {
  std::memset(st, 0, sizeof *st);
  const double g = 1.0 / taps[N + 1];
  for (int32_t k = 0; k <= N; ++k) tapArea[k] = g * taps[k];
  for (int32_t k = 1; k <= N; ++k) tapArea[N + k] = g * taps[N + 1 + k];
  std::memset(delayArea, 0, sizeof(double) * (static_cast<size_t>(N) + 1));
  st->kind = iir::kKindDirect;
  st->taps = tapArea;
  st->delayLine = delayArea;
  st->delayLength = N;
}

// Complex Direct state: stepTaps = b0, then b_k, -a_k for k = 1..N (four
// doubles each), delayLine = N + 1 complex doubles (zeroed). taps: b0..bN,
// a0..aN.
inline size_t complexDirectTapDoubles(int32_t N) { return 4 + 8 * static_cast<size_t>(N); }
inline size_t complexDirectDelayDoubles(int32_t N) { return 2 * static_cast<size_t>(N) + 2; }
inline void complexDirectStateF64(IirState* st, const Cplx* taps, int32_t N, double* tapArea,
                                  double* delayArea) {
  std::memset(st, 0, sizeof *st);
  const Cplx g = reciprocal(taps[N + 1]);
  auto put = [tapArea](size_t at, Cplx c) { std::memcpy(tapArea + at, expand(c).w, 32); };
  put(0, mul(g, taps[0]));
  for (int32_t k = 1; k <= N; ++k) {
    put(4 + 8 * static_cast<size_t>(k - 1), mul(g, taps[k]));
    put(8 + 8 * static_cast<size_t>(k - 1), -mul(g, taps[N + 1 + k]));
  }
  std::memset(delayArea, 0, sizeof(double) * complexDirectDelayDoubles(N));
  st->kind = iir::kKindDirect;
  st->stepTaps = tapArea;
  st->delayLine = delayArea;
  st->delayLength = N;
}

// Complex Cascade state: stepTaps = b0 b1 b2 -a1 -a2 per section (20
// doubles), delayLine = two complex doubles per section (zeroed). taps:
// b0 b1 b2 a0 a1 a2 per section.
inline size_t complexCascadeTapDoubles(int32_t S) { return 20 * static_cast<size_t>(S); }
inline size_t complexCascadeDelayDoubles(int32_t S) { return 4 * static_cast<size_t>(S); }
inline void complexCascadeStateF64(IirState* st, const Cplx* taps, int32_t S, double* tapArea,
                                   double* delayArea) {
  std::memset(st, 0, sizeof *st);
  for (int32_t s = 0; s < S; ++s) {
    const Cplx* c = taps + 6 * s;
    const Cplx g = reciprocal(c[3]);
    const Cplx coef[5] = {mul(g, c[0]), mul(g, c[1]), mul(g, c[2]), -mul(g, c[4]),
                          -mul(g, c[5])};
    for (int i = 0; i < 5; ++i) std::memcpy(tapArea + 20 * s + 4 * i, expand(coef[i]).w, 32);
  }
  std::memset(delayArea, 0, sizeof(double) * complexCascadeDelayDoubles(S));
  st->kind = iir::kKindCascade;
  st->stepTaps = tapArea;
  st->delayLine = delayArea;
  st->delayLength = 2 * S;
  st->sectionCount = S;
}

// ---- single-precision step states --------------------------------------------------

// Real Direct: taps b0..bN, a1..aN as floats (2N + 1), delay line d0..dN
// zeroed (N + 1 floats). taps: b0..bN, a0..aN.
inline size_t directF32TapFloats(int32_t N) { return 2 * static_cast<size_t>(N) + 1; }
inline size_t directF32DelayFloats(int32_t N) { return static_cast<size_t>(N) + 1; }
inline void directStateF32(IirStateF32* st, const double* taps, int32_t N, float* tapArea,
                           float* delayArea) {
  std::memset(st, 0, sizeof *st);
  const double g = 1.0 / taps[N + 1];
  for (int32_t k = 0; k <= N; ++k) tapArea[k] = static_cast<float>(g * taps[k]);
  for (int32_t k = 1; k <= N; ++k) tapArea[N + k] = static_cast<float>(g * taps[N + 1 + k]);
  std::memset(delayArea, 0, sizeof(float) * directF32DelayFloats(N));
  st->kind = iir::kKindDirect;
  st->taps = tapArea;
  st->delayLine = delayArea;
  st->delayLength = N;
}

// Real Cascade: S section records (b0, b1, b2, 0, -a1, -a2, 0, 0), 16-byte
// aligned, delay line of 2S floats zeroed. taps: b0 b1 b2 a0 a1 a2 per section.
inline size_t cascadeF32DelayFloats(int32_t S) { return 2 * static_cast<size_t>(S); }
inline void cascadeStateF32(IirStateF32* st, const double* taps, int32_t S,
                            IirStepSectionF32* sections, float* delayArea) {
  std::memset(st, 0, sizeof *st);
  for (int32_t s = 0; s < S; ++s) {
    const double* c = taps + 6 * s;
    const double g = 1.0 / c[3];
    const IirStepSectionF32 rec{{static_cast<float>(g * c[0]), static_cast<float>(g * c[1]),
                                 static_cast<float>(g * c[2]), 0.0f,
                                 static_cast<float>(-(g * c[4])), static_cast<float>(-(g * c[5])),
                                 0.0f, 0.0f}};
    sections[s] = rec;
  }
  std::memset(delayArea, 0, sizeof(float) * cascadeF32DelayFloats(S));
  st->kind = iir::kKindCascade;
  st->delayLine = delayArea;
  st->delayLength = 2 * S;
  st->sectionCount = S;
  st->expandedTaps = sections[0].t;
}

// Complex Direct: taps b0..bN, a1..aN as ComplexF32 (2N + 1), the expanded
// layout (iirStepDirectTapsComplexF32Bytes), delay line of N + 1 ComplexF32
// zeroed (16-byte aligned for N >= 4). taps: b0..bN, a0..aN.
inline size_t complexDirectF32TapFloats(int32_t N) { return 4 * static_cast<size_t>(N) + 2; }
inline size_t complexDirectF32DelayFloats(int32_t N) { return 2 * static_cast<size_t>(N) + 2; }
inline size_t complexDirectF32ExpandedFloats(int32_t N) {
  return iirStepDirectTapsComplexF32Bytes(N) / sizeof(float);
}
inline void complexDirectStateF32(IirStateF32* st, const Cplx* taps, int32_t N, float* tapArea,
                                  float* expandedArea, float* delayArea) {
  std::memset(st, 0, sizeof *st);
  const Cplx g = reciprocal(taps[N + 1]);
  auto b = [&](int32_t k) { return mul(g, taps[k]); };
  auto a = [&](int32_t k) { return mul(g, taps[N + 1 + k]); };
  auto put = [tapArea](size_t at, Cplx c) {
    tapArea[2 * at] = static_cast<float>(c.real());
    tapArea[2 * at + 1] = static_cast<float>(c.imag());
  };
  for (int32_t k = 0; k <= N; ++k) put(k, b(k));
  for (int32_t k = 1; k <= N; ++k) put(N + k, a(k));
  float* h = expandedArea;
  std::memset(h, 0, iirStepDirectTapsComplexF32Bytes(N));
  auto f = [](double v) { return static_cast<float>(v); };
  const Cplx b0 = b(0);
  h[0] = f(b0.real());
  h[1] = f(b0.real());
  h[2] = f(-b0.imag());
  h[3] = f(b0.imag());
  for (int32_t k = 0; k < N; k += 2) {
    float* blk = h + 4 + 8 * k;
    for (int e = 0; e < 2 && k + e < N; ++e) {
      const Cplx p = b(k + e + 1), q = a(k + e + 1);
      float* l = blk + 2 * e;
      const float lanes[8] = {f(p.real()), f(p.real()),  f(-p.imag()), f(p.imag()),
                              f(-q.real()), f(-q.imag()), f(q.imag()),  f(-q.real())};
      for (int i = 0; i < 4; ++i) {
        l[4 * i] = lanes[2 * i];
        l[4 * i + 1] = lanes[2 * i + 1];
      }
    }
  }
  std::memset(delayArea, 0, sizeof(float) * complexDirectF32DelayFloats(N));
  st->kind = iir::kKindDirect;
  st->taps = tapArea;
  st->delayLine = delayArea;
  st->delayLength = N;
  st->expandedTaps = expandedArea;
}

// Complex Cascade: taps b0 b1 b2 a1 a2 per section as ComplexF32 (10 floats),
// S expanded section records, delay line of 2S ComplexF32 zeroed (16-byte
// aligned for S >= 5). taps: b0 b1 b2 a0 a1 a2 per section.
inline size_t complexCascadeF32TapFloats(int32_t S) { return 10 * static_cast<size_t>(S); }
inline size_t complexCascadeF32DelayFloats(int32_t S) { return 4 * static_cast<size_t>(S); }
inline void complexCascadeStateF32(IirStateF32* st, const Cplx* taps, int32_t S, float* tapArea,
                                   IirStepSectionComplexF32* sections, float* delayArea) {
  std::memset(st, 0, sizeof *st);
  auto f = [](double v) { return static_cast<float>(v); };
  for (int32_t s = 0; s < S; ++s) {
    const Cplx* c = taps + 6 * s;
    const Cplx g = reciprocal(c[3]);
    const Cplx b0 = mul(g, c[0]), b1 = mul(g, c[1]), b2 = mul(g, c[2]), a1 = mul(g, c[4]),
               a2 = mul(g, c[5]);
    const Cplx plain[5] = {b0, b1, b2, a1, a2};
    for (int i = 0; i < 5; ++i) {
      tapArea[10 * s + 2 * i] = f(plain[i].real());
      tapArea[10 * s + 2 * i + 1] = f(plain[i].imag());
    }
    const IirStepSectionComplexF32 rec{{
        f(b0.real()), f(b0.imag()), f(-b0.imag()), f(b0.real()),
        f(b1.real()), f(b1.imag()), f(b2.real()), f(b2.imag()),
        f(-b1.imag()), f(b1.real()), f(-b2.imag()), f(b2.real()),
        f(-a1.real()), f(-a1.imag()), f(-a2.real()), f(-a2.imag()),
        f(a1.imag()), f(-a1.real()), f(a2.imag()), f(-a2.real())}};
    sections[s] = rec;
  }
  std::memset(delayArea, 0, sizeof(float) * complexCascadeF32DelayFloats(S));
  st->kind = iir::kKindCascade;
  st->taps = tapArea;
  st->delayLine = delayArea;
  st->delayLength = 2 * S;
  st->sectionCount = S;
  st->expandedTaps = sections[0].e;
}

}  // namespace vp::iirbuild
