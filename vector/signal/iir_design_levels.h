#pragma once
// Internal routines of the IIR design, one copy per processor level. Only
// the design entries of the same level call them; tests reach them here.
#include <cstdint>

#include "vector/frame/dispatch.h"

VP_DECLARE_LEVELS(VectorStatus IirDesignEigenvalues(double* a, int32_t n, double* re,
                                                    double* im));
VP_DECLARE_LEVELS(VectorStatus IirDesignInvertMatrix(const double* src, int32_t srcRow,
                                                     int32_t srcCol, double* work, double* dst,
                                                     int32_t dstRow, int32_t dstCol,
                                                     int32_t n));
VP_DECLARE_LEVELS(void IirDesignPolesToStateSpace(double* p, double* A, double* B, double* C,
                                                  double* D, double* F, double k, double* G,
                                                  int32_t* H, int32_t n, double* M));
VP_DECLARE_LEVELS(void IirDesignBilinearStateSpace(double* A, double* B, double* C, double* D,
                                                   int32_t n, double* W, double fs));
VP_DECLARE_LEVELS(VectorStatus ZeroComplexF64(double* dst, int32_t n));
VP_DECLARE_LEVELS(VectorStatus CopyComplexF64(const double* src, double* dst, int32_t n));
