/*
 * Fills one block per Step call for a step gate, a table LFO and a two-input combiner, and four
 * block-rate values for the global modulator. The setters ignore non-finite values. Each Step
 * copies its settings into locals, so that one choice holds for the block, and carries only phase,
 * position, smoothing and flag state over to the next. The sources are reached through pointers
 * that may be null, and each unit then falls back to an input of its own.
 */
#include "engine/modulators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/roessler.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"

namespace {
bool Finite(double v) { return std::isfinite(v); }

// The one-pole glide y = a y + b x (with the guard against subnormals) over
// a block in place, from and back into `state`. With a = 0 (b = 1) and a
// finite state, a y is a zero whose sign the sum drops, so every value is
// b x + guard on its own: the chain from sample to sample, which bounds the
// loop's speed, is not needed until a value turns non-finite.
void GlideInPlace(double* v, int32_t n, double a, double b, double& state) {
  double s = state;
  int32_t i = 0;
  if (a == 0.0 && std::isfinite(s)) {
    while (i < n) {
      s = v[i] * b + 1e-15;
      v[i++] = s - 1e-15;
      if (!std::isfinite(s)) break;
    }
  }
  // After a break this takes up at the next sample: 0 times infinity is NaN, which must spread
  // through the rest as it would in the plain recursion.
  for (; i < n; ++i) {
    s = s * a + v[i] * b + 1e-15;
    v[i] = s - 1e-15;
  }
  state = s;
}
}  // namespace

ArpGate::ArpGate(EngineContext& c) : DSPShell(c, false), glide(c.Rate()) {
  // 5 ms is also what mGlideMs and mGlideApplied start at, so the first Step has no time to set
  // again.
  glide.SetTimeSeconds(0.005, c.Rate());
}

void ArpGate::SetStep(int32_t k, double v) {
  if (k >= 0 && k < kSteps && Finite(v)) steps[k] = v;
}
void ArpGate::SetLength(double n) {
  // Clamped before the cast, which is undefined for a double outside the integer's range; 7.9
  // becomes 7.
  if (Finite(n)) length = int32_t(std::clamp(n, 1.0, double(kSteps)));
}
void ArpGate::SetDirection(double d) {
  if (Finite(d) && d >= 0.0 && d <= 3.0) direction = int32_t(d);
}
void ArpGate::SetClockMode(double m) {
  if (Finite(m)) clockMode = m != 0.0 ? 1 : 0;
}
void ArpGate::SetStepRate(double s) {
  if (Finite(s)) stepRate = std::clamp(s, 0.0, 1024.0);
}
void ArpGate::SetGlideMs(double ms) {
  if (Finite(ms)) mGlideMs = std::clamp(ms, 0.0, 10000.0);
}

int32_t ArpGate::RandomIndex(int32_t randValue, int32_t n) {
  n = std::clamp(n, 1, kSteps);
  // As a float, 2147483647 rounds up to 2147483648, so r can be exactly 1 and the product n; the
  // clamp brings that back to n - 1.
  float r = float(randValue) / 2147483648.0f;
  return std::clamp(int32_t(float(n) * r), 0, n - 1);
}

void ArpGate::Step(const ModClock& clock) {
  double g = mGlideMs;
  if (g != mGlideApplied) {
    glide.SetTimeSeconds(g * 0.001, ctx.Rate());
    mGlideApplied = g;
  }
  int32_t n = std::clamp(length.load(), 1, kSteps);
  int32_t dir = direction;
  int32_t before = stepIndex;
  int32_t index = stepIndex;
  bool synced = clockMode == 1;
  if (synced) {
    double p = std::floor(clock.beatPosition * stepRate);
    // Written as a negated range so that NaN fails it too; the cast below then fits.
    if (!(p >= 0.0 && p <= 1e15)) p = 0.0;
    position = int64_t(p);
  } else {
    const uint8_t* t = advanceTrigger;
    if (t) {
      // Counts only the rise of the flag: held over several blocks, it advances one step.
      if (*t && previousTrigger < 1.0) ++position;
      previousTrigger = *t ? 1.0 : 0.0;
    } else {
      // Steps per block: at tempo 120, 4 steps per beat and 48000 Hz it adds 0.00533, one step in
      // 187.5 blocks or 0.125 s.
      freePhase += double(float(clock.tempo)) * stepRate * 32.0 / ctx.Rate() / 60.0;
      if (Finite(freePhase)) {
        position += int64_t(freePhase);
      } else {
        freePhase = 0.0;
      }
    }
  }
  // Past its first cycle a synced count differs from the wrapped lastPosition in every block; the
  // index is then worked out again, to the same result while the settings stand.
  if (position != lastPosition) {
    // RANDOM leaves the position unwrapped, so the test above lets through one draw per step, not
    // one per block.
    if (dir == 3) {
      index = RandomIndex(ctx.Rand(), n);
    } else {
      // A synced count wraps round the cycle; a free or triggered one
      // starts it again.
      int64_t cycle = dir == 2 ? 2 * n : n;
      if (synced) {
        position %= cycle;
      } else if (position >= cycle || position < 0) {
        position = 0;
      }
      int32_t p = int32_t(position);
      // Direction 2 plays both end steps twice: with n = 4, positions 0 to 7 give 0 1 2 3 3 2 1 0.
      index = dir == 0 ? p : dir == 1 ? n - 1 - p : p < n ? p : 2 * n - 1 - p;
    }
    lastPosition = position;
  }
  if (freePhase >= 1.0) freePhase -= 1.0;
  stepIndex = std::clamp(index, 0, kSteps - 1);
  double step = steps[stepIndex];
  double v = step * stepScale + stepOffset;
  vpMulConstF64(glide.Ramp(v), outputBlock, kBlock, outputScale);
  // previousLevel still holds the first output sample of the block before, so it must be updated
  // after this. With a long glide the flag can stay up for several blocks while the output climbs.
  levelFlag = previousLevel < 1.0 && step >= 1.0;
  startFlag = before != 0 && stepIndex == 0;
  previousLevel = std::clamp(outputBlock[0], -1.0, 1.0);
}

void LfoUnit::SetTableLength(double n) {
  if (Finite(n)) tableLength = int32_t(std::clamp(n, 1.0, double(kTable)));
}
void LfoUnit::SetPhaseOffset(double n) {
  if (Finite(n)) phaseOffset = int32_t(std::clamp(n, 0.0, double(kTable - 1)));
}

void LfoUnit::Step(const ModClock& clock) {
  double sampleRate = ctx.Rate();
  double len = double(std::clamp(tableLength.load(), 1, kTable));
  double lo = ctx.lfoIncrementLow, hi = ctx.lfoIncrementHigh;
  double sync = syncValue;
  // In cycles per second; a sync value other than 0 replaces the rate and follows the tempo.
  double r = sync != 0.0 ? sync * clock.tempo : double(rate);
  const double* fm = frequencyMod;
  // Only the first sample of the modulation block is read, so the frequency holds for the block.
  if (fm) r = *fm * frequencyModDepth * 500.0 + r;
  double inc = len * r / sampleRate;
  // std::clamp lets NaN through, and one NaN added to the phase would stay there.
  increment = std::isnan(inc) ? lo : std::clamp(inc, lo, hi);
  const double* tab = table;
  const uint8_t* trig = trigger;
  bool trigSet = trig && *trig;
  bool looping = loop, latched = latch, hold = sampleHold, backwards = reverse;
  double d = depth, off = offset, scale = tableScale;
  int32_t last = int32_t(len) - 1;
  int32_t phaseOff = phaseOffset;
  bool taken = false;
  if (!tab) {
    for (double& o : outputBlock) o = off;
  } else {
    // The phase and its step in registers: the table and the block could
    // otherwise be taken to overlap them.
    double ph = phase;
    const double step = increment;
    for (int32_t i = 0; i < DSPShell::kBlock; ++i) {
      bool restarted = false;
      ph += step;
      if (ph >= len) {
        if (looping) {
          ph -= len;
          restarted = true;
        } else if (trigSet) {
          ph = 0.0;
          restarted = true;
        } else {
          // A one-shot that has ended parks here and keeps reading the last entry, until a trigger
          // restarts it.
          ph = len;
        }
      }
      // The trigger is one flag for the whole block, so it restarts the phase at the first sample
      // only. Latched, it is passed over until a one-shot has run out.
      if (trigSet && !taken && !latched) {
        ph = 0.0;
        restarted = true;
        taken = true;
      }
      if (hold) {
        if (restarted) heldValue = double(ctx.Rand()) / 2147483647.0;
        outputBlock[i] = (2.0 * heldValue - 1.0) * d + off;
      } else {
        // The mask wraps at 4096 whatever length is set: phase 4000 with offset 200 reads entry
        // 104. It relies on kTable being a power of two.
        int32_t k = (int32_t(std::min(ph, double(last))) + phaseOff) & (kTable - 1);
        if (backwards) k = std::clamp(int32_t(len) - 1 - k, 0, kTable - 1);
        double v = std::clamp(tab[k] * scale, -1.0, 1.0);
        outputBlock[i] = v * d + off;
      }
    }
    phase = ph;
  }
  double a = std::clamp(glide.load(), 0.0, 1.0), b = 1.0 - a;
  GlideInPlace(outputBlock, DSPShell::kBlock, a, b, glideState);
  // Scaled after the glide, so glideState stays unscaled and a change of finalScale takes effect
  // at once.
  vpMulConstInPlaceF64(outputBlock, DSPShell::kBlock, finalScale);
  value = outputBlock[0];
}

void LogicUnit::Step() {
  constexpr int32_t n = DSPShell::kBlock;
  double* s1 = work;
  double* s2 = work + n;
  const double* a = source1;
  const double* b = source2;
  if (a) {
    vpMulConstF64(a, s1, n, depth1);
  } else {
    vpZeroF64(s1, n);
  }
  if (b) {
    vpMulConstF64(b, s2, n, depth2);
  } else {
    vpZeroF64(s2, n);
  }
  // The operation chosen once a block, not once a sample.
  auto combine = [&](auto f) {
    for (int32_t i = 0; i < n; ++i) s1[i] = f(s1[i], s2[i]);
  };
  auto sign = [](double x) { return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0; };
  switch (int32_t(op)) {
    case 0: combine([](double x1, double x2) { return x1 + x2; }); break;
    case 1:
      // Without a second source the first passes unchanged, where a product with the zeroed buffer
      // would be silent.
      if (b) combine([](double x1, double x2) { return x1 * x2; });
      break;
    case 2:
      // The smaller magnitude with the first input's sign: -0.8 and 0.3 give -0.3.
      combine([&](double x1, double x2) { return sign(x1) * std::min(std::fabs(x1), std::fabs(x2)); });
      break;
    case 3:
      combine([&](double x1, double x2) { return sign(x1) * std::max(std::fabs(x1), std::fabs(x2)); });
      break;
    case 4: combine([](double x1, double x2) { return std::min(x1, x2); }); break;
    case 5: combine([](double x1, double x2) { return std::max(x1, x2); }); break;
    // The first input passes only while the second's magnitude does not exceed its own.
    case 6: combine([](double x1, double x2) { return std::fabs(x2) > std::fabs(x1) ? 0.0 : x1; }); break;
    case 7: combine([](double x1, double x2) { return x1 > x2 ? 1.0 : 0.0; }); break;
    case 8: combine([](double x1, double x2) { return x1 < x2 ? 1.0 : 0.0; }); break;
    default: vpZeroF64(s1, n); break;
  }
  double ca = std::clamp(smoothing.load(), 0.0, 1.0), cb = 1.0 - ca;
  GlideInPlace(s1, n, ca, cb, state);
  const double* dm = depthMod;
  double od = outputDepth;
  if (dm) {
    double dd = depthModDepth;
    for (int32_t i = 0; i < n; ++i) s1[i] *= dm[i] * dd + od;
  } else {
    vpMulConstInPlaceF64(s1, n, od);
  }
  for (int32_t i = 0; i < n; ++i) s1[i] = std::clamp(s1[i], -1.0, 1.0);
}

// The cap holds from a block increment of about 0.0276 up; explicit Euler steps that are too long
// make the orbit run off.
void MultiLFO::AfterFrequencyChange() { dt = std::min(BlockIncrement() * 2.9, 0.08); }

void MultiLFO::SetRate(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return;
  mRateFactor = sampleRate / rate;
  // dt is derived from the rate factor, so it has to be worked out again here.
  AfterFrequencyChange();
}

void MultiLFO::Step() {
  if (lfoPhase >= 1.0) {
    // The phase runs from -1 to 1, and the block that wraps adds no increment: 1.01 becomes -0.99.
    lfoPhase -= 2.0;
  } else {
    lfoPhase += BlockIncrement();
  }
  phase = lfoPhase;
  int32_t w = wave;
  if (w == 0) {
    // The chaotic mode has two distinct outputs and uses neither offset nor depth; lfoPhase runs
    // on beneath it.
    roessler::EulerStep(x, y, z, dt);
    outputs[0] = x * roessler::kScaleX;
    outputs[1] = y * roessler::kScaleY;
  } else {
    double p = lfoPhase;
    switch (w) {
      case 1: waveValue = std::sin(std::numbers::pi * p); break;
      case 2: waveValue = p; break;
      case 3: waveValue = -p; break;
      case 4: waveValue = p >= 0.0 ? 1.0 : -1.0; break;
      // A triangle: 1 at phase 0, 0 at 0.5 and -1 at either end.
      default: waveValue = 1.0 - std::fabs(2.0 * p); break;
    }
    double o = (waveValue + offset) * depth;
    outputs[0] = o;
    outputs[1] = o;
  }
  outputs[2] = -outputs[0];
  outputs[3] = -outputs[1];
}

void ArpGate::FollowRate() {
  DSPShell::FollowRate();
  // The free-running step count needs nothing here, since Step reads the rate in every block.
  glide.FollowRate(ctx.Rate());
}
