#include "engine/equaliser.h"

#include <algorithm>
#include <cmath>

#include "engine/effect_util.h"

namespace {

constexpr float kShelfRange = 24.0f;
constexpr float kPeakRange = 18.0f;

}  // namespace

EQ_M::EQ_M(EngineContext& c, int32_t layout)
    : DSPShell(c, false),
      mLayout(layout),
      mLowShelf(c, false, 23, 1, kShelfRange),
      mPeak1(c, false, 10, 1, kPeakRange),
      mPeak2(c, false, 10, 1, kPeakRange),
      mHighShelf(c, false, 24, 1, kShelfRange) {
  // The bands take their cut-off as a normalised frequency, not a knob
  // position; a frequency or gain moved by its knob glides. A shelf's gain
  // spans 36 dB, FIX EQ's and the shelves' frequencies up to five octaves
  // and 2 BAND EQ's over eight: at the glides' own pace the last tenth of
  // what a band's level lacks came 80 to 130 ms after the move, so these
  // glide at three times it. A frequency's fall still waits on the
  // cut-off's own smoother, which runs in hertz: with no glide after it, 2
  // BAND EQ's band falling from 20 kHz to 50 Hz comes within a tenth of its
  // change after 86 ms; the glide at this pace adds 9 ms to that, at its
  // own 44. A boosted bell swept across the tone at this pace peaks within
  // 2 % of the loudest bell held along the knob's travel.
  for (VpBiquad* b : mBands) {
    b->mapCutoff = false;
    b->glideCutoff = true;
    b->glidePace = 3.0;
  }
  mHz[0] = 500.0;
  mHz[3] = 3000.0;
  ApplyFrequencies();
  ClearState();
}

void EQ_M::ClearState() {
  for (VpBiquad* b : mBands) b->ClearState();
  // A rate change reaches the bands through ClearState.
  fx::MarkChanged(*this);
}

void EQ_M::SetGain(int32_t band, double v) {
  VpBiquad& b = *mBands[band];
  // A peak's gain is bipolar (-1..1 for -18..+18 dB); a shelf's is linear.
  if (band == 1 || band == 2) {
    b.gainTarget = double(2.0f * float(v) - 1.0f);
  } else {
    b.gainTarget = v;
  }
}

void EQ_M::SetFrequency(int32_t band, double hz) {
  mHz[band] = hz;
  fx::MarkChanged(*this);
}

void EQ_M::ApplyFrequencies() {
  double inv = ctx.InverseRate();
  for (int32_t b = 0; b < 4; ++b) {
    // Kept below Nyquist like every biquad design.
    float f = std::clamp(float(float(mHz[b]) * inv), 0.0f, float(VpBiquad::kMaxNormalisedFrequency));
    if (std::isnan(f)) f = 0.0f;
    mBands[b]->cutoffTarget = double(f);
  }
  mAppliedInverseRate = inv;
}

void EQ_M::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  // Per layout: what indices 0..3 address (band, or band + 10 for its
  // frequency).
  static constexpr int32_t kMap[3][4] = {{0, 11, 1, 3}, {1, 11, 2, 12}, {0, 10, 3, 13}};
  if (mLayout < 0 || mLayout > 2 || index < 0 || index > 3) return;
  int32_t target = kMap[mLayout][index];
  if (target >= 10) {
    SetFrequency(target - 10, v);
  } else {
    SetGain(target, v);
  }
}

void EQ_M::StartAt(const double* in, const double*) {
  if (fx::TakeChanged(*this) || mAppliedInverseRate != ctx.InverseRate()) ApplyFrequencies();
  for (VpBiquad* band : mBands) band->StartAt(in);
}

void EQ_M::RunBlock() {
  if (fx::TakeChanged(*this) || mAppliedInverseRate != ctx.InverseRate()) ApplyFrequencies();
  double* out = fx::OutputBlock(*this);
  switch (mLayout) {
    case 0:
      fx::RunInner(mPeak1, input1, out);
      fx::RunInner(mLowShelf, out, out);
      fx::RunInner(mHighShelf, out, out);
      break;
    case 1:
      fx::RunInner(mPeak1, input1, out);
      fx::RunInner(mPeak2, out, out);
      break;
    case 2:
      fx::RunInner(mLowShelf, input1, out);
      fx::RunInner(mHighShelf, out, out);
      break;
    default:
      break;
  }
}

void EQ_M::FollowRate() {
  DSPShell::FollowRate();
  for (VpBiquad* band : mBands) band->FollowRate();
}
