#pragma once
// Reciprocal, truncation and integer/fraction split of double vectors.
// Every entry returns -6 when n < 1, then -8 for a null pointer (nothing is
// touched in either case), else 0 or the warning of the last reported
// element. The caller's floating-point control settings survive the call.
#include <cstdint>

#include "vector/frame/status.h"

// dst[i] = 1/src[i], Fast accuracy (relative error about 2^-28 at worst).
// A zero gives the infinity of its sign and warning 18; a subnormal of
// magnitude at most 2^-1024, whose reciprocal lies beyond the largest
// double, gives the infinity of its sign and warning 12 (no warning of
// either kind on Avx512 processors).
VectorStatus vpRecipFastF64(const double* src, double* dst, int32_t n);
// dst[i] = 1/src[i], High accuracy; a zero gives +-infinity and warning 18,
// a subnormal of magnitude at most 2^-1024 +-infinity and warning 12.
VectorStatus vpRecipHighF64(const double* src, double* dst, int32_t n);
// dst[i] = src[i] rounded toward zero; dst may equal src.
VectorStatus vpTruncF64(const double* src, double* dst, int32_t n);
// intDst[i] = trunc(src[i]), fracDst[i] = src[i] - intDst[i] with the sign of
// src[i]. Either output may equal src; if both outputs are one array it ends
// up holding the fractions.
VectorStatus vpSplitIntFracF64(const double* src, double* intDst, double* fracDst, int32_t n);
