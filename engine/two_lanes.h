#pragma once
// Two doubles in one 128-bit register (the compiler's vector extension).
// Where each sample waits on the one before, a line's left and right
// channels run side by side, a lane each, with the very operations of the
// one-channel code; a lane-wise comparison gives a mask of all ones or zero.
#include <cstdint>

typedef double TwoDoubles __attribute__((vector_size(16)));
typedef int64_t TwoMasks __attribute__((vector_size(16)));
