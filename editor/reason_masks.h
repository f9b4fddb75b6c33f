#pragma once
// Several independent causes hide or grey one control: each owns one bit
// of the control's hide or grey mask, sets or clears only that bit and
// applies the whole mask, so a control stays hidden (greyed) while any
// cause holds it.
#include <cstdint>

#include "gui/igui_control.h"

namespace reason {
// Hide bits.
inline constexpr int32_t kDepthKnobHidden = 0x2;   // a cluster's depth knob until its remote switches
inline constexpr int32_t kPageHidden = 0x4;        // page or overlay not shown
inline constexpr int32_t kModeHidden = 0x8;        // line-mode group not matching the line's mode
inline constexpr int32_t kTimeBaseHidden = 0x10;   // a line's synced or free time controls
inline constexpr int32_t kTapIndicatorOff = 0x20;  // no tap target
inline constexpr int32_t kTapBlinkHidden = 0x40;   // the tap indicator's blink phase
inline constexpr int32_t kSubPageHidden = 0x80;    // page-2 and step-page sub-controls
// 0x100 serves two causes on controls that never meet.
inline constexpr int32_t kFixedHidden = 0x100;     // a slot companion of a parameter its effect fixes
inline constexpr int32_t kNotGateHidden = 0x100;   // a follower's threshold marker outside GATE mode
// Grey bits.
inline constexpr int32_t kStepPageOff = 0x1;      // a line's step-page controls, line off
inline constexpr int32_t kDelayOffGrey = 0x10;    // a line's step-page controls, delay off
inline constexpr int32_t kSlotInactive = 0x80;    // an inactive slot
inline constexpr int32_t kUnusedGrey = 0x100;     // a slot knob, its companions and caption: the effect does not use it
inline constexpr int32_t kBeyondLength = 0x200;   // a step past the line's step length
inline constexpr int32_t kKind10Grey = 0x400;     // the tap modulation controls of a line
inline constexpr int32_t kStepFxOff = 0x800;      // a step whose tap effect is off
}  // namespace reason

inline int32_t WithBit(int32_t mask, int32_t bit, bool on) { return on ? (mask | bit) : (mask & ~bit); }

// Sets or clears one hide reason and applies the mask.
inline void SetHideBit(IGuiControl* c, int32_t bit, bool on) {
  if (!c) return;
  c->mHideReasons = WithBit(c->mHideReasons, bit, on);
  c->SetHiddenState(c->mHideReasons > 0);
}

// Sets or clears one grey reason and applies the mask.
inline void SetGreyBit(IGuiControl* c, int32_t bit, bool on) {
  if (!c) return;
  c->mGreyReasons = WithBit(c->mGreyReasons, bit, on);
  c->SetGreyedOut(c->mGreyReasons > 0);
}

// The same, but the mask is applied only when the bit changes: for the
// per-tick callers, which would otherwise redraw the control every tick.
inline void ChangeHideBit(IGuiControl* c, int32_t bit, bool on) {
  if (c && ((c->mHideReasons & bit) != 0) != on) SetHideBit(c, bit, on);
}
