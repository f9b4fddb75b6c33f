// The parameter handler's frame: what every call does around the parameter's
// own case - entry, the migration of old state blocks, the working values,
// the dispatch in its fixed order and the common end.
#include <algorithm>
#include <cmath>

#include "plugin/mapping/handler_trace.h"
#include "plugin/params/lfo_rate.h"
#include "plugin/vellumtide.h"

namespace {

// The newest block versions each migration applies to.
constexpr int32_t kLastVersionWithOldTapFeedback = 0x101FF;
constexpr int32_t kLastVersionWithOldFeedbackTypes = 0x10160;
constexpr int32_t kLastVersionWithOldSlotTypes = 0x1015F;

constexpr int32_t kMixRoute = 6;

bool IsLfoRate(int32_t i) { return i >= pidx::kLfoRate && i < pidx::kLfoRate + 4; }

}  // namespace

double Vellumtide::ClampForStore(int32_t paramIdx, double value) {
  const IParam* p = GetParam(paramIdx);
  if (!p) return value;
  if (IsLfoRate(paramIdx)) {
    // The range the stored sync mode implies, even before the sync change
    // has re-defined the rate: a restored block stores its sync first.
    const double sync = GetParam(pidx::kLfoSync + paramIdx - pidx::kLfoRate)->Value();
    const LfoRateRange r = LfoRateRangeFor(LfoSyncIsSynced(sync));
    return std::isnan(value) ? r.defaultValue : std::clamp(value, r.minimum, r.maximum);
  }
  return std::isnan(value) ? p->mDefault : p->Clamped(value);
}

void Vellumtide::HandleParameterChange(int32_t index) {
  if (index < 0 || index >= kNumParams) return;
  // In render mode a change that builds or re-defines is deferred, and so
  // is every later call of the change that deferred one, to keep the order.
  if (InRenderMode() && (DeferringInRenderMode() || mMapping.NeedsOrdinaryThread(index))) {
    DeferParamChange(index);
    return;
  }
  // Every call runs under the instance mutex (already held by the host's
  // calls and the render mode; the editor's edits take it here).
  KIT_Lock lock(mMutex);
  const HandlerCallNote note(index);
  IParam& p = *GetParam(index);

  ParamChange c;
  c.index = index;
  c.value = p.Value();
  MigrateFromOldState(c);

  c.normalized = p.ToNormalized(p.Value());
  // Stored values are never NaN, and a migrated type is at most 25; the
  // clamp keeps the conversion defined whatever a value is.
  c.rounded = int32_t(std::clamp(std::round(c.value), -2147483648.0, 2147483647.0));
  c.cubic = std::pow(c.value * 0.01, 3.0);
  c.readoutSlot = index;

  if (!mMapping.RunCase(c)) return;  // the case ended the call
  // The end of every call: the header readout follows the parameter the
  // user works on (a source's readout is its caption only); a slot value
  // reaches the slot's effects.
  if (index == mLastPressedParam.load() && c.kind != kSlotSource) mMapping.ShowHeaderReadout(c);
  if (c.kind == kSlotValue) mMapping.ApplySlotValue(c);
  mPendingTap = -1;
}

// Values of blocks saved by older versions, moved to today's meaning while
// such a block is restored. Runs before the working values.
void Vellumtide::MigrateFromOldState(ParamChange& c) {
  const int32_t version = mLoadStateVersion.load();
  if (version <= 0 || version > kLastVersionWithOldTapFeedback) return;
  const int32_t family = c.index & ~3;
  const int32_t line = c.index - family;
  IParam& p = *GetParam(c.index);

  // A tapped line with the MIX route fed back 0.7 of what it does today.
  if (family == pidx::kDelayMode) mLegacyTappedLines[size_t(line)] = c.value == ParamMapping::kTappedMode;
  if (family == pidx::kDelayRoute && c.value == kMixRoute && mLegacyTappedLines[size_t(line)]) {
    IParam& feedback = *GetParam(pidx::kFeedback + line);
    feedback.SetValue(feedback.Clamped(feedback.Value() * 0.7));
    mLoadStateVersion.store(0);
    HandleParameterChange(pidx::kFeedback + line);
    mLoadStateVersion.store(version);
  }

  // Effect types inserted into the lists since.
  if (version <= kLastVersionWithOldFeedbackTypes) {
    if (family == pidx::kSlotType + 4 && c.value > 12) c.value += 1;
    if (version <= kLastVersionWithOldSlotTypes && (family == pidx::kSlotType || family == pidx::kSlotType + 8) &&
        c.value > 17)
      c.value += 1;
    p.SetValue(p.Clamped(c.value));
  }
}

