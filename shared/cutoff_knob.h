#pragma once
// A cut-off knob's curve: position x in 0..1 is 50 x 2^(kCutoffKnobOctaves x)
// Hz, so the knob spans 50 Hz to 20 kHz. Every filter whose cut-off a knob
// sets, and every glide or display that reads such a position as a pitch,
// takes the span from here.
inline constexpr double kCutoffKnobOctaves = 8.643856;
// The same span where the curve is worked in single precision.
inline constexpr float kCutoffKnobOctavesF = float(kCutoffKnobOctaves);
static_assert(kCutoffKnobOctavesF == 8.643856f, "one rounding of the span, whichever way it is written");
