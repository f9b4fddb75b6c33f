#pragma once
// Turns a slot-effect parameter (kept as a normalised value x) into the value
// its effect takes and the value its readout shows, and applies one step of
// a tap lane to the effects of a tapped line.
#include <array>
#include <cstdint>

// Shaper curves of the wave shaper's mode knob (id 6, parameter 1).
inline constexpr std::array<int32_t, 8> WaveShapeCurves{14, 7, 16, 9, 10, 11, 12, 13};
// Biquad filter types of the mode knobs: the feedback-slot shapers (ids 15,
// 17, 19, 21, 24, parameter 3), the state-variable filter (29), the steep
// high/low pass (30) and the multimode filters (31, 32), all parameter 4
// except the shapers'.
inline constexpr std::array<int32_t, 5> FeedbackShaperFilterTypes{26, 0, 3, 6, 20};
inline constexpr std::array<int32_t, 4> SvfFilterTypes{0, 3, 6, 7};
inline constexpr std::array<int32_t, 2> SteepFilterTypes{16, 19};
inline constexpr std::array<int32_t, 4> MultiFilterTypes{0, 3, 6, 20};

// On entry *value is x; on return *effectValue holds the value for the
// effect's parameter `index` and *value the value to display. Ids and
// indices without a rule leave both at x. A table look-up clamps its index
// into the table (NaN looks up the first entry), so no value reads outside.
void MapFxParamValue(int32_t effectId, int32_t index, double* value, double* effectValue);

// What a tap lane of one line is set to.
struct TapLaneSettings {
  double base;       // the lane parameter's normalised value
  bool bipolar;
  double stepDepth;
  double baseScale;
  int32_t selector;  // 0 drives nothing, 1..5 drive effect parameter 1..5
};

// The lane's value for a step value in percent (0..100).
double TapLaneMix(const TapLaneSettings& lane, double stepValue);

// The post slot of a tapped line, as the tap lanes drive it: instances 2t
// and 2t + 1 are the left and right effect of tap t.
class TapFxSlot {
 public:
  virtual int32_t EffectId() const = 0;
  virtual bool HasFirstInstance() const = 0;
  virtual void SetParam(int32_t instance, int32_t index, double value) = 0;

 protected:
  ~TapFxSlot() = default;
};

// Mixes the step value into the lane's value (written back to *stepValue);
// when the slot holds effects, maps it for the lane's parameter, sets it on
// tap `tap`'s two effects and leaves the display value in *stepValue. A lane
// driving nothing asks for parameter -1, which no effect acts on.
void ApplyTapFxValue(const TapLaneSettings& lane, TapFxSlot& postSlot, int32_t tap, double* stepValue);
