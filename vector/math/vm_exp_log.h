#pragma once
// Natural logarithm and exponential of double vectors (checks and status as
// in vm_recip.h).
#include <cstdint>

#include "vector/frame/status.h"

// dst[i] = ln(src[i]), High accuracy. A zero gives -infinity and warning 18,
// a negative argument NaN and warning 19.
VectorStatus vpLnHighF64(const double* src, double* dst, int32_t n);
// dst[i] = exp(src[i]), Fast accuracy. An overflowing result gives +infinity
// and warning 12, one in the subnormal range (or zero) warning 17.
VectorStatus vpExpFastF64(const double* src, double* dst, int32_t n);
