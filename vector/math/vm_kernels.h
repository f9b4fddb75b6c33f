/*
 * Lists function signatures once and hands each to a macro chosen by the includer, so that all
 * processor levels declare the same set. In the logarithm's level file the list is expanded inside
 * the level's namespace, ahead of the definitions. A kernel there takes a whole array of n
 * elements and returns one status, while the special-case routine takes one element by pointer,
 * writes its result through r and returns that element's own code. A level may let one accuracy
 * stand in for another: the logarithm's Medium kernel calls High at levels 0 and 1.
 */
#pragma once
// Kernels and special-case routines of the reciprocal, root, cube-root, rounding,
// logarithm, exponential and power families, one set per processor level.
// Included inside the level files (namespace vp::VP_NS) and, through
// VP_DECLARE_LEVELS, by plain sources.
#include <cstdint>

#include "vector/frame/status.h"
#include "vector/math/vm_declare.h"

// X receives each signature as a single argument, since the commas sit inside the parameter list's
// parentheses. Nothing separates the entries, so X must supply the semicolon. Keep the backslash
// on each line but the last, and put no // comment inside: lines are joined first, so it would
// swallow the rest of the list. Change a parameter list here and in the level definitions
// together, otherwise the definition becomes a separate overload and calls to the declared one
// fail to link. Special cases return 0 for ordinary input: vmLnSpecialCase gives 0 for 2.0, but
// for -1.0 writes NaN and returns kDomain, and for 0.0 writes -inf and returns kSingularity.
#define VM_EXPLOG_KERNELS(X)                                                        \
  X(VectorStatus vmRecipMediumKernel(const double* src, double* dst, int32_t n))    \
  X(VectorStatus vmRecipHighKernel(const double* src, double* dst, int32_t n))      \
  X(VectorStatus vmRecipFastKernel(const double* src, double* dst, int32_t n))      \
  X(VectorStatus vmTruncKernel(const double* src, double* dst, int32_t n))          \
  X(VectorStatus vmSplitIntFracKernel(const double* src, double* intDst, double* fracDst, \
                                      int32_t n))                                   \
  X(VectorStatus vmLnMediumKernel(const double* src, double* dst, int32_t n))       \
  X(VectorStatus vmLnHighKernel(const double* src, double* dst, int32_t n))         \
  X(VectorStatus vmLnFastKernel(const double* src, double* dst, int32_t n))         \
  X(int32_t vmLnSpecialCase(const double* x, double* r))                            \
  X(VectorStatus vmExpMediumKernel(const double* src, double* dst, int32_t n))      \
  X(VectorStatus vmExpHighKernel(const double* src, double* dst, int32_t n))        \
  X(VectorStatus vmExpFastKernel(const double* src, double* dst, int32_t n))        \
  X(int32_t vmExpSpecialCase(const double* x, double* r))                           \
  X(VectorStatus vmSqrtMediumKernel(const double* src, double* dst, int32_t n))     \
  X(VectorStatus vmSqrtHighKernel(const double* src, double* dst, int32_t n))       \
  X(VectorStatus vmSqrtFastKernel(const double* src, double* dst, int32_t n))       \
  X(int32_t vmSqrtSpecialCase(const double* x, double* r))                          \
  X(VectorStatus vmRecipSqrtMediumKernel(const double* src, double* dst, int32_t n)) \
  X(VectorStatus vmRecipSqrtHighKernel(const double* src, double* dst, int32_t n))  \
  X(VectorStatus vmRecipSqrtFastKernel(const double* src, double* dst, int32_t n))  \
  X(int32_t vmRecipSqrtSpecialCase(const double* x, double* r))                     \
  X(VectorStatus vmPowThreeHalvesMediumKernel(const double* src, double* dst, int32_t n)) \
  X(VectorStatus vmPowThreeHalvesHighKernel(const double* src, double* dst, int32_t n)) \
  X(VectorStatus vmPowThreeHalvesFastKernel(const double* src, double* dst, int32_t n)) \
  X(int32_t vmPowThreeHalvesSpecialCase(const double* x, double* r))                \
  X(VectorStatus vmPowConstMediumKernel(const double* src, double b, double* dst, int32_t n)) \
  X(VectorStatus vmPowConstHighKernel(const double* src, double b, double* dst, int32_t n)) \
  X(VectorStatus vmPowConstFastKernel(const double* src, double b, double* dst, int32_t n)) \
  X(int32_t vmPowConstSpecialCase(const double* x, const double* b, double* r))     \
  X(VectorStatus vmCbrtMediumKernel(const double* src, double* dst, int32_t n))     \
  X(VectorStatus vmCbrtHighKernel(const double* src, double* dst, int32_t n))       \
  X(VectorStatus vmCbrtFastKernel(const double* src, double* dst, int32_t n))       \
  X(int32_t vmCbrtSpecialCase(const double* x, double* r))                          \
  X(VectorStatus vmPowTwoThirdsMediumKernel(const double* src, double* dst, int32_t n)) \
  X(VectorStatus vmPowTwoThirdsHighKernel(const double* src, double* dst, int32_t n)) \
  X(VectorStatus vmPowTwoThirdsFastKernel(const double* src, double* dst, int32_t n)) \
  X(int32_t vmPowTwoThirdsSpecialCase(const double* x, double* r))                  \
  X(VectorStatus vmRecipCbrtMediumKernel(const double* src, double* dst, int32_t n)) \
  X(VectorStatus vmRecipCbrtHighKernel(const double* src, double* dst, int32_t n))  \
  X(VectorStatus vmRecipCbrtFastKernel(const double* src, double* dst, int32_t n))  \
  X(int32_t vmRecipCbrtSpecialCase(const double* x, double* r))
