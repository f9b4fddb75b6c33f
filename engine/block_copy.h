#pragma once
// Copies of up to an engine block of samples. A whole block, as nearly
// every such copy is, then has a size known at compile time, and the copy is
// made in place rather than by a library call (several of those per engine
// block add up).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/context.h"

inline void CopySamples(double* to, const double* from, int32_t n) {
  constexpr int32_t kBlock = EngineContext::kBlock;
  if (n == kBlock) std::memcpy(to, from, sizeof(double) * kBlock);
  else std::memcpy(to, from, sizeof(double) * size_t(n));
}
