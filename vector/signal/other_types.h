#pragma once
// Kernels of the sample types the plug-in itself never asks for: 8-, 16- and
// 32-bit integers, floats and complex samples. They have no public entry;
// each exists only at the processor levels named beside it and is reached
// through VP_LEVEL_TABLE (vector/frame/dispatch.h). Kernels check nothing:
// every declaration states what the caller guarantees.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"

// ---------------------------------------------------------------------------
// Float and complex division, square, square root and sum kernels.
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Scaled integer divisions.
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Integer squares and square roots.
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Threshold kernels of the other sample types.
// ---------------------------------------------------------------------------

