/*
 * Derives beat, bar and sample positions from the transport settings and the frame count, and
 * serves them through static callbacks. No result is cached: each callback casts its first
 * argument back to the HostClock and computes from the position last set. Null output pointers are
 * skipped.
 */
#include "host/host_clock.h"

#include <cmath>

namespace vhost {

double HostClock::Beat() const {
  return settings_.bar * settings_.BeatsPerBar() + Advanced() / SamplesPerBeat();
}

// At beat 5.5 in 4/4, floor(5.5 / 4) * 4 gives 4.
double HostClock::BarStartBeat() const {
  const double perBar = settings_.BeatsPerBar();
  return std::floor(Beat() / perBar) * perBar;
}

double HostClock::TimelineSample() const { return settings_.bar * settings_.BeatsPerBar() * SamplesPerBeat() + Advanced(); }

// At beat 2.25, 120 bpm and 48000 Hz this is 0.75 * 24000 = 18000; exactly on a beat it is 0.
double HostClock::SamplesToNextBeat() const {
  const double beat = Beat();
  return (std::ceil(beat) - beat) * SamplesPerBeat();
}

// The table holds a raw pointer to this clock, which must stay alive and in place while the table
// is used.
HostCallbackInfo HostClock::Callbacks() {
  return HostCallbackInfo{this, &HostClock::BeatAndTempo, &HostClock::MusicalTime, &HostClock::Transport, nullptr};
}

OSStatus HostClock::BeatAndTempo(void* self, Float64* beat, Float64* tempo) {
  const auto* c = static_cast<const HostClock*>(self);
  if (beat) *beat = c->Beat();
  if (tempo) *tempo = c->settings_.tempo;
  return noErr;
}

OSStatus HostClock::MusicalTime(void* self, UInt32* toNextBeat, Float32* numerator, UInt32* denominator,
                                Float64* barStart) {
  const auto* c = static_cast<const HostClock*>(self);
  if (toNextBeat) *toNextBeat = static_cast<UInt32>(std::lround(c->SamplesToNextBeat()));
  if (numerator) *numerator = static_cast<Float32>(c->settings_.numerator);
  if (denominator) *denominator = static_cast<UInt32>(c->settings_.denominator);
  if (barStart) *barStart = c->BarStartBeat();
  return noErr;
}

OSStatus HostClock::Transport(void* self, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                              Float64* cycleStart, Float64* cycleEnd) {
  const auto* c = static_cast<const HostClock*>(self);
  if (playing) *playing = c->settings_.playing;
  if (changed) *changed = false;
  if (sample) *sample = c->TimelineSample();
  if (cycling) *cycling = false;
  if (cycleStart) *cycleStart = 0.0;
  if (cycleEnd) *cycleEnd = 0.0;
  return noErr;
}

}  // namespace vhost
