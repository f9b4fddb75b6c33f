#include "engine/lphp.h"

#include <algorithm>
#include <cmath>

#include "engine/effect_util.h"
#include "vector/frame/vp.h"
#include "vector/signal/arith.h"

LPHP::Filters::Filters(EngineContext& c) : low(c, false, 0, 1, 24.0f), high(c, false, 3, 1, 24.0f) {
  // Their cut-offs are knobs: a move glides.
  low.glideCutoff = true;
  high.glideCutoff = true;
  low.PaceGlides();
  high.PaceGlides();
}

LPHP::LPHP(EngineContext& c, bool drive)
    : DSPShell(c, false), mDriveOn(drive), mSets{Filters(c), Filters(c)}, mDrive(c, false, 14), mKept(c) {
  mKept.Allocate(kWarmSeconds);
  vpZeroF64(scratch, kBlock);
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

LPHP::Layout LPHP::AskedLayout() const {
  // A mode outside 0..5 keeps the section counts in force.
  const int32_t mode = mModeAsked;
  Layout next = mLayout;
  if (mode >= 0 && mode <= 5) next.low = next.high = 2 * (mode % 3 + 1);
  next.parallel = mode > 2;
  return next;
}

bool LPHP::TakeLayout(const double* in, bool handOver, const Layout& next) {
  if (next == mLayout) return false;
  if (handOver) mLive ^= 1;
  Filters& set = Live();
  // Each filter takes its count over before it runs (and clears its memory
  // where the count changes).
  RequestStages(set.low, next.low);
  RequestStages(set.high, next.high);
  set.parallel = next.parallel;
  mLayout = next;
  if (handOver) {
    // What the set held from when it last played is no part of this signal.
    set.low.ClearState();
    set.high.ClearState();
    if (mKept.Held() == 0) {
      Start(set, in);
    } else {
      // Started at the oldest input kept and run over what is kept, its
      // output thrown away: it meets this block as if it had played.
      alignas(64) double first[kBlock], aside[kBlock], spare[kBlock];
      std::fill_n(first, kBlock, mKept.First());
      Start(set, first);
      mKept.Replay([&](const double* block) { Run(set, block, aside, spare); });
    }
  }
  return handOver;
}

void LPHP::TakeForm() {
  // The layout the switch looked at, read once: one asked after the look
  // waits for the next one.
  mTaken = AskedLayout();
  mFormTaken = true;
  mHanding = false;
  const double rate = ctx.Rate();
  double warm = std::max(0.0, kWarmSeconds - double(mKept.Held()) * double(kBlock) / rate);
  if (mLoopPause > 0.0) warm = std::max(warm, mLoopPause - (double(mSinceTaken) / rate - mLastSpan));
  mWarmTaken = warm;
  mLastSpan = warm + mHandSeconds;
  mSinceTaken = 0;
}

void LPHP::ClearState() {
  ForFilters([](VpBiquad& low, VpBiquad& high) {
    low.ClearState();
    high.ClearState();
  });
  mFormTaken = mHanding = false;
  mKept.Clear();
  mSinceTaken = int64_t(1) << 40;
}

void LPHP::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: ForFilters([v](VpBiquad&, VpBiquad& high) { high.SetParam(0, v); }); break;
    case 1: ForFilters([v](VpBiquad& low, VpBiquad&) { low.SetParam(0, v); }); break;
    case 2: mDrive.SetParam(0, v); break;
    case 3: SetMode(fx::TruncClamped(v, -1, 6)); break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

void LPHP::PassModDepths() {
  ForFilters([this](VpBiquad& low, VpBiquad& high) {
    high.depth[0] = depth[0].load();
    high.PassModDepths();
    low.depth[0] = depth[1].load();
    low.PassModDepths();
  });
  mDrive.depth[0] = depth[2].load();
  mDrive.PassModDepths();
}

void LPHP::PassModSources() {
  ForFilters([this](VpBiquad& low, VpBiquad& high) {
    high.source[0] = source[0].load();
    high.PassModSources();
    low.source[0] = source[1].load();
    low.PassModSources();
  });
  mDrive.source[0] = source[2].load();
  mDrive.PassModSources();
}

void LPHP::Start(Filters& set, const double* in) {
  set.low.StartAt(in);
  if (set.parallel) {
    set.high.SettleControls();
  } else {
    set.high.StartAt(in);
  }
}

void LPHP::StartAt(const double* in, const double*) {
  // The block starts afresh, in the layout asked for (the one its switch
  // took, where it took one).
  const Layout next = mFormTaken ? mTaken : AskedLayout();
  mFormTaken = mHanding = false;
  // Input kept before the block stopped running no longer leads up to
  // this signal.
  mKept.Clear();
  TakeLayout(in, false, next);
  Start(Live(), in);
}

void LPHP::Run(Filters& set, const double* in, double* out, double* scratch) {
  if (set.parallel) {
    fx::RunInner(set.low, in, scratch);
    fx::RunInner(set.high, in, out);
    vpAddInPlaceF64(scratch, out, kBlock);
  } else {
    fx::RunInner(set.low, in, out);
    fx::RunInner(set.high, out, out);
  }
}

void LPHP::RunBlock() {
  double* out = fx::OutputBlock(*this);
  const double* in = input1;
  if (mDriveOn) {
    fx::RunInner(mDrive, in, out);
    in = out;
  }
  // A layout the owner's switch took is handed over; one no switch holds
  // (before the block has played, or run without one) is taken as it
  // stands.
  if (mFormTaken) {
    mHanding = TakeLayout(in, true, mTaken);
  } else if (!FormHeld()) {
    mHanding = TakeLayout(in, false, AskedLayout());
  }
  mFormTaken = false;
  mKept.Push(in);
  mSinceTaken = std::min(mSinceTaken + kBlock, int64_t(1) << 40);
  // While the switch hands over, the set that played runs on beside the
  // one taking over; with none taking over, the output hands over to
  // itself.
  const bool handing = leaving1 && mHanding;
  if (handing) Run(mSets[mLive ^ 1], in, leaving1, mLeavingScratch);
  Run(Live(), in, out, scratch);
  if (leaving1 && !handing) vpCopyF64(out, leaving1, kBlock);
}

VARILPHP::VARILPHP(EngineContext& c) : LPHP(c, false) {}

void VARILPHP::SetSections(Relaxed<int32_t>& count, double v) {
  count = VpBiquad::ClampStages(std::trunc(std::clamp(v, -1.0, 100.0)) + 1.0);
}

LPHP::Layout VARILPHP::AskedLayout() const {
  Layout next = mLayout;
  next.low = mLowSections;
  next.high = mHighSections;
  return next;
}

void VARILPHP::SetParam(int32_t index, double v) {
  if (!std::isfinite(v)) return;
  switch (index) {
    case 0: ForFilters([v](VpBiquad&, VpBiquad& high) { high.SetParam(0, v); }); break;
    case 1: SetSections(mHighSections, v); break;
    case 2: ForFilters([v](VpBiquad& low, VpBiquad&) { low.SetParam(0, v); }); break;
    case 3: SetSections(mLowSections, v); break;
    case 4: wetAmount = v; break;
    default: break;
  }
}

void VARILPHP::PassModDepths() {
  ForFilters([this](VpBiquad& low, VpBiquad& high) {
    high.depth[0] = depth[0].load();
    high.PassModDepths();
    low.depth[0] = depth[2].load();
    low.PassModDepths();
  });
}

void VARILPHP::PassModSources() {
  ForFilters([this](VpBiquad& low, VpBiquad& high) {
    high.source[0] = source[0].load();
    high.PassModSources();
    low.source[0] = source[2].load();
    low.PassModSources();
  });
}

void LPHP::FollowRate() {
  DSPShell::FollowRate();
  ForFilters([](VpBiquad& low, VpBiquad& high) {
    low.FollowRate();
    high.FollowRate();
  });
  mDrive.FollowRate();
}
