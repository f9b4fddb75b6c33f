// Public IIR entries: each forwards to the implementation of the process's
// processor level.
#include "vector/signal/iir.h"

#include "vector/signal/iir_levels.h"

// The result travels through size because the return value is taken by the status.
VectorStatus vpIirCascadeStateSize(int32_t sections, int32_t* size) {
  return VP_CALL(IirCascadeStateSize, sections, size);
}

// The double pointer lets the level's code set the caller's IirState pointer. Nothing is allocated
// or released here, so the memory behind buffer remains the caller's to manage.
VectorStatus vpIirInitDirectF64(IirState** state, const double* taps, int32_t order,
                                const double* dly, uint8_t* buffer) {
  return VP_CALL(IirInitDirectF64, state, taps, order, dly, buffer);
}

// The parameter types equal those of the direct form, so the compiler cannot catch a mix-up: the
// third argument is an order there and a section count here.
VectorStatus vpIirInitCascadeF64(IirState** state, const double* taps, int32_t sections,
                                 const double* dly, uint8_t* buffer) {
  return VP_CALL(IirInitCascadeF64, state, taps, sections, dly, buffer);
}

VectorStatus vpIirLoadDelayF64(IirState* state, const double* src) {
  return VP_CALL(IirLoadDelayF64, state, src);
}

VectorStatus vpIirSaveDelayF64(IirState* state, double* dst) {
  return VP_CALL(IirSaveDelayF64, state, dst);
}

VectorStatus vpIirFilterF64(const double* src, double* dst, int32_t n, IirState* state) {
  return VP_CALL(IirFilterF64, src, dst, n, state);
}

VectorStatus vpIirFilterInPlaceF64(double* srcdst, int32_t n, IirState* state) {
  return VP_CALL(IirFilterInPlaceF64, srcdst, n, state);
}

VectorStatus vpIirFilterWithDelayF64(const double* src, double* dst, int32_t n, IirState* state, double* dly) {
  return VP_CALL(IirFilterWithDelayF64, src, dst, n, state, dly);
}

// One n serves both channels, so each src and dst must hold at least that many elements.
VectorStatus vpIirFilterPairWithDelayF64(const double* src0, double* dst0, double* dly0, IirState* s0,
                                         const double* src1, double* dst1, double* dly1, IirState* s1, int32_t n) {
  return VP_CALL(IirFilterPairWithDelayF64, src0, dst0, dly0, s0, src1, dst1, dly1, s1, n);
}

// Signals and states are paired by position, x0 with s0 and x1 with s1; exchanging only the states
// would still compile.
VectorStatus vpIirFilterPairInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1) {
  return VP_CALL(IirFilterPairInPlaceF64, x0, x1, n, s0, s1);
}

// Its signature matches the general pair entry, so the caller's choice of name alone selects this
// routine.
VectorStatus vpIirFilterPairSameTapsInPlaceF64(double* x0, double* x1, int32_t n, IirState* s0, IirState* s1) {
  return VP_CALL(IirFilterPairSameTapsInPlaceF64, x0, x1, n, s0, s1);
}

VectorStatus vpIirDesignBufferSize(int32_t order, int32_t* size) {
  return VP_CALL(IirDesignBufferSize, order, size);
}

// freq and ripple are neighbouring doubles, so their order here must mirror the level's
// declaration; a swap would compile silently.
VectorStatus vpIirDesignLowpassF64(int32_t order, double* taps, int32_t type, uint8_t* buffer,
                                   double freq, double ripple) {
  return VP_CALL(IirDesignLowpassF64, order, taps, type, buffer, freq, ripple);
}

VectorStatus vpIirDesignHighpassF64(int32_t order, double* taps, int32_t type, uint8_t* buffer,
                                    double freq, double ripple) {
  return VP_CALL(IirDesignHighpassF64, order, taps, type, buffer, freq, ripple);
}
