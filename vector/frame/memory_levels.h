#pragma once
// The memory functions of each processor level (vp::l0 .. vp::l4). The
// public entries dispatch to them; other functions of a level call their own
// level's copies directly (an unqualified call from inside vp::VP_NS).
// Checks: a null pointer gives -8 before a count below 1 gives -6; nothing
// is written on an error.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"

VP_DECLARE_LEVELS(
    VectorStatus vpCopyF32(const float* src, float* dst, int32_t n);
    VectorStatus vpCopyF64(const double* src, double* dst, int32_t n);
    VectorStatus vpCopyComplexF64(const void* src, void* dst, int32_t n);  // 16-byte elements
    VectorStatus vpCopyBytes(const void* src, void* dst, int32_t n);
    VectorStatus vpMoveF64(const double* src, double* dst, int32_t n);
    VectorStatus vpFillF64(double* dst, int32_t n, double value);
    VectorStatus vpZeroF32(float* dst, int32_t n);
    VectorStatus vpZeroF64(double* dst, int32_t n);
    VectorStatus vpZeroI32(int32_t* dst, int32_t n);
    VectorStatus vpZeroComplexF64(void* dst, int32_t n))

// Zeroing of large blocks (AVX levels, l2..l4 only); returns dst.
namespace vp::l2 { void* vpZeroBytesLarge(void* dst, int32_t bytes); }
namespace vp::l3 { void* vpZeroBytesLarge(void* dst, int32_t bytes); }
namespace vp::l4 { void* vpZeroBytesLarge(void* dst, int32_t bytes); }
