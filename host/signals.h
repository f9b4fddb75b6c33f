#pragma once
// Deterministic test signals, stereo, at a given rate and length.
#include <cstdint>
#include <string>

#include "host/audio.h"

namespace vhost {

constexpr double kDemoSeconds = 4.0;    // the demo's own length
constexpr double kSignalSeconds = 1.0;  // default length of the other signals

// Small fixed-seed generator so that every run gives the same samples.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
  uint64_t Next() {
    // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double Bipolar() { return 2.0 * Unit() - 1.0; }

 private:
  uint64_t state_;
};

// name: demo, impulse (at frame 0), impulse:SECONDS (at the frame nearest
// that time), sine:HZ or noise. Throws a usage HostError for an unknown
// name, a sine at or above half the rate or an impulse past the end.
Audio MakeSignal(const std::string& name, long rate, double seconds);

// The time of an impulse:SECONDS signal (SECONDS a number, at least 0) and
// the frequency of a sine:HZ signal (HZ above 0); false for any other name.
bool ImpulseTime(const std::string& name, double& seconds);
bool SineFrequency(const std::string& name, double& hz);

// The default length of a named signal.
double DefaultSeconds(const std::string& name);

}  // namespace vhost
