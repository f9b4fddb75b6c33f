/*
 * Declares read-only lookup data outside the per-level namespaces, so the kernels of each
 * processor level share one copy.
 */
#pragma once
// Constant tables of the logarithm and exponential kernels (generated).

namespace vp::tables {
extern const double kLnHighTable[513][2];
extern const double kLnHigh16Hi[16];
extern const double kLnHigh16Lo[16];
extern const double kLnFast16Table[16];
extern const double kLnSpecialCaseTable[65][3];
extern const double kLnMediumTable[513];
extern const double kLnReciprocalTable[513][2];
extern const double kExpHighTable[64][2];
extern const double kExpSpecialCaseTable[64][2];
extern const double kExpFastTable[128];
extern const double kExpMediumTable[1024];
// exp16 reads this table and kExp16Low with aligned 512-bit loads, so their definitions must be
// 64-byte aligned.
extern const double kExp16Table[16];
extern const double kExp16Low[16];
}  // namespace vp::tables
