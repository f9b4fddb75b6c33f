/*
 * Declares the double-precision IIR kernels for each processor level: sizing, state setup, delay
 * transfer, filtering of one or two signals, and tap design. A caller sizes and provides a byte
 * buffer, has one of the two init kernels set the state pointer, and then passes that state to the
 * delay and filter kernels. Design works apart from any state, with its own buffer size query, and
 * writes taps that an init kernel can take. Results are reported as VectorStatus.
 */
#pragma once
// Per-level filter and design kernels behind the public entries of iir.h.
#include "vector/frame/dispatch.h"
#include "vector/signal/iir.h"

VP_DECLARE_LEVELS(VectorStatus IirCascadeStateSize(int32_t sections, int32_t* size));
VP_DECLARE_LEVELS(VectorStatus IirInitDirectF64(IirState** state, const double* taps,
                                                int32_t order, const double* dly,
                                                uint8_t* buffer));
// The third argument counts second-order sections, not the order: three sections make a
// sixth-order filter.
VP_DECLARE_LEVELS(VectorStatus IirInitCascadeF64(IirState** state, const double* taps,
                                                 int32_t sections, const double* dly,
                                                 uint8_t* buffer));
VP_DECLARE_LEVELS(VectorStatus IirLoadDelayF64(IirState* state, const double* src));
VP_DECLARE_LEVELS(VectorStatus IirSaveDelayF64(IirState* state, double* dst));
VP_DECLARE_LEVELS(VectorStatus IirFilterF64(const double* src, double* dst, int32_t n,
                                            IirState* state));
VP_DECLARE_LEVELS(VectorStatus IirFilterInPlaceF64(double* x, int32_t n, IirState* state));
VP_DECLARE_LEVELS(VectorStatus IirFilterWithDelayF64(const double* src, double* dst, int32_t n,
                                                     IirState* state, double* dly));
// Arguments are grouped by signal, and each delay pointer precedes its state, the reverse of the
// single-signal form.
VP_DECLARE_LEVELS(VectorStatus IirFilterPairWithDelayF64(const double* src0, double* dst0, double* dly0,
                                                         IirState* s0, const double* src1, double* dst1,
                                                         double* dly1, IirState* s1, int32_t n));
VP_DECLARE_LEVELS(VectorStatus IirFilterPairInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0,
                                                       IirState* s1));
// Its parameter list equals that of the general in-place pair, so the compiler cannot catch a
// mix-up.
VP_DECLARE_LEVELS(VectorStatus IirFilterPairSameTapsInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0,
                                                               IirState* s1));
VP_DECLARE_LEVELS(VectorStatus IirDesignBufferSize(int32_t order, int32_t* size));
VP_DECLARE_LEVELS(VectorStatus IirDesignLowpassF64(int32_t order, double* taps, int32_t type,
                                                   uint8_t* buffer, double freq,
                                                   double ripple));
VP_DECLARE_LEVELS(VectorStatus IirDesignHighpassF64(int32_t order, double* taps, int32_t type,
                                                    uint8_t* buffer, double freq,
                                                    double ripple));
