/*
 * Turns a knob position into whole decibels, and decibels into a gain or a label.
 */
#include "shared/attenuation.h"

#include <cmath>
#include <cstdio>

#include "shared/decibels.h"

double AttenuationDb(double knobValue) {
  // The formula would give trunc(-1.5), that is -1, at full level.
  if (knobValue == 1.0) return 0.0;
  return std::trunc(-3 * std::pow(2.0, 3 * (1 - knobValue) - 1));
}

double AttenuationGain(double dB) { return DbToGain(dB); }

std::string AttenuationReadoutText(double dB) {
  // The format is a fixed number form of a few characters.
  const std::string format(AttenuationReadoutFormat.format);
  char number[32];
  std::snprintf(number, sizeof number, format.c_str(), dB);
  return std::string(number) + std::string(AttenuationReadoutFormat.unit);
}
