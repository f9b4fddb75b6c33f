#include "engine/lphp.h"

#include <cmath>
#include <mutex>

#include "engine/effect_util.h"
#include "vector/signal/arith.h"

LPHP::LPHP(EngineContext& c, bool drive)
    : DSPShell(c, false),
      mDriveOn(drive),
      mLowPass(c, false, 0, 1, 24.0f),
      mHighPass(c, false, 3, 1, 24.0f),
      mDrive(c, false, 14) {
  vpZeroF64(scratch, kBlock);
  // Their cut-offs are knobs: a move glides.
  mLowPass.glideCutoff = true;
  mHighPass.glideCutoff = true;
  // The effect's own high-pass and low-pass decide the band: the drive
  // stage's low-pass would otherwise sit at its start cut-off (50 Hz).
  mDrive.SetFilterOff();
  ClearState();
}

void LPHP::RequestStages(VpBiquad& filter, int32_t n) {
  // The filter's slope setter asks for trunc((x + 1) * 2) sections.
  filter.SetSlope(0.5 * double(n) - 1.0);
}

void LPHP::SetMode(int32_t mode) { mModeAsked = mode; }

void LPHP::TakeMode() {
  const int32_t mode = mModeAsked;
  if (mode == mMode) return;
  if (mode >= 0 && mode <= 5) {
    int32_t n = 2 * (mode % 3 + 1);
    RequestStages(mLowPass, n);
    RequestStages(mHighPass, n);
  }
  mParallel = mode > 2;
  mMode = mode;
}

void LPHP::ClearState() {
  mLowPass.ClearState();
  mHighPass.ClearState();
}

void LPHP::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mHighPass.SetParam(0, v); break;
    case 1: mLowPass.SetParam(0, v); break;
    case 2: mDrive.SetParam(0, v); break;
    case 3: SetMode(fx::TruncClamped(v, -1, 6)); break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

void LPHP::PassModDepths() {
  mHighPass.depth[0] = depth[0].load();
  mHighPass.PassModDepths();
  mLowPass.depth[0] = depth[1].load();
  mLowPass.PassModDepths();
  mDrive.depth[0] = depth[2].load();
  mDrive.PassModDepths();
}

void LPHP::PassModSources() {
  mHighPass.source[0] = source[0].load();
  mHighPass.PassModSources();
  mLowPass.source[0] = source[1].load();
  mLowPass.PassModSources();
  mDrive.source[0] = source[2].load();
  mDrive.PassModSources();
}

void LPHP::StartAt(const double* in, const double*) {
  TakeMode();
  mLowPass.StartAt(in);
  if (mParallel) {
    mHighPass.SettleControls();
  } else {
    mHighPass.StartAt(in);
  }
}

void LPHP::RunBlock() {
  TakeMode();
  double* out = fx::OutputBlock(*this);
  const double* in = input1;
  if (mDriveOn) {
    fx::RunInner(mDrive, in, out);
    in = out;
  }
  if (mParallel) {
    fx::RunInner(mLowPass, in, scratch);
    fx::RunInner(mHighPass, in, out);
    vpAddInPlaceF64(scratch, out, kBlock);
  } else {
    fx::RunInner(mLowPass, in, out);
    fx::RunInner(mHighPass, out, out);
  }
}

VARILPHP::VARILPHP(EngineContext& c) : LPHP(c, false) {}

void VARILPHP::SetSections(VpBiquad& filter, Relaxed<int32_t>& count, double v) {
  int32_t n = VpBiquad::ClampStages(std::trunc(std::clamp(v, -1.0, 100.0)) + 1.0);
  // The new count clears the filter's memory while it is not rendering.
  std::lock_guard<std::recursive_mutex> lock(ctx.structureLock);
  if (n == count) return;
  count = n;
  RequestStages(filter, n);
  filter.ClearState();
}

void VARILPHP::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: mHighPass.SetParam(0, v); break;
    case 1: SetSections(mHighPass, mHighSections, v); break;
    case 2: mLowPass.SetParam(0, v); break;
    case 3: SetSections(mLowPass, mLowSections, v); break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

void VARILPHP::PassModDepths() {
  mHighPass.depth[0] = depth[0].load();
  mHighPass.PassModDepths();
  mLowPass.depth[0] = depth[2].load();
  mLowPass.PassModDepths();
}

void VARILPHP::PassModSources() {
  mHighPass.source[0] = source[0].load();
  mHighPass.PassModSources();
  mLowPass.source[0] = source[2].load();
  mLowPass.PassModSources();
}

void LPHP::FollowRate() {
  DSPShell::FollowRate();
  mLowPass.FollowRate();
  mHighPass.FollowRate();
  mDrive.FollowRate();
}
