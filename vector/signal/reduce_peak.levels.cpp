// Largest magnitude of a double vector. Without NaNs every level gives the
// largest |x| bit for bit; with NaNs the result follows the order of the
// comparison steps, which is the level's own:
//   scalar step  c = (a > c) ? a : c   (maxsd a, c: an unordered compare keeps c)
//   lane step    l = (l > a) ? l : a   (maxpd l, a: an unordered compare takes a)
#include "vector/signal/arith_simd.h"
#include "vector/signal/arith_levels.h"

namespace vp::VP_NS {
namespace {

[[maybe_unused]] inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

#if VP_LEVEL == 0

// A running maximum by the lane rule: a NaN is replaced by the next element.
double peak(const double* x, int64_t n) {
  double m = absOf(at(x, 0));
  for (int64_t i = 1; i < n; ++i) m = maxOf(m, absOf(at(x, i)));
  return m;
}

#elif VP_LEVEL <= 2

inline double scalarStep(double c, double v) { return maxOf(absOf(v), c); }

double peak(const double* x, int64_t n) {
  double c = absOf(at(x, 0));
  int64_t i = 0;
  if (n < 8) {
    for (; i < n; ++i) c = scalarStep(c, at(x, i));
    return c;
  }
  __m128d lanes = _mm_set1_pd(c);
  if (n < 16 || (addr(x) & 7)) {
    for (; n - i >= 4; i += 4) {
      lanes = maxOf(lanes, absOf(loadu<__m128d>(x + i)));
      lanes = maxOf(lanes, absOf(loadu<__m128d>(x + i + 2)));
    }
  } else {
    if (addr(x) & 8) {
      c = scalarStep(c, at(x, 0));
      lanes = _mm_set1_pd(c);
      i = 1;
    }
    for (; n - i >= 8; i += 8) {
      const __m128d p1 = absOf(loadu<__m128d>(x + i)), p2 = absOf(loadu<__m128d>(x + i + 2));
      const __m128d p3 = absOf(loadu<__m128d>(x + i + 4)), p4 = absOf(loadu<__m128d>(x + i + 6));
      lanes = maxOf(lanes, maxOf(p2, p1));
      lanes = maxOf(lanes, maxOf(p4, p3));
    }
  }
  c = maxOf(lanes[0], lanes[1]);
  for (; i < n; ++i) c = scalarStep(c, at(x, i));
  return c;
}

#elif VP_LEVEL == 3

// Lanes without an element keep their own running value.
inline __m256d partialGroup(__m256d lanes, const double* x, int64_t count) {
  __m256d g = lanes;
  for (int64_t j = 0; j < count; ++j) g[j] = absOf(at(x, j));
  return maxOf(lanes, g);
}

double peak(const double* x, int64_t n) {
  __m256d lanes = _mm256_set1_pd(absOf(at(x, 0)));
  int64_t i = 0;
  if (n >= 32 && (addr(x) & 7) == 0) {
    if (addr(x) & 31) {
      const int64_t p = (32 - static_cast<int64_t>(addr(x) & 31)) / 8;
      lanes = partialGroup(lanes, x, p);
      i = p;
    }
    for (; n - i >= 16; i += 16) {
      const __m256d g1 = absOf(loadu<__m256d>(x + i)), g2 = absOf(loadu<__m256d>(x + i + 4));
      const __m256d g3 = absOf(loadu<__m256d>(x + i + 8)), g4 = absOf(loadu<__m256d>(x + i + 12));
      lanes = maxOf(lanes, maxOf(g2, g1));
      lanes = maxOf(lanes, maxOf(g4, g3));
    }
  } else if (n >= 8) {
    for (; n - i >= 8; i += 8) {
      lanes = maxOf(lanes, absOf(loadu<__m256d>(x + i)));
      lanes = maxOf(lanes, absOf(loadu<__m256d>(x + i + 4)));
    }
  }
  for (; n - i >= 4; i += 4) lanes = maxOf(lanes, absOf(loadu<__m256d>(x + i)));
  if (i < n) lanes = partialGroup(lanes, x + i, n - i);
  const double l0 = maxOf(lanes[0], lanes[2]), l1 = maxOf(lanes[1], lanes[3]);
  return maxOf(l0, l1);
}

#else  // level 4

inline __m256d partialGroup(__m256d acc, const double* x, int64_t count) {
  const __mmask8 m = static_cast<__mmask8>((1u << count) - 1);
  return maxOf(acc, absOf(_mm256_mask_loadu_pd(acc, m, x)));
}

double peak(const double* x, int64_t n) {
  __m256d acc = _mm256_set1_pd(absOf(at(x, 0)));
  int64_t i = 0;
  if (n >= 32 && (addr(x) & 7) == 0) {
    if (addr(x) & 31) {
      int64_t p = (32 - static_cast<int64_t>(addr(x) & 31)) / 8;
      if (p > n) p = n;
      acc = partialGroup(acc, x, p);
      i = p;
    }
    for (; n - i >= 16; i += 16) {
      const __m256d g0 = absOf(loadu<__m256d>(x + i)), g1 = absOf(loadu<__m256d>(x + i + 4));
      const __m256d g2 = absOf(loadu<__m256d>(x + i + 8)), g3 = absOf(loadu<__m256d>(x + i + 12));
      acc = maxOf(maxOf(acc, maxOf(g1, g0)), maxOf(g3, g2));
    }
  } else if (n >= 8) {
    for (; n - i >= 8; i += 8) {
      acc = maxOf(acc, absOf(loadu<__m256d>(x + i)));
      acc = maxOf(acc, absOf(loadu<__m256d>(x + i + 4)));
    }
  }
  for (; n - i >= 4; i += 4) acc = maxOf(acc, absOf(loadu<__m256d>(x + i)));
  if (i < n) acc = partialGroup(acc, x + i, n - i);
  const double t0 = maxOf(acc[0], acc[2]), t1 = maxOf(acc[1], acc[3]);
  return maxOf(t0, t1);
}

#endif

}  // namespace

VectorStatus PeakAbsF64(const double* src, int32_t n, double* result) {
  if (!src || !result) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const double p = peak(src, n);
  leaveWide();
  *result = p;
  return status::kOk;
}

}  // namespace vp::VP_NS
