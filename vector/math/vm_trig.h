#pragma once
// Vector sine, cosine, sine-cosine, tanh and cosh of doubles. Each returns
// -6 for n < 1, then -8 for a null pointer (nothing written), else 0 or the
// warning of the last reported element: 19 for an infinite trig argument
// (result NaN), 12 for an overflowing cosh (result +infinity). The caller's
// floating-point control state is kept.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"

VectorStatus vpSinFastF64(const double* src, double* dst, int32_t n);
VectorStatus vpSinMediumF64(const double* src, double* dst, int32_t n);
VectorStatus vpCosFastF64(const double* src, double* dst, int32_t n);
VectorStatus vpSinCosFastF64(const double* src, double* sinDst, double* cosDst, int32_t n);
VectorStatus vpCoshHighF64(const double* src, double* dst, int32_t n);
VectorStatus vpTanhFastF64(const double* src, double* dst, int32_t n);

// No dispatcher for the High sine-cosine and sinh: each processor level has
// its own, and code compiled for a level (the IIR designs) calls that
// level's (vp::l0..l4), as it calls the level's wrapper of vpCoshHighF64.
// sinh gives +-infinity and 12 when |x| >= 710.475860073944; an infinity or
// NaN gives x + x.
VP_DECLARE_LEVELS(
    VectorStatus vpSinCosHighF64(const double* src, double* sinDst, double* cosDst, int32_t n);
    VectorStatus vpSinhHighF64(const double* src, double* dst, int32_t n);
    VectorStatus vpCoshHighWrapper(const double* src, double* dst, int32_t n))
