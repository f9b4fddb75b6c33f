#pragma once
// Clipping and replacement of doubles in place. Each entry runs the variant
// of the current processor level; all levels give the same results.
//
// Statuses: -8 a null vector, -6 a count below 1, -19 (replace outside only)
// levelLo > levelHi; nothing is changed on an error.
#include <cstdint>

#include "vector/frame/status.h"
#include "vector/signal/arith_status.h"

// Elements above (below) the level, and NaN elements, become the level.
VectorStatus vpClipAboveInPlaceF64(double* srcdst, int32_t n, double level);
VectorStatus vpClipBelowInPlaceF64(double* srcdst, int32_t n, double level);
// Elements above the level become value; NaN elements stay.
VectorStatus vpReplaceAboveInPlaceF64(double* srcdst, int32_t n, double level, double value);
// Elements below the level, and NaN elements, become value.
VectorStatus vpReplaceBelowInPlaceF64(double* srcdst, int32_t n, double level, double value);
// Below levelLo (and NaN) becomes valueLo, above levelHi becomes valueHi.
VectorStatus vpReplaceOutsideInPlaceF64(double* srcdst, int32_t n, double levelLo, double valueLo,
                                        double levelHi, double valueHi);
