#pragma once
// Small helpers shared by the effect blocks: the setter hand-over (inputs
// stored by a setter, derived at the start of the next block), running an
// inner block, and the range checks that every outside value passes before
// it becomes a count, an index or a length.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "vector/frame/vp.h"

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

namespace fx {

// A setter has stored new inputs; the block derives from them at the start
// of its next RunBlock.
inline void MarkChanged(DSPShell& b) { b.dirty.store(1, std::memory_order_release); }
// Audio thread: whether inputs changed since the last call.
inline bool TakeChanged(DSPShell& b) { return b.dirty.exchange(0, std::memory_order_acq_rel) != 0; }

// The block an effect writes: output 1, or input 1 when the owner runs it
// in place without an output pointer.
inline double* OutputBlock(DSPShell& b) { return b.output1 ? b.output1 : const_cast<double*>(b.input1); }

// Runs an inner block from `in` to `out` on its first channel; its second
// pair reads zeros and writes the discard block. A bypassed inner block
// passes its input through, so its owner never reads a stale block.
inline void RunInner(DSPShell& inner, const double* in, double* out) {
  inner.SetChannels(in, out, inner.ctx.Zero(), inner.ctx.Discard());
  if (inner.bypass.load()) {
    if (in != out) vpCopyF64(in, out, DSPShell::kBlock);
    return;
  }
  inner.RunBlock();
}

// The denormal guard of recursive states: values far below audibility
// (under about 1e-31) become 0, so a decaying state never turns
// subnormal. Once per block is enough: no state falls from 1e-31 to the
// subnormal range within 32 samples. A non-finite value becomes 0 as
// well: a state that holds one would otherwise keep it for good, silencing
// or poisoning the output after the signal is finite again.
inline double FlushTiny(double v) {
  const double r = (v + 1e-15) - 1e-15;
  return r - r == 0.0 ? r : 0.0;
}
inline void FlushTiny(double* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = FlushTiny(v[i]);
}

// Sample-and-hold: the phase advances by `step` per sample and, each time it
// passes 1, the held value takes the input sample; the output is the held
// value. `in` may be `out`.
// A sample-and-hold step of the 44.1 kHz design at `rate`: a held sample
// lasts as long at every rate. A step of 1 (every sample taken) stays 1.
inline double HoldStepAtRate(double step, double rate) {
  return step >= 1.0 ? step : std::min(1.0, step * (44100.0 / rate));
}

inline void SampleHold(const double* in, double* out, double step, double* phase, double* held) {
  double p = *phase, h = *held;
  for (int32_t i = 0; i < DSPShell::kBlock; ++i) {
    p += step;
    if (p >= 1.0) {
      p -= 1.0;
      h = in[i];
    }
    out[i] = h;
  }
  *phase = p, *held = h;
}

// Whether every one of n samples is finite: a test of the exponent bits,
// which the compiler runs over whole registers, so that a block's check
// costs next to nothing beside the block.
template <class T>
bool AllFinite(const T* x, int32_t n) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  constexpr Bits exponent = sizeof(T) == 8 ? Bits(0x7ff0000000000000ull) : Bits(0x7f800000u);
  Bits any = 0;
  for (int32_t i = 0; i < n; ++i) {
    Bits b;
    std::memcpy(&b, x + i, sizeof b);
    any |= Bits((b & exponent) == exponent);
  }
  return any == 0;
}
// Non-finite samples become 0, the rest stay as they are.
inline void ZeroNonFinite(double* x, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) x[i] = 0.0;
}

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// v truncated towards zero after clamping to [lo, hi], so that any finite
// value converts safely (NaN gives lo).
inline int32_t TruncClamped(double v, int32_t lo, int32_t hi) {
  if (!(v >= double(lo))) return lo;
  if (v >= double(hi)) return hi;
  return int32_t(v);
}

// The modulation of parameter k as its depth and source values. The handler
// rewires the pointers from other threads while the block renders, so each
// is loaded once and checked before it is read; false when k is unmodulated.
struct ModValues {
  double depth = 0.0;
  double source = 0.0;
  const double* sourceBlock = nullptr;  // the source's whole block
};
inline bool LoadMod(const DSPShell& b, int32_t k, ModValues* m) {
  const double* d = b.depth[k].load();
  const double* s = b.source[k].load();
  if (!d || !s) return false;
  m->depth = LoadRelaxed(d);
  m->sourceBlock = s;
  m->source = LoadRelaxed(s);
  return true;
}

// The modulation of parameter k when both its depth and its source are set.
inline bool HasModPair(const DSPShell& b, int32_t k) { return b.depth[k].load() && b.source[k].load(); }

}  // namespace fx
