#pragma once
// The musical time the host serves a plug-in through the host callbacks:
// tempo, meter, transport and a start position in bars. While the
// transport plays, the position advances with the frames rendered; while it
// is stopped, it stays where it started.
#include <cstdint>

#include "platform/audio_unit.h"

namespace vhost {

struct TransportSettings {
  double tempo = 120.0;  // beats (quarter notes) per minute
  bool playing = false;
  double bar = 0.0;      // start position in bars, from bar 0
  int numerator = 4;
  int denominator = 4;

  // Quarter-note beats in one bar: 4/4 has 4, 3/4 has 3, 6/8 has 3.
  double BeatsPerBar() const { return numerator * 4.0 / denominator; }
};

class HostClock {
 public:
  HostClock(const TransportSettings& settings, long rate) : settings_(settings), rate_(rate) {}

  // Frames rendered since the start; the render loop sets it before each block.
  void SetPosition(int64_t frames) { frames_ = frames; }

  double Beat() const;             // current position in beats
  double BarStartBeat() const;     // beat of the current bar's downbeat
  double TimelineSample() const;   // current position in samples
  double SamplesToNextBeat() const;

  // The table to hand the plug-in; it points at this object.
  HostCallbackInfo Callbacks();

 private:
  double SamplesPerBeat() const { return 60.0 / settings_.tempo * static_cast<double>(rate_); }
  // Frames the position has advanced: all of them while playing, none while stopped.
  double Advanced() const { return settings_.playing ? static_cast<double>(frames_) : 0.0; }

  static OSStatus BeatAndTempo(void* self, Float64* beat, Float64* tempo);
  static OSStatus MusicalTime(void* self, UInt32* toNextBeat, Float32* numerator, UInt32* denominator,
                              Float64* barStart);
  static OSStatus Transport(void* self, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                            Float64* cycleStart, Float64* cycleEnd);

  TransportSettings settings_;
  long rate_;
  int64_t frames_ = 0;
};

}  // namespace vhost
