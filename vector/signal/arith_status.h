#pragma once
// Statuses of the arithmetic and threshold functions beyond the common ones
// of vector/frame/status.h.
#include "vector/frame/status.h"

namespace vp::signal {
inline constexpr VectorStatus kBadRelation = -5;       // clip relation neither below nor above
inline constexpr VectorStatus kDivideByZero = -10;     // division by a constant equal to 0
inline constexpr VectorStatus kLevelsReversed = -19;   // low level above the high level
inline constexpr VectorStatus kZeroDivisorWarning = 2; // a divisor element was 0
inline constexpr VectorStatus kSqrtNegativeWarning = 3;// the square root met an element < 0
}  // namespace vp::signal
