#pragma once
// Layout of an IirState inside the caller's buffer. Shared by every level's
// state, run and kernel code; nothing here depends on the level.
#include <cstddef>
#include <cstdint>

#include "vector/signal/iir.h"

struct IirState {
  uint32_t kind;        // kKindDirect / kKindCascade; anything else is not a state
  double* taps;         // Direct: b0..bN, a1..aN (+1 spare). Cascade: b0 b1 b2 a1 a2 per section
  double* delayLine;    // Direct: d[0..N-1] + guard d[N] = 0. Cascade: d0 d1 per section
  int32_t delayLength;  // N for Direct, 2*S for Cascade
  double* tapPairs;     // numerator taps, each twice
  double* lookahead;    // look-ahead matrix / block table / section look-ahead
  int32_t sectionCount; // S for Cascade, 0 for Direct
  double* stepTaps;     // Cascade: b0 b0 b1 b2 c1 c2 per section
  double* workArea;     // block buffer of kIirBlock doubles
};

namespace vp::iir {

inline constexpr size_t kHeaderBytes = 112;
inline constexpr int32_t kBlock = 1024;
inline constexpr size_t kWorkBytes = kBlock * sizeof(double);
static_assert(sizeof(IirState) <= kHeaderBytes, "header must fit its 112 bytes");

inline uint8_t* alignUp(uint8_t* p, uintptr_t to) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return p + ((to - (a & (to - 1))) & (to - 1));
}

inline bool validKind(const IirState* s) {
  return s->kind == kKindDirect || s->kind == kKindCascade;
}

// Doubles in the look-ahead area of a Direct state.
inline size_t directLookaheadDoubles(int64_t order, bool blockTable) {
  if (blockTable && order >= 2 && order <= 8) return static_cast<size_t>(16 * order + 64);
  return static_cast<size_t>(4 * order + 12);
}

// Bytes a Direct state occupies after its aligned start.
inline size_t directStateBytes(int64_t order, bool blockTable) {
  size_t n = static_cast<size_t>(order);
  return kHeaderBytes + (16 * n + 16) + ((8 * n + 23) & ~size_t{15}) + (16 * n + 16) +
         8 * directLookaheadDoubles(order, blockTable) + kWorkBytes;
}

// The cascade buffer size rule, in 64 bits.
inline int64_t cascadeStateBytes(int64_t sections) {
  return ((40 * sections + 15) & ~int64_t{15}) + 272 * sections + 8368;
}

}  // namespace vp::iir
