// Mean of doubles and sum of floats. A floating sum depends on the order of
// its additions, so each level fixes which lane every element goes into and
// how the lanes are combined; the code below follows that order exactly and
// the results differ between levels (and between source alignments) in the
// last bits.
#include "vector/signal/arith_blocks.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/arith_levels.h"

namespace vp::VP_NS {
namespace {

// Lane-wise vectors: each lane addition is one IEEE addition.
typedef double D2 __attribute__((vector_size(16)));
typedef float F4 __attribute__((vector_size(16)));
#if VP_LEVEL >= 2
typedef double D4 __attribute__((vector_size(32)));
typedef float F8 __attribute__((vector_size(32)));
#endif

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

#if VP_LEVEL <= 1

inline D2 pairF(const float* p) { return D2{at(p, 0), at(p, 1)}; }

// Two-lane sums; the first element goes alone into lane 0 when src lies
// 8 bytes past a 16-byte boundary.
double sumF64(const double* x, int64_t n) {
  D2 a = {0.0, 0.0};
  int64_t i = 0;
  if (addr(x) & 8) {
    a[0] = at(x, 0);
    i = 1;
  }
  if (n - i >= 8) {
    D2 b = {0.0, 0.0}, c = b, d = b;
    for (; n - i >= 8; i += 8) {
      a += loadu<D2>(x + i);
      b += loadu<D2>(x + i + 2);
      c += loadu<D2>(x + i + 4);
      d += loadu<D2>(x + i + 6);
    }
    a = (a + b) + (c + d);
  }
  if (n - i >= 4) {
    a += loadu<D2>(x + i);
    a += loadu<D2>(x + i + 2);
    i += 4;
  }
  if (n - i >= 2) {
    a += loadu<D2>(x + i);
    i += 2;
  }
  if (n - i >= 1) a[0] += at(x, i);
  return a[1] + a[0];
}

// Every float widened to double.
double sumF32(const float* x, int64_t n) {
  D2 a = {0.0, 0.0}, b = a, c = a, d = a;
  int64_t i = 0;
  if (addr(x) & 4) {
    a[0] += at(x, 0);
    i = 1;
    if (i == n) return a[0];
  }
  if (n - i >= 8) {
    for (; n - i >= 8; i += 8) {
      a += pairF(x + i);
      b += pairF(x + i + 2);
      c += pairF(x + i + 4);
      d += pairF(x + i + 6);
    }
    a += c;
    b += d;
  }
  if (n - i >= 4) {
    a += pairF(x + i);
    b += pairF(x + i + 2);
    i += 4;
  }
  if (n - i >= 2) {
    a += pairF(x + i);
    i += 2;
  }
  if (n - i >= 1) a[0] += at(x, i);
  a += b;
  return a[0] + a[1];
}

// Floats summed in float within blocks of 32768, the block sums in double.
double sumF32Blocked(const float* x, int64_t n) {
  D2 d = {0.0, 0.0};
  int64_t i = 0;
  while (i < n && (addr(x + i) & 12)) d[0] += at(x, i++);
  if (i < n) {
    for (; n - i >= 32768; i += 32768) d += vpSumF32BlockKernel(x + i, 32768);
    d += vpSumF32BlockKernel(x + i, n - i);
  }
  return d[0] + d[1];
}

#else  // levels 2..4

inline D4 quadF(const float* p) { return __builtin_convertvector(loadu<F4>(p), D4); }

// Four-lane groups from a start value s, then the rest one by one.
template <class T>
double fourGroups(double s, const T* x, int64_t n) {
  int64_t i = 0;
  if (n >= 4) {
    D4 e = {s, 0.0, 0.0, 0.0};
    for (; n - i >= 4; i += 4) {
      if constexpr (sizeof(T) == 4) e += quadF(x + i);
      else e += loadu<D4>(x + i);
    }
    s = (e[0] + e[2]) + (e[1] + e[3]);
  }
  for (; i < n; ++i) s += static_cast<double>(at(x, i));
  return s;
}

template <class T>
double inOrder(const T* x, int64_t n) {
  double s = 0.0;
  for (int64_t i = 0; i < n; ++i) s += static_cast<double>(at(x, i));
  return s;
}

// The short and misaligned paths of levels 2 and 3.
template <class T>
double shortSum(const T* x, int64_t n) {
  if constexpr (kLevel == 2) return inOrder(x, n);
  else return fourGroups(0.0, x, n);
}

// Source on an 8-byte boundary: peel to 32 bytes into lane 0, four
// accumulators per turn of 16, then the rest by halves.
double sumF64Aligned(const double* x, int64_t n) {
  D4 a = {0, 0, 0, 0}, b = a, c = a, d = a;
  int64_t i = 0;
  if (addr(x) & 31) {
    const int64_t p = (32 - static_cast<int64_t>(addr(x) & 31)) / 8;
    for (; i < (p < n ? p : n); ++i) a[0] += at(x, i);
  }
  for (; n - i >= 16; i += 16) {
    a += loadu<D4>(x + i);
    b += loadu<D4>(x + i + 4);
    c += loadu<D4>(x + i + 8);
    d += loadu<D4>(x + i + 12);
  }
  D4 p = c + a, q = d + b;
  if (n - i >= 8) {
    p += loadu<D4>(x + i);
    q += loadu<D4>(x + i + 4);
    i += 8;
  }
  D4 r = q + p;
  if (n - i >= 4) {
    r += loadu<D4>(x + i);
    i += 4;
  }
  if (n - i >= 2) {
    r[0] += at(x, i);
    r[1] += at(x, i + 1);
    i += 2;
  }
  if (n - i >= 1) r[0] += at(x, i);
  return (r[0] + r[1]) + (r[2] + r[3]);
}

double sumF64(const double* x, int64_t n) {
  if ((addr(x) & 7) == 0) return sumF64Aligned(x, n);
  if constexpr (kLevel == 2) {
    return inOrder(x, n);
  } else if constexpr (kLevel == 3) {
    if (n >= 16 && n < 29) {
      const D4 z = {0, 0, 0, 0};
      const D4 t = ((z + loadu<D4>(x)) + (z + loadu<D4>(x + 4))) + ((z + loadu<D4>(x + 8)) + (z + loadu<D4>(x + 12)));
      return fourGroups((t[0] + t[2]) + (t[1] + t[3]), x + 16, n - 16);
    }
    return fourGroups(0.0, x, n);
  } else {
    D4 v = {0, 0, 0, 0};
    int64_t i = 0;
    if (n >= 16 && n < 29) {
      const D4 z = {0, 0, 0, 0};
      v = ((z + loadu<D4>(x)) + (z + loadu<D4>(x + 4))) + ((z + loadu<D4>(x + 8)) + (z + loadu<D4>(x + 12)));
      i = 16;
    }
    for (; n - i >= 4; i += 4) v += loadu<D4>(x + i);
    double s = 0.0;
    for (; i < n; ++i) s += at(x, i);
    return ((v[0] + v[2]) + (v[1] + v[3])) + s;
  }
}

// Level 4: element e of a group starting at `from` goes into lane
// (e - from) mod 4 of acc.
[[maybe_unused]] inline void laneGroups(D4& acc, const float* x, int64_t from, int64_t count) {
  for (int64_t e = 0; e < count; ++e) acc[e & 3] += static_cast<double>(at(x, from + e));
}

// Every float widened to double.
double sumF32(const float* x, int64_t n) {
  if constexpr (kLevel == 4) {
    D4 s0 = {0, 0, 0, 0};
    if (n < 16) {
      laneGroups(s0, x, 0, n);
    } else {
      const int64_t r = static_cast<int64_t>(addr(x) & 31);
      int64_t p = (r != 0 && r % 4 == 0) ? (32 - r) / 4 : 0;
      if (p > n) p = n;
      laneGroups(s0, x, 0, p);
      int64_t m = n - (n - p) % 16;
      if (m >= p + 16) {
        D4 s1 = {0, 0, 0, 0}, s2 = s1, s3 = s1;
        for (int64_t t = p; t < m; t += 16) {
          s0 += quadF(x + t);
          s1 += quadF(x + t + 4);
          s2 += quadF(x + t + 8);
          s3 += quadF(x + t + 12);
        }
        s0 = (s0 + s1) + (s2 + s3);
      } else {
        m = p;
      }
      laneGroups(s0, x, m, n - m);
    }
    return (s0[0] + s0[2]) + (s0[1] + s0[3]);
  } else {
    const int64_t r = static_cast<int64_t>(addr(x) & 31);
    const int64_t p = r == 0 ? 0 : (32 - r) / 4;
    if (n < 16 || (addr(x) & 3) || n < p + 16) return shortSum(x, n);
    double s = 0.0;
    int64_t i = 0;
    for (; i < p; ++i) s += static_cast<double>(at(x, i));
    D4 a = {s, 0, 0, 0}, b = {0, 0, 0, 0}, c = b, d = b;
    for (; n - i >= 16; i += 16) {
      a += quadF(x + i);
      b += quadF(x + i + 4);
      c += quadF(x + i + 8);
      d += quadF(x + i + 12);
    }
    const D4 t = (a + b) + (c + d);
    return fourGroups((t[0] + t[2]) + (t[1] + t[3]), x + i, n - i);
  }
}

inline D4 widenHalves(F8 v) {
  const F4 lo = {v[0], v[1], v[2], v[3]}, hi = {v[4], v[5], v[6], v[7]};
  return __builtin_convertvector(lo, D4) + __builtin_convertvector(hi, D4);
}

// Floats summed in float within blocks of 8192, the block sums in double.
double sumF32Blocked(const float* x, int64_t n) {
  if (addr(x) & 3) {
    if constexpr (kLevel == 4) return sumF32(x, n);
    else return shortSum(x, n);
  }
  float lead = 0.0f;
  int64_t i = 0;
  if (addr(x) & 31) {
    const int64_t p = (32 - static_cast<int64_t>(addr(x) & 31)) / 4;
    for (; i < (p < n ? p : n); ++i) lead += at(x, i);
  }
  D4 d = {static_cast<double>(lead), 0, 0, 0};
  const F8 z = {0, 0, 0, 0, 0, 0, 0, 0};
  for (; n - i >= 8192;) {
    F8 a = z, b = z, c = z, e = z;
    for (int t = 0; t < 256; ++t, i += 32) {
      a += loadu<F8>(x + i);
      b += loadu<F8>(x + i + 8);
      c += loadu<F8>(x + i + 16);
      e += loadu<F8>(x + i + 24);
    }
    d = d + widenHalves((a + c) + (b + e));
  }
  F8 a = z, b = z, c = z, e = z;
  for (; n - i >= 32; i += 32) {
    a += loadu<F8>(x + i);
    b += loadu<F8>(x + i + 8);
    c += loadu<F8>(x + i + 16);
    e += loadu<F8>(x + i + 24);
  }
  F8 p = c + a, q = e + b;
  if (n - i >= 16) {
    p += loadu<F8>(x + i);
    q += loadu<F8>(x + i + 8);
    i += 16;
  }
  F8 r = q + p;
  if (n - i >= 8) {
    r += loadu<F8>(x + i);
    i += 8;
  }
  if (n - i >= 4) {
    for (int l = 0; l < 4; ++l) r[l] += at(x, i + l);
    i += 4;
  }
  if (n - i >= 2) {
    r[0] += at(x, i);
    r[1] += at(x, i + 1);
    i += 2;
  }
  if (n - i >= 1) r[0] += at(x, i);
  d = d + widenHalves(r);
  return (d[0] + d[1]) + (d[2] + d[3]);
}

#endif

}  // namespace

VectorStatus MeanF64(const double* src, int32_t n, double* result) {
  if (!src || !result) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const double s = sumF64(src, n);
  leaveWide();
  *result = s / static_cast<double>(n);
  return status::kOk;
}

// Hint 1 sums in float blocks; any other hint adds every element in double.
VectorStatus SumF32(const float* src, int32_t n, float* result, int32_t hint) {
  if (!src || !result) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const double s = hint == 1 ? sumF32Blocked(src, n) : sumF32(src, n);
  leaveWide();
  *result = static_cast<float>(s);
  return status::kOk;
}

}  // namespace vp::VP_NS
