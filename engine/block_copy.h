#pragma once
// Copies of up to an engine block of samples. A whole block, as nearly
// every such copy is, then has a size known at compile time, and the copy is
// made in place rather than by a library call (several of those per engine
// block add up).
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/context.h"

inline void CopySamples(double* to, const double* from, int32_t n) {
  constexpr int32_t kBlock = EngineContext::kBlock;
  if (n == kBlock) {
    // Register moves: a known size can otherwise become a string move,
    // whose start-up costs more than this whole copy.
    for (int32_t i = 0; i < kBlock; i += 2) _mm_storeu_pd(to + i, _mm_loadu_pd(from + i));
  } else {
    std::memcpy(to, from, sizeof(double) * size_t(n));
  }
}
