#pragma once
// Constant tables of the root, cube-root, power-3/2 and power kernels
// (generated).

namespace vp::tables {
extern const double kSqrtSeedTable[512];
extern const double kRecipSqrtSeedTable[65];
extern const double kCbrtRootPairTable[96][2];
extern const double kCbrtSeedTable[32];
extern const double kCbrtRemainderPairTable[3][2];
extern const double kCbrtEstimateRootHi[16];
extern const double kCbrtEstimateRootLo[16];
extern const double kThirdPowersOfTwoHi[8];
extern const double kThirdPowersOfTwoLo[8];
extern const double kRecipCbrtRootPairTable[96][2];
extern const double kRecipCbrtSeedTable[97];
extern const double kRecipCbrtEstimateRootHi[16];
extern const double kRecipCbrtEstimateRootLo[16];
extern const double kRecipThirdPowersOfTwoHi[8];
extern const double kRecipThirdPowersOfTwoLo[8];
extern const double kPowTwoThirdsPairTable[96][2];
extern const double kPowTwoThirdsMantissaHi[16];
extern const double kPowTwoThirdsMantissaLo[16];
extern const double kPowThreeHalvesRecipTable[32];
extern const double kPowThreeHalvesNegRecipTable[32];
extern const double kPowThreeHalvesPowerTable[64][2];
extern const double kPowConstLog2RecipTable[1025];
extern const double kPowConstLog2Table[1025][2];
// Row 64's low part is one unit below the nearest, so the even rows are
// not kExpHighTable's.
extern const double kPowConstExp2Table[128][2];
extern const double kPowSpecialR1[33];
extern const double kPowSpecialLog1[33][2];
extern const double kPowSpecialR2[33];
extern const double kPowSpecialLog2[33][2];
extern const double kPowSpecialR3[129];
extern const double kPowSpecialLog3[129][2];
extern const double kPowConstFastExp2Table[2049];
}  // namespace vp::tables
