#pragma once
// Scalar elementary functions of one double, one copy per processor level,
// called directly by the design code of the same level (no dispatch).
#include "vector/frame/dispatch.h"

VP_DECLARE_LEVELS(double vpScalarSin(double x));
VP_DECLARE_LEVELS(double vpScalarCos(double x));
VP_DECLARE_LEVELS(double vpScalarTan(double x));
VP_DECLARE_LEVELS(double vpScalarPow(double x, double y));
VP_DECLARE_LEVELS(double vpScalarSqrt(double x));
