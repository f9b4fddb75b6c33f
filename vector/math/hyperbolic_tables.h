#pragma once
// Constant tables of the hyperbolic kernels, shared by every level.
#include "vector/math/vm_explog_tables.h"

namespace vp::mathtab {

extern const double kCoshHalfPow2Table128[128][3];  // {2^(j/128)/2, low part, 2^(-j/128)/2}
extern const double kCoshHalfPow2Table256[257];     // 2^(j/256)/2
extern const double kCoshHalfPow2Table16[3][16];    // columns H, L, N for 2^(+-j/16)/2
// {2^(j/64), low part} for cosh and sinh: the exponential's table.
inline constexpr const double (&kCoshPow2Table64)[64][2] = ::vp::tables::kExpHighTable;
extern const double kSinhHalfPow2Table16[4][16];    // columns 2^(j/16)/2, low, 2^(-j/16)/2, low
extern const double kSinhSplitPow2Table128[128][2]; // {2^(j/128)/2 - 2^(-j/128)/2, 2^(-j/128)/2}
extern const double kTanhPolyRows[60][16];
extern const double kTanhPolyColumns[19][16];

}  // namespace vp::mathtab
