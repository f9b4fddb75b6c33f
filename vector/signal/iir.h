#pragma once
// IIR filtering of double vectors through a state that lives in a caller's
// buffer, and the low-pass/high-pass designs that produce direct-form taps.
#include <cstdint>

#include "vector/frame/status.h"
#include "vector/signal/arith_status.h"

// Opaque: the layout is private to the filter code.
struct IirState;

// Statuses of the filter and design entries beyond the frame's common ones.
namespace vp::iir {
inline constexpr VectorStatus kOk = status::kOk;
inline constexpr VectorStatus kLengthError = status::kSizeError;
inline constexpr VectorStatus kNullPointer = status::kNullPointer;
inline constexpr VectorStatus kDivideByZero = signal::kDivideByZero;
inline constexpr VectorStatus kWrongState = -13;
inline constexpr VectorStatus kOrderError = -25;
inline constexpr VectorStatus kStrideError = -182;
inline constexpr VectorStatus kSingularMatrix = -195;
inline constexpr VectorStatus kDesignOrderError = -206;
inline constexpr VectorStatus kDesignFrequencyError = -208;
inline constexpr VectorStatus kDesignRippleError = -209;

inline constexpr uint32_t kKindDirect = 0x49493133;
inline constexpr uint32_t kKindCascade = 0x49493134;
inline constexpr int32_t kButterworth = 0;
inline constexpr int32_t kChebyshevI = 1;
}  // namespace vp::iir

// Buffer bytes for a cascade of `sections` second-order sections.
VectorStatus vpIirCascadeStateSize(int32_t sections, int32_t* size);

// taps: b0..bN then a0..aN. dly: N delay values, or null for a filter at rest.
VectorStatus vpIirInitDirectF64(IirState** state, const double* taps, int32_t order,
                                const double* dly, uint8_t* buffer);

// taps: b0 b1 b2 a0 a1 a2 per section. dly: 2 values per section, or null.
VectorStatus vpIirInitCascadeF64(IirState** state, const double* taps, int32_t sections,
                                 const double* dly, uint8_t* buffer);

VectorStatus vpIirLoadDelayF64(IirState* state, const double* src);
VectorStatus vpIirSaveDelayF64(IirState* state, double* dst);

VectorStatus vpIirFilterF64(const double* src, double* dst, int32_t n, IirState* state);
VectorStatus vpIirFilterInPlaceF64(double* srcdst, int32_t n, IirState* state);
// A block with the memory kept by the caller: vpIirLoadDelayF64 from dly,
// vpIirFilterF64, vpIirSaveDelayF64 to dly in one call (nothing is loaded
// or filtered when a check fails).
VectorStatus vpIirFilterWithDelayF64(const double* src, double* dst, int32_t n, IirState* state, double* dly);
// Two such blocks, each with its own state and memory: the results are
// those of vpIirFilterWithDelayF64 on the first and then on the second, bit
// for bit (the status is the first's where it fails, else the second's).
// Two Cascade states of one section count whose blocks and memories do not
// overlap one another run side by side.
VectorStatus vpIirFilterPairWithDelayF64(const double* src0, double* dst0, double* dly0, IirState* s0,
                                         const double* src1, double* dst1, double* dly1, IirState* s1, int32_t n);
// Two channels in place, each through its own state: the results are those
// of vpIirFilterInPlaceF64 on each, bit for bit (the checks too, on both).
// Two Direct states of equal taps on the per-sample path run side by side.
VectorStatus vpIirFilterPairInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1);
// The same for two states the caller initialised from the same taps (one
// design, two channels' memories): the taps are not compared, and on the
// shared pass s0's serve both.
VectorStatus vpIirFilterPairSameTapsInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1);

// Design work buffer size (the same for every order 1..12).
VectorStatus vpIirDesignBufferSize(int32_t order, int32_t* size);

// Butterworth (type 0) or Chebyshev type I (type 1) designs of order 1..12
// into 2(order+1) taps b0..bN, 1.0, a1..aN. freq is cutoff / sample rate.
VectorStatus vpIirDesignLowpassF64(int32_t order, double* taps, int32_t type, uint8_t* buffer,
                                   double freq, double ripple);
VectorStatus vpIirDesignHighpassF64(int32_t order, double* taps, int32_t type, uint8_t* buffer,
                                    double freq, double ripple);
