#include "engine/switch_fade.h"

#include <algorithm>

#include "vector/frame/vp.h"

bool SwitchFade::Begin(DSPShell& block, bool on, const double* in1, const double* in2) {
  if (mOn >= 0 && on != (mOn == 1)) {
    if (on) block.StartAt(in1, in2);
    mLength = std::max(int32_t(block.ctx.Rate() * kSeconds), 1);
    mDone = 0;
  }
  mOn = on ? 1 : 0;
  block.handingBack = Stopping();
  const bool run = on || Stopping();
  if (run && mDone < mLength) {
    vpCopyF64(in1, mDry, kBlock);
    if (in2) vpCopyF64(in2, mDry + kBlock, kBlock);
  }
  return run;
}

void SwitchFade::End(double* out1, double* out2) {
  if (mDone >= mLength) return;
  // The block's share w goes between 0 and 1 along 3t^2 - 2t^3, which
  // starts and ends level: a straight line would bend the waveform at both
  // ends by as much as the block changes the signal.
  const double step = 1.0 / double(mLength);
  const bool in = mOn == 1;
  double w[kBlock];
  for (int32_t k = 0; k < kBlock; ++k) {
    const double t = in ? std::min(double(mDone + k) * step, 1.0) : 1.0 - std::min(double(mDone + k + 1) * step, 1.0);
    w[k] = Share(t);
  }
  double* outs[2] = {out1, out2};
  for (int32_t c = 0; c < 2; ++c) {
    if (!outs[c]) continue;
    const double* dry = mDry + c * kBlock;
    for (int32_t k = 0; k < kBlock; ++k) outs[c][k] = dry[k] + w[k] * (outs[c][k] - dry[k]);
  }
  mDone = std::min(mDone + kBlock, mLength);
}

void SwitchFade::Forget() {
  mOn = -1;
  mDone = mLength = 0;
}

void SwitchFade::Off() {
  mOn = 0;
  mDone = mLength;
}

void SwitchFade::Idle(DSPShell& block, const double* in) {
  block.handingBack = Stopping();
  block.Idle(in, mIdleOut);
}
