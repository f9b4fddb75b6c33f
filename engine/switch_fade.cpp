#include "engine/switch_fade.h"

#include <algorithm>

#include "vector/frame/vp.h"

void SwitchFade::Weights(Curve curve, int32_t done, int32_t length, double* w) {
  // The weight goes between 0 and 1 along 3t^2 - 2t^3, which starts and
  // ends level: a straight line would bend the waveform at both ends by as
  // much as the hand-over changes the signal.
  const double step = 1.0 / double(length);
  const int32_t ahead = curve == Curve::In || curve == Curve::OutComplement ? 0 : 1;
  for (int32_t k = 0; k < kBlock; ++k) {
    const double t = std::clamp(double(done + k + ahead) * step, 0.0, 1.0);
    switch (curve) {
      case Curve::In:
      case Curve::InAhead: w[k] = Share(t); break;
      case Curve::Out: w[k] = Share(1.0 - t); break;
      case Curve::OutComplement: w[k] = 1.0 - Share(t); break;
    }
  }
}

void SwitchFade::Mix(const double* dry, const double* w, double* out) {
  for (int32_t k = 0; k < kBlock; ++k) out[k] = dry[k] + w[k] * (out[k] - dry[k]);
}

bool SwitchFade::Run(DSPShell& block, bool on, const double* in1, double* out1, const double* in2, double* out2) {
  if (!Begin(block, on, in1, in2)) return false;
  if (in2) {
    block.SetChannels(in1, out1, in2, out2);
  } else {
    block.SetChannels(in1, out1, block.ctx.Zero(), block.ctx.Discard());
  }
  block.RunBlock();
  End(out1, in2 ? out2 : nullptr);
  return true;
}

bool SwitchFade::BeginSwitched(DSPShell& block, bool on, const double* in1, const double* in2) {
  // A switch that comes while a hand-over runs (two switches closer than
  // the hand-over, as a late rebuild can leave them) waits for it to end:
  // turned back at once, the hand-over would start again from its far end,
  // a jump by up to the block's whole output, or bend where it is steepest.
  // Ended first, each hand-over runs whole and starts and ends level.
  if (mDone < mLength) on = mOn == 1;
  const bool seen = mOn >= 0;
  if (mSideBySide && mDone >= mLength) {
    mSideBySide = false;
    block.leaving1 = block.leaving2 = nullptr;
  }
  // A new form waits: the block hands back in the form it has first, or
  // runs it beside the new one while the output moves over.
  if (handsFormsOver && on && mOn == 1 && mDone >= mLength && block.FormWaiting()) {
    if (block.FormsSideBySide() && !block.FormReady()) {
      // It plays on in its form, held, while it warms the new one.
      block.WarmForm();
    } else if (block.FormsSideBySide()) {
      // The switch gives the block its new form here (or at its start again).
      block.formHeld = false;
      block.TakeForm();
      block.leaving1 = mDry;
      block.leaving2 = mDry + kBlock;
      mSideBySide = true;
      const double seconds = block.SideBySideSeconds() > 0.0 ? block.SideBySideSeconds() : kSeconds;
      mLength = std::max(int32_t(block.ctx.Rate() * seconds), 1);
      mDone = -int32_t(block.ctx.Rate() * block.SideBySideWarmSeconds());
    } else {
      on = false;
    }
  }
  if (mOn >= 0 && on != (mOn == 1)) {
    if (on) {
      block.formHeld = false;
      block.TakeForm();
      block.StartAt(in1, in2);
    }
    mLength = std::max(int32_t(block.ctx.Rate() * kSeconds), 1);
    mDone = 0;
  }
  mOn = on ? 1 : 0;
  const bool run = on || Stopping();
  // A form asked for while a hand-over runs waits for its end. And once the
  // block has run through the switch, it takes a new form only from the
  // switch (TakeForm, or a start), never at once by itself: a knob set on
  // another thread can land between this look (FormWaiting) and the run,
  // and a form taken at once jumps.
  if (handsFormsOver) block.formHeld = mDone < mLength || (run && seen);
  Tell(block, Stopping());
  if (run && mDone < mLength && !mSideBySide) {
    vpCopyF64(in1, mDry, kBlock);
    if (in2) vpCopyF64(in2, mDry + kBlock, kBlock);
  }
  return run;
}

void SwitchFade::Fade(double* out1, double* out2) {
  // The block's share of the output.
  double w[kBlock];
  if (mFrom >= 0.0) {
    // Turned: from its weight to the end the switch asks for, one sample on
    // so that the last sample stands at that end.
    Weights(Curve::InAhead, mDone, mLength, w);
    const double span = (mOn == 1 ? 1.0 : 0.0) - mFrom;
    for (double& v : w) v = mFrom + span * v;
  } else {
    Weights(mOn == 1 ? Curve::In : Curve::Out, mDone, mLength, w);
  }
  Mix(mDry, w, out1);
  if (out2) Mix(mDry + kBlock, w, out2);
  mDone = std::min(mDone + kBlock, mLength);
  if (mDone >= mLength) mFrom = -1.0;
}

double SwitchFade::LastWeight() const {
  const double end = mOn == 1 ? 1.0 : 0.0;
  if (mDone >= mLength) return end;
  const double step = 1.0 / double(mLength);
  if (mFrom >= 0.0) return mFrom + (end - mFrom) * Share(std::clamp(double(mDone) * step, 0.0, 1.0));
  if (mOn == 1) return Share(std::clamp(double(mDone - 1) * step, 0.0, 1.0));
  return Share(1.0 - std::clamp(double(mDone) * step, 0.0, 1.0));
}

void SwitchFade::TurnTo(DSPShell& block, bool on, const double* in1, const double* in2) {
  if (mOn < 0) return;
  if (on == (mOn == 1) && mDone >= mLength) return;
  const double from = LastWeight();
  if (on && !Live()) block.StartAt(in1, in2);
  mOn = on ? 1 : 0;
  mFrom = from;
  mLength = std::max(int32_t(block.ctx.Rate() * kSeconds), 1);
  mDone = 0;
  Tell(block, Stopping());
}

void SwitchFade::Forget() {
  mOn = -1;
  mFrom = -1.0;
  mDone = mLength = 0;
}

void SwitchFade::TakeOver(const SwitchFade& from, DSPShell& block) {
  *this = from;
  if (mSideBySide) {
    block.leaving1 = mDry;
    block.leaving2 = mDry + kBlock;
  }
}

void SwitchFade::Off() {
  mOn = 0;
  mFrom = -1.0;
  mDone = mLength;
}
