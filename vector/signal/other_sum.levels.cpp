// Sums of 16-bit integers and of complex samples, and the conversion of a
// double total into a scaled, saturated 32-bit integer; the SSE levels carry
// them with one body. The integer sums are exact. The floating sums add in
// the fixed order below, which depends on the source's alignment and
// decides their last bits.
#include "vector/signal/arith_blocks.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
#if VP_LEVEL <= 1
namespace {

// 32-bit lane sums of a run of at most 65536 values (or pairs), folded by a
// multiply-add with ones; every lane stays below 2^30 in magnitude.
inline __m128i foldOnes(__m128i x) { return _mm_madd_epi16(x, _mm_set1_epi16(1)); }

// Integer lanes (4 x int32) to the double pair (lanes 0 + 2, lanes 1 + 3).
inline SumPair lanePairs(__m128i acc) {
  const __m128i folded = _mm_add_epi32(acc, _mm_unpackhi_epi64(acc, acc));
  return SumPair{static_cast<double>(_mm_cvtsi128_si32(folded)),
                 static_cast<double>(_mm_cvtsi128_si32(_mm_srli_si128(folded, 4)))};
}

// Words of each pair reordered to re re im im per 64-bit half, so that the
// fold adds real to real and imaginary to imaginary (lanes re, im, re, im).
inline __m128i pairsToLanes(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
}

inline SumPair pairOf(const float* p) { return SumPair{at(p, 0), at(p, 1)}; }
inline SumPair pairOf(const double* p) { return SumPair{at(p, 0), at(p, 1)}; }
inline SumPair swapped(SumPair p) { return SumPair{p[1], p[0]}; }

inline int32_t scaleToI32(double v, int32_t s) {
  int64_t field = 1023 - static_cast<int64_t>(s);
  field = field < 0 ? 0 : (field > 2047 ? 2047 : field);
  const double product = v * doubleFrom(static_cast<uint64_t>(field) << 52);
  // The instructions' operand rule: a NaN product passes the upper limit and
  // becomes the lower one.
  const double limited = maxOf(minOf(2147483647.0, product), -2147483648.0);
  return _mm_cvtsd_si32(_mm_set_sd(limited));
}

}  // namespace

void vpSumI16Kernel(const int16_t* src, int32_t n32, double* out) {
  const int64_t n = n32;
  int64_t i = 0;
  int32_t lead = 0;
  while (i < n && (addressOf(src + i) & 14) != 0) lead += at(src, i++);
  if (i == n) {
    *out = lead;
    return;
  }
  SumPair d = {static_cast<double>(lead), 0.0};
  while (i < n) {
    const int64_t chunk = n - i < 65536 ? n - i : 65536;
    const int16_t* p = src + i;
    __m128i a0 = _mm_setzero_si128(), a1 = a0;
    int64_t j = 0;
    for (; chunk - j >= 32; j += 32) {
      a0 = _mm_add_epi32(a0, foldOnes(loadu<__m128i>(p + j)));
      a1 = _mm_add_epi32(a1, foldOnes(loadu<__m128i>(p + j + 8)));
      a0 = _mm_add_epi32(a0, foldOnes(loadu<__m128i>(p + j + 16)));
      a1 = _mm_add_epi32(a1, foldOnes(loadu<__m128i>(p + j + 24)));
    }
    if (chunk - j >= 16) {
      a0 = _mm_add_epi32(a0, foldOnes(loadu<__m128i>(p + j)));
      a1 = _mm_add_epi32(a1, foldOnes(loadu<__m128i>(p + j + 8)));
      j += 16;
    }
    if (chunk - j >= 8) a0 = _mm_add_epi32(a0, foldOnes(loadu<__m128i>(p + j))), j += 8;
    if (chunk - j >= 4) a0 = _mm_add_epi32(a0, foldOnes(loadPart(p + j, 4))), j += 4;
    if (chunk - j >= 2) a0 = _mm_add_epi32(a0, foldOnes(loadPart(p + j, 2))), j += 2;
    if (chunk - j >= 1) a0 = _mm_add_epi32(a0, _mm_cvtsi32_si128(at(p, j)));
    d += lanePairs(_mm_add_epi32(a0, a1));
    i += chunk;
  }
  *out = d[1] + d[0];
}

void vpSumComplexI16Kernel(const int16_t* src, int32_t n32, double* out) {
  const int64_t n = n32;
  int64_t i = 0;
  SumPair d = {0.0, 0.0};
  for (; i < n && (addressOf(src + 2 * i) & 12) != 0; ++i)
    d += SumPair{static_cast<double>(at(src, 2 * i)), static_cast<double>(at(src, 2 * i + 1))};
  while (i < n) {
    const int64_t chunk = n - i < 65536 ? n - i : 65536;
    const int16_t* p = src + 2 * i;
    __m128i a0 = _mm_setzero_si128(), a1 = a0;
    int64_t j = 0;
    auto fold = [&](__m128i x) { return foldOnes(pairsToLanes(x)); };
    for (; chunk - j >= 16; j += 16) {
      a0 = _mm_add_epi32(a0, fold(loadu<__m128i>(p + 2 * j)));
      a1 = _mm_add_epi32(a1, fold(loadu<__m128i>(p + 2 * j + 8)));
      a0 = _mm_add_epi32(a0, fold(loadu<__m128i>(p + 2 * j + 16)));
      a1 = _mm_add_epi32(a1, fold(loadu<__m128i>(p + 2 * j + 24)));
    }
    if (chunk - j >= 8) {
      a0 = _mm_add_epi32(a0, fold(loadu<__m128i>(p + 2 * j)));
      a1 = _mm_add_epi32(a1, fold(loadu<__m128i>(p + 2 * j + 8)));
      j += 8;
    }
    if (chunk - j >= 4) a0 = _mm_add_epi32(a0, fold(loadu<__m128i>(p + 2 * j))), j += 4;
    if (chunk - j >= 2) a0 = _mm_add_epi32(a0, fold(loadPart(p + 2 * j, 4))), j += 2;
    if (chunk - j >= 1) a0 = _mm_add_epi32(a0, _mm_set_epi32(0, 0, at(p, 2 * j + 1), at(p, 2 * j)));
    d += lanePairs(_mm_add_epi32(a0, a1));
    i += chunk;
  }
  storeu(out, d);
}

// Four two-lane double accumulators, one complex element each per turn.
void vpSumComplexF32Kernel(const float* src, int32_t n32, double* out) {
  const int64_t n = n32;
  SumPair a = {0.0, 0.0}, b = a;
  int64_t i = 0;
  if (n >= 4) {
    SumPair c = a, d = a;
    for (; n - i >= 4; i += 4) {
      a += pairOf(src + 2 * i);
      b += pairOf(src + 2 * i + 2);
      c += pairOf(src + 2 * i + 4);
      d += pairOf(src + 2 * i + 6);
    }
    a += c;
    b += d;
  }
  if (n - i >= 2) {
    a += pairOf(src + 2 * i);
    b += pairOf(src + 2 * i + 2);
    i += 2;
  }
  if (n - i >= 1) a += pairOf(src + 2 * i);
  storeu(out, a + b);
}

// The 2n floats as one float vector: the floats before the first 16-byte
// boundary one by one into lane 0, swapping the lanes after each so that
// real and imaginary parts keep to their lanes; then blocks of 32768 floats
// in float, each block's even and odd partial sums added into the lanes.
void vpSumComplexF32BlockedKernel(const float* src, int32_t n32, double* out) {
  const int64_t m = 2 * static_cast<int64_t>(n32);
  SumPair d = {0.0, 0.0};
  bool odd = false;
  int64_t i = 0;
  for (; i < m && (addressOf(src + i) & 12) != 0; ++i) {
    d[0] += at(src, i);
    d = swapped(d);
    odd = !odd;
  }
  if (i < m) {
    for (; m - i >= 32768; i += 32768) d += vpSumF32BlockKernel(src + i, 32768);
    d += vpSumF32BlockKernel(src + i, m - i);
  }
  if (odd) d = swapped(d);
  storeu(out, d);
}

// When src lies 8 bytes past a 16-byte boundary, the first real part goes
// alone into lane 1 and the body reads shifted pairs (imaginary, next real)
// from the boundary on; the last imaginary part is added alone at the end.
void vpSumComplexF64Kernel(const double* src, int32_t n32, double* out) {
  const int64_t m = 2 * static_cast<int64_t>(n32);
  const bool shifted = (addressOf(src) & 8) != 0;
  SumPair a = {0.0, 0.0};
  int64_t i = 0;
  if (shifted) {
    a[1] = at(src, 0);
    i = 1;
  }
  const double* p = src + i;
  const int64_t pairs = (m - i) / 2;
  int64_t k = 0;
  if ((addressOf(p) & 15) == 0) {
    SumPair b = {0.0, 0.0}, c = b, d = b;
    for (; pairs - k >= 4; k += 4) {
      a += pairOf(p + 2 * k);
      b += pairOf(p + 2 * k + 2);
      c += pairOf(p + 2 * k + 4);
      d += pairOf(p + 2 * k + 6);
    }
    a += c;
    b += d;
    a += b;
  }
  for (; k < pairs; ++k) a += pairOf(p + 2 * k);
  if (shifted) {
    a[0] += at(src, m - 1);
    a = swapped(a);
  }
  storeu(out, a);
}

int32_t vpScaleToI32Sat(const double* v, int32_t s) { return scaleToI32(*v, s); }

void vpScaleToComplexI32Sat(const double* v, int32_t* out, int32_t s) {
  out[0] = scaleToI32(v[0], s);
  out[1] = scaleToI32(v[1], s);
}

#endif
}  // namespace vp::VP_NS
