// Element-wise add, subtract, multiply (with vectors and constants),
// multiply-add, scaled add, absolute value, square, maximum and minimum.
// Every element is one operation whatever path it takes, so the loop shape
// decides speed only and all levels agree bit for bit, except that the
// multiply-add and the scaled add are fused (one rounding) at levels 3-4.
#include "vector/signal/arith_simd.h"
#include "vector/frame/memory_levels.h"
#include "vector/signal/arith_levels.h"

namespace vp::VP_NS {
namespace {

using status::kNullPointer;
using status::kOk;
using status::kSizeError;

template <class... P>
inline VectorStatus checkArgs(int32_t n, const P*... p) {
  if ((!p || ...)) return kNullPointer;
  return n < 1 ? kSizeError : kOk;
}

// Runs step(tag, i) over [0, n): `tag` is a V (one register from element i)
// or a T (one element). The written vector w is first brought to the
// register's alignment when its address is a multiple of the element size;
// the main loop then does four registers per turn.
template <class T, class V, class Step>
inline void forEach(const T* w, int64_t n, Step step) {
  constexpr int64_t L = sizeof(V) / sizeof(T);
  int64_t i = 0;
  if (n >= 4 * L) {
    const uintptr_t addr = reinterpret_cast<uintptr_t>(w);
    if (addr % sizeof(T) == 0) {
      const int64_t peel = static_cast<int64_t>((sizeof(V) - addr % sizeof(V)) % sizeof(V) / sizeof(T));
      for (; i < peel; ++i) step(T{}, i);
    }
    for (; i + 4 * L <= n; i += 4 * L) {
      step(V{}, i);
      step(V{}, i + L);
      step(V{}, i + 2 * L);
      step(V{}, i + 3 * L);
    }
  }
  for (; i + L <= n; i += L) step(V{}, i);
  for (; i < n; ++i) step(T{}, i);
  leaveWide();
}

template <class U, class T>
inline U ld(const T* p) {
  return loadu<U>(p);
}

template <class U, class T>
inline U bc(T k) {
  if constexpr (sizeof(U) == sizeof(T)) return k;
  else return splat<U>(k);
}

}  // namespace

// ---- add ----

VectorStatus AddF64(const double* a, const double* b, double* d, int32_t n) {
  if (VectorStatus s = checkArgs(n, a, b, d)) return s;
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(a + i) + ld<U>(b + i));
  });
  return kOk;
}

VectorStatus AddInPlaceF64(const double* x, double* y, int32_t n) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, ld<U>(y + i) + ld<U>(x + i));
  });
  return kOk;
}

VectorStatus AddConstF64(const double* src, double* d, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, src, d)) return s;
  // +0 and -0; the copy keeps -0.0 and signalling NaNs
  if (k == 0.0) return vpMoveF64(src, d, n);
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(src + i) + bc<U>(k));
  });
  return kOk;
}

VectorStatus AddConstInPlaceF64(double* x, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, x)) return s;
  if (k == 0.0) return kOk;
  forEach<double, VecD>(x, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(x + i, ld<U>(x + i) + bc<U>(k));
  });
  return kOk;
}

VectorStatus AddConstInPlaceF32(float* x, int32_t n, float k) {
  if (VectorStatus s = checkArgs(n, x)) return s;
  if (k == 0.0f) return kOk;
  forEach<float, VecF>(x, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(x + i, ld<U>(x + i) + bc<U>(k));
  });
  return kOk;
}

// ---- subtract ----

VectorStatus SubF64(const double* a, const double* b, double* d, int32_t n) {
  if (VectorStatus s = checkArgs(n, a, b, d)) return s;
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(b + i) - ld<U>(a + i));
  });
  return kOk;
}

VectorStatus SubInPlaceF64(const double* x, double* y, int32_t n) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, ld<U>(y + i) - ld<U>(x + i));
  });
  return kOk;
}

VectorStatus SubConstInPlaceF64(double* x, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, x)) return s;
  if (k == 0.0) return kOk;
  forEach<double, VecD>(x, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(x + i, ld<U>(x + i) - bc<U>(k));
  });
  return kOk;
}

// No shortcut for a zero constant: 0 - x turns +0.0 into +0.0 and differs
// from -x.
VectorStatus ConstSubF64(const double* src, double* d, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, src, d)) return s;
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, bc<U>(k) - ld<U>(src + i));
  });
  return kOk;
}

VectorStatus ConstSubInPlaceF64(double* x, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, x)) return s;
  forEach<double, VecD>(x, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(x + i, bc<U>(k) - ld<U>(x + i));
  });
  return kOk;
}

// ---- multiply ----

VectorStatus MulF64(const double* a, const double* b, double* d, int32_t n) {
  if (VectorStatus s = checkArgs(n, a, b, d)) return s;
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(a + i) * ld<U>(b + i));
  });
  return kOk;
}

VectorStatus MulF32(const float* a, const float* b, float* d, int32_t n) {
  if (VectorStatus s = checkArgs(n, a, b, d)) return s;
  forEach<float, VecF>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(a + i) * ld<U>(b + i));
  });
  return kOk;
}

VectorStatus MulInPlaceF64(const double* x, double* y, int32_t n) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, ld<U>(y + i) * ld<U>(x + i));
  });
  return kOk;
}

// Constant 1 copies bit for bit, constant +-0 stores +0.0 everywhere (also
// over infinities and NaNs); a NaN constant matches neither.
VectorStatus MulConstF64(const double* src, double* d, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, src, d)) return s;
  if (k == 1.0) return vpMoveF64(src, d, n);
  if (k == 0.0) return vpZeroF64(d, n);
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(src + i) * bc<U>(k));
  });
  return kOk;
}

VectorStatus MulConstF32(const float* src, float* d, int32_t n, float k) {
  if (VectorStatus s = checkArgs(n, src, d)) return s;
  if (k == 1.0f) {
    __builtin_memmove(d, src, static_cast<size_t>(n) * sizeof(float));
    return kOk;
  }
  if (k == 0.0f) return vpZeroF32(d, n);
  forEach<float, VecF>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, ld<U>(src + i) * bc<U>(k));
  });
  return kOk;
}

VectorStatus MulConstInPlaceF64(double* x, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, x)) return s;
  if (k == 1.0) return kOk;
  if (k == 0.0) return vpZeroF64(x, n);
  forEach<double, VecD>(x, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(x + i, ld<U>(x + i) * bc<U>(k));
  });
  return kOk;
}

// ---- multiply-add and scaled add (fused from level 3 on) ----

VectorStatus MulAddInPlaceF64(const double* a, const double* b, double* y, int32_t n) {
  if (VectorStatus s = checkArgs(n, a, b, y)) return s;
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, mulAdd(ld<U>(a + i), ld<U>(b + i), ld<U>(y + i)));
  });
  return kOk;
}

// No shortcut for k == 0: 0 * inf still turns y into NaN.
VectorStatus AddScaledInPlaceF64(const double* x, double* y, int32_t n, double k) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, mulAdd(ld<U>(x + i), bc<U>(k), ld<U>(y + i)));
  });
  return kOk;
}

VectorStatus AddScaledInPlaceF32(const float* x, float* y, int32_t n, float k) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  forEach<float, VecF>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, mulAdd(ld<U>(x + i), bc<U>(k), ld<U>(y + i)));
  });
  return kOk;
}

// ---- absolute value, square ----

VectorStatus AbsF64(const double* src, double* d, int32_t n) {
  if (VectorStatus s = checkArgs(n, src, d)) return s;
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(d + i, absOf(ld<U>(src + i)));
  });
  return kOk;
}

VectorStatus AbsInPlaceF64(double* x, int32_t n) { return AbsF64(x, x, n); }

VectorStatus SquareF64(const double* src, double* d, int32_t n) {
  if (VectorStatus s = checkArgs(n, src, d)) return s;
  forEach<double, VecD>(d, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    const U v = ld<U>(src + i);
    storeu(d + i, v * v);
  });
  return kOk;
}

VectorStatus SquareInPlaceF64(double* x, int32_t n) { return SquareF64(x, x, n); }

// ---- maximum, minimum ----

// y = x where x > y, else y (NaN in either keeps y; equal zeros keep y's).
VectorStatus MaxInPlaceF64(const double* x, double* y, int32_t n) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, maxOf(ld<U>(x + i), ld<U>(y + i)));
  });
  return kOk;
}

// Overlapping vectors go one element at a time in increasing order, so an
// element reads what the earlier ones wrote.
VectorStatus MinInPlaceF64(const double* x, double* y, int32_t n) {
  if (VectorStatus s = checkArgs(n, x, y)) return s;
  const uintptr_t px = reinterpret_cast<uintptr_t>(x), py = reinterpret_cast<uintptr_t>(y);
  const uint64_t distance = px > py ? px - py : py - px;
  if (n <= 6 || distance < static_cast<uint64_t>(n) * sizeof(double)) {
    for (int64_t i = 0; i < n; ++i) put(y, i, minOf(at(x, i), at(y, i)));
    return kOk;
  }
  forEach<double, VecD>(y, n, [&](auto t, int64_t i) {
    using U = decltype(t);
    storeu(y + i, minOf(ld<U>(x + i), ld<U>(y + i)));
  });
  return kOk;
}

}  // namespace vp::VP_NS
