#pragma once
// The editor's level knob: a value 0..1 becomes an attenuation of whole
// decibels from -12 up to 0, and its readout text.
#include <string>

#include "shared/readout_format.h"

// Only the format and the unit are shown; the label never reads the name.
inline constexpr ReadoutFormat AttenuationReadoutFormat{"ATTENUATION", "%.0f", "dB"};

// 0 at exactly 1.0, else trunc(-3 x 2^(3 (1 - v) - 1)): -12 at 0, -1 just
// below 1.
double AttenuationDb(double knobValue);
// The linear gain of an attenuation in dB.
double AttenuationGain(double dB);
// The label text, for example "-4dB".
std::string AttenuationReadoutText(double dB);
