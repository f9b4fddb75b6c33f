/*
 * Declares the sine, cosine and hyperbolic kernel entries and holds no executable code. One list
 * macro keeps the signatures and hands each to a macro of the caller's choice; it is expanded here
 * across the processor levels, and the level sources expand it again inside their own namespace. A
 * definition must therefore match its list entry exactly: with changed parameters it becomes a
 * separate overload, and callers of the declared form fail to link.
 */
#pragma once
// Sine, cosine and hyperbolic kernels of every processor level. Each level's
// function table (vm_tables) fills its Sin, Cos, SinCos, Tanh, Cosh and Sinh
// slots from these declarations.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"
#include "vector/math/vm_declare.h"

// X receives a whole declaration as one argument, because the parentheses of the parameter list
// shield its commas. Nothing separates the entries, so X has to supply the closing semicolon
// itself.
#define VM_TRIG_KERNELS(X)                                                             \
  X(VectorStatus vpSinFastKernel(const double* src, double* dst, int32_t n))           \
  X(VectorStatus vpSinMediumKernel(const double* src, double* dst, int32_t n))         \
  X(VectorStatus vpCosFastKernel(const double* src, double* dst, int32_t n))           \
  X(VectorStatus vpCosMediumKernel(const double* src, double* dst, int32_t n))         \
  X(VectorStatus vpSinCosFastKernel(const double* src, double* sinDst, double* cosDst, \
                                    int32_t n))                                        \
  X(VectorStatus vpSinHighKernel(const double* src, double* dst, int32_t n))           \
  X(VectorStatus vpCosHighKernel(const double* src, double* dst, int32_t n))           \
  X(VectorStatus vpSinCosMediumKernel(const double* src, double* sinDst, double* cosDst, \
                                      int32_t n))                                      \
  X(VectorStatus vpSinCosHighKernel(const double* src, double* sinDst, double* cosDst, \
                                    int32_t n))                                        \
  X(VectorStatus vpSinhHighKernel(const double* src, double* dst, int32_t n))          \
  X(VectorStatus vpSinhMediumKernel(const double* src, double* dst, int32_t n))        \
  X(VectorStatus vpSinhFastKernel(const double* src, double* dst, int32_t n))          \
  X(VectorStatus vpCoshHighKernel(const double* src, double* dst, int32_t n))          \
  X(VectorStatus vpCoshMediumKernel(const double* src, double* dst, int32_t n))        \
  X(VectorStatus vpCoshFastKernel(const double* src, double* dst, int32_t n))          \
  X(VectorStatus vpTanhHighKernel(const double* src, double* dst, int32_t n))          \
  X(VectorStatus vpTanhMediumKernel(const double* src, double* dst, int32_t n))        \
  X(VectorStatus vpTanhFastKernel(const double* src, double* dst, int32_t n))

// The names carry no level suffix: the enclosing namespace tells the levels apart, so unqualified
// calls between kernels stay within one level.
VP_DECLARE_LEVELS(VM_TRIG_KERNELS(VM_DECLARE_ONE))

// Level wrappers of the dispatched entries (vm_tables); vm_trig.h declares
// the ones that level code calls directly.
VP_DECLARE_LEVELS(
    VectorStatus vpSinFastWrapper(const double*, double*, int32_t);
    VectorStatus vpSinMediumWrapper(const double*, double*, int32_t);
    VectorStatus vpCosFastWrapper(const double*, double*, int32_t);
    VectorStatus vpSinCosFastWrapper(const double*, double*, double*, int32_t);
    VectorStatus vpTanhFastWrapper(const double*, double*, int32_t))
