#pragma once
// EQ_M: a mono equaliser of four biquad bands - a low shelf (500 Hz by
// default), two +-18 dB peaks and a high shelf (3000 Hz) - in one of three
// layouts; EQ_ST runs one per channel. Band frequencies arrive in Hz and
// are kept in Hz, so they hold at every rate; gains arrive as a peak's
// normalised position (0.5 = 0 dB) or a shelf's linear amplitude.
//
//   layout | index 0     | index 1     | index 2     | index 3
//   0      | low gain    | peak 1 freq | peak 1 gain | high gain
//   1      | peak 1 gain | peak 1 freq | peak 2 gain | peak 2 freq
//   2      | low gain    | low freq    | high gain   | high freq
#include <cstdint>

#include "engine/dsp_shell.h"
#include "engine/relaxed.h"
#include "engine/stereo_pair.h"
#include "engine/vp_biquad.h"

class EQ_M : public DSPShell {
 public:
  EQ_M(EngineContext& ctx, int32_t layout);

  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void RunBlock() override;
  // The bands run one after the other, each starting at the input.
  void StartAt(const double* in, const double* = nullptr) override;

  int32_t Layout() const { return mLayout; }
  VpBiquad& Band(int32_t b) { return *mBands[b]; }
  double BandHz(int32_t b) const { return mHz[b]; }

 private:
  void SetGain(int32_t band, double v);
  void SetFrequency(int32_t band, double hz);
  void ApplyFrequencies();

  const int32_t mLayout;
  VpBiquad mLowShelf;
  VpBiquad mPeak1;
  VpBiquad mPeak2;
  VpBiquad mHighShelf;
  VpBiquad* const mBands[4] = {&mLowShelf, &mPeak1, &mPeak2, &mHighShelf};
  Relaxed<double> mHz[4];
  double mAppliedInverseRate = 0.0;
};

// One EQ_M per channel, both on one layout: EQ_ST(ctx, layout).
using EQ_ST = StereoPair<EQ_M>;
