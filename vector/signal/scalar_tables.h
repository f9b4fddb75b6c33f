#pragma once
// Constant tables of the scalar elementary functions, shared read-only by
// the copies of every processor level (generated: scalar_tables.cpp).
#include <cstdint>

namespace vp::scalar {

// Power, plain kernel: log2(a/R_i) for the 513 reciprocals, 2^(j/256).
extern const double kPowLog[513][2];
extern const double kPowExp[256][2];

// Power, fused kernel: reciprocal and -log2 of it for 129 rows (row 128
// repeats row 127), then 2^(j/128) as fraction bits and relative remainder.
extern const double kPowFmaLog[129][3];
struct PowFmaExpRow {
  uint64_t fraction;
  double rel;
};
extern const PowFmaExpRow kPowFmaExp[128];

// Sine and cosine: plain rows of j*pi/32, fused rows of j*pi/64.
extern const double kSinCos[64][4];
extern const double kSinCosFma[128][4];

// Tangent: plain rows of j*pi/32 (22 words), fused rows of j*pi/128.
extern const double kTan[32][22];
extern const double kTanFmaFit[128][8];
extern const double kTanFmaBase[128][4];

// 4/pi in 31-bit groups for the extended-precision reduction.
extern const long double kFourOverPi[537];

// Extended-precision coefficients of the large-argument functions.
extern const long double kX87SinCoef[8];   // S1..S8
extern const long double kX87CosCoef[8];   // C1..C8
extern const long double kX87TanNum[4];    // N0..N3
extern const long double kX87TanDen[4];    // D0..D3
extern const long double kX87CotEven[6];   // A0..A5
extern const long double kX87CotOdd[6];    // B0..B5
extern const long double kX87NegPiOver4;

}  // namespace vp::scalar
