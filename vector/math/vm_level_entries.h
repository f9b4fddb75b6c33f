#pragma once
// Per-level variants of the vector-math entries: each forwards to one slot
// of its own level's function table. vpSqrtHighF64 (dst[i] = sqrt(src[i]))
// and vpPowConstHighF64 (dst[i] = src[i]^b) have no dispatched entry: the
// filter designs of a level call that level's variant directly.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"
#include "vector/math/vm_declare.h"

#define VM_EXPLOG_LEVEL_ENTRIES(X)                                                        \
  X(VectorStatus vpRecipFastF64(const double* src, double* dst, int32_t n))               \
  X(VectorStatus vpRecipHighF64(const double* src, double* dst, int32_t n))               \
  X(VectorStatus vpTruncF64(const double* src, double* dst, int32_t n))                   \
  X(VectorStatus vpSplitIntFracF64(const double* src, double* intDst, double* fracDst,    \
                                   int32_t n))                                            \
  X(VectorStatus vpLnHighF64(const double* src, double* dst, int32_t n))                  \
  X(VectorStatus vpExpFastF64(const double* src, double* dst, int32_t n))                 \
  X(VectorStatus vpSqrtHighF64(const double* src, double* dst, int32_t n))                \
  X(VectorStatus vpPowConstHighF64(const double* src, double b, double* dst, int32_t n))

VP_DECLARE_LEVELS(VM_EXPLOG_LEVEL_ENTRIES(VM_DECLARE_ONE))
