#pragma once
// Constant tables of the sine and cosine kernels, shared by every level.
#include <cstdint>

namespace vp::mathtab {

// Entry e: floor(2^(e - 883) / (2 pi)) mod 2^192 as three words, most
// significant first.
extern const uint64_t kInvTwoPiTable[2048][3];
// Entry j for the angle 2 pi j / 512: {E0, E1, E2, E3} with E0 + E1 = cos,
// E1 a power of two, E2 + E3 = sin.
extern const double kSinAngleTable[512][4];
// kSinAngleTable rotated by a quarter period: E0 + E1 = -sin, E2 + E3 = cos.
extern const double kCosAngleTable[512][4];
// Row j for the angle j pi / 32: {T0, T1, T2, T3}; T3 a power of two,
// T0 + T3 = cos, T1 + T2 = sin.
extern const double kFastAngleTable[64][4];
// 4/pi in 25-bit groups, each at its own weight in 4/pi * 2^200.
extern const double kFourOverPiChunks[50];
// Entry j for the angle j pi / 16: sin and cos rounded to nearest, and the
// upper 32 bits of their rounding errors in one word (cosine's high).
extern const double kPi16SinTable[16];
extern const double kPi16CosTable[16];
extern const uint64_t kPi16TailTable[16];

}  // namespace vp::mathtab
