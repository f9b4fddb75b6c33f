/*
 * Builds a stereo buffer from a signal's name. MakeSignal checks the length, fills two channels
 * with zeros and lets the branch that matches the name write the samples. The demo is a mix: its
 * voices add to what the buffer already holds, and a last pass scales the result. Plucks and noise
 * bursts draw from one shared generator, so adding, dropping or reordering a voice changes the
 * samples of those after it. The name parsers also serve the default length, so both read an
 * impulse's time the same way.
 */
#include "host/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/cli.h"
#include "host/error.h"

namespace vhost {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Note 69 is 440 Hz and twelve notes double the frequency, so 57 gives 220 Hz.
double MidiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A plucked string (delay line with an averaging loop filter), added into the mix.
void Pluck(Audio& mix, Random& rng, int64_t start, int note, double gain, double pan, double seconds) {
  const double rate = static_cast<double>(mix.rate);
  // The delay is a whole number of samples, so the pitch is rounded: at 44100 Hz, note 57 gives
  // 200. The floor of 2 keeps the line from being empty, which would make i % period divide by
  // zero.
  const int64_t period = std::max<int64_t>(2, std::llround(rate / MidiToHz(note)));
  std::vector<double> line(static_cast<size_t>(period));
  for (auto& s : line) s = rng.Bipolar();
  // Equal-power pan: 0 is hard left, 1 hard right, and 0.5 gives both sides about 0.71 of the
  // gain.
  const double left = gain * std::cos(pan * std::numbers::pi / 2);
  const double right = gain * std::sin(pan * std::numbers::pi / 2);
  // Cut at the end of the mix, so a late note cannot write past the buffer.
  const int64_t len = std::min<int64_t>(std::llround(seconds * rate), mix.Frames() - start);
  double prev = 0.0;
  for (int64_t i = 0; i < len; ++i) {
    const size_t k = static_cast<size_t>(i % period);
    const double out = line[k];
    // Each pass averages a sample with the one before it, which damps high partials first; 0.996
    // makes the low ones fade too.
    line[k] = 0.996 * 0.5 * (out + prev);
    prev = out;
    mix.channels[0][static_cast<size_t>(start + i)] += static_cast<float>(out * left);
    mix.channels[1][static_cast<size_t>(start + i)] += static_cast<float>(out * right);
  }
}

// Kick: a sine swept down from 110 to 45 Hz under a fast decay.
void Kick(Audio& mix, int64_t start) {
  const double rate = static_cast<double>(mix.rate);
  const int64_t len = std::min<int64_t>(std::llround(0.35 * rate), mix.Frames() - start);
  double phase = 0.0;
  for (int64_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double hz = 45.0 + 65.0 * std::exp(-t * 30.0);
    // The phase is summed step by step because the frequency changes; multiplying the current hz
    // by t would bend the sweep.
    phase += kTwoPi * hz / rate;
    const float s = static_cast<float>(0.6 * std::exp(-t * 9.0) * std::sin(phase));
    mix.channels[0][static_cast<size_t>(start + i)] += s;
    mix.channels[1][static_cast<size_t>(start + i)] += s;
  }
}

// Noise burst for snare (long, darker) and hat (short, differenced = brighter).
void Burst(Audio& mix, Random& rng, int64_t start, double decay, double gain, bool bright, double pan) {
  const double rate = static_cast<double>(mix.rate);
  // After 6 / decay seconds the envelope is down to e^-6, about 0.0025, so the cut is barely
  // heard: decay 18 lasts 0.33 s, decay 60 lasts 0.1 s.
  const int64_t len = std::min<int64_t>(std::llround(6.0 / decay * rate), mix.Frames() - start);
  double prev = 0.0;
  for (int64_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double n = rng.Bipolar();
    // Halving the difference of two draws keeps it within the range of a single draw.
    const double s = (bright ? 0.5 * (n - prev) : n) * gain * std::exp(-t * decay);
    prev = n;
    mix.channels[0][static_cast<size_t>(start + i)] += static_cast<float>(s * (1.0 - pan));
    mix.channels[1][static_cast<size_t>(start + i)] += static_cast<float>(s * pan);
  }
}

// Two bars of four beats at 120 bpm (4 s), repeated to the requested length:
// strummed and arpeggiated chords Am F C G on plucked strings, kick, snare and hats.
void Demo(Audio& mix) {
  Random rng(20240601);
  const double rate = static_cast<double>(mix.rate);
  const double beat = 0.5;
  static const int chords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 55, 60, 64}, {55, 59, 62, 67}};
  const int64_t frames = mix.Frames();
  for (int step = 0;; ++step) {  // eighth notes
    // Computed from the step number, not by adding up rounded steps, so the beat does not drift.
    // At 44100 Hz, step 3 starts at frame 33075.
    const int64_t at = std::llround(step * beat * 0.5 * rate);
    if (at >= frames) break;
    const int* chord = chords[(step / 4) % 4];  // a chord every two beats
    const int within = step % 8;
    // The four strings start 12 ms apart and spread from left to right. Their starts are held to
    // the last frame, so a strum near the end still begins inside the buffer.
    if (within % 4 == 0) {  // chord strum on beats one and three
      for (int n = 0; n < 4; ++n)
        Pluck(mix, rng, std::min(frames - 1, at + n * static_cast<int64_t>(0.012 * rate)), chord[n], 0.16, 0.2 + 0.2 * n, 1.8);
    } else {
      static const int arp[8] = {0, 2, 1, 3, 2, 1, 3, 0};
      // One octave above the chord: step 1 takes entry 2 of the first chord, 64, and plays 76 on
      // the right.
      Pluck(mix, rng, at, chord[arp[within]] + 12, 0.22, within % 2 ? 0.75 : 0.25, 0.9);
    }
    if (within % 4 == 0) Kick(mix, at);
    if (within % 4 == 2) Burst(mix, rng, at, 18.0, 0.35, false, 0.45);
    if (within % 2 == 1) Burst(mix, rng, at, 60.0, 0.18, true, 0.65);
  }
  // Keep the peak at 0.8 so the plug-in gets headroom.
  float peak = 0.0f;
  for (auto& ch : mix.channels)
    for (float s : ch) peak = std::max(peak, std::fabs(s));
  // One gain for both channels keeps the stereo balance; a silent mix is left alone, as its peak
  // would divide by zero.
  if (peak > 0.0f)
    for (auto& ch : mix.channels)
      for (float& s : ch) s *= 0.8f / peak;
}

}  // namespace

// A plain "impulse" does not match here; MakeSignal tests for it separately. The comparison also
// turns down NaN.
bool ImpulseTime(const std::string& name, double& seconds) {
  return name.rfind("impulse:", 0) == 0 && ParseDouble(name.substr(8), seconds) && seconds >= 0;
}

bool SineFrequency(const std::string& name, double& hz) {
  return name.rfind("sine:", 0) == 0 && ParseDouble(name.substr(5), hz) && hz > 0;
}

double DefaultSeconds(const std::string& name) {
  if (name == "demo") return kDemoSeconds;
  // Long enough to hear a second of what follows a late impulse.
  if (double at = 0; ImpulseTime(name, at)) return std::max(kSignalSeconds, at + kSignalSeconds);
  return kSignalSeconds;
}

Audio MakeSignal(const std::string& name, long rate, double seconds) {
  Audio a;
  a.rate = rate;
  const double wanted = seconds * static_cast<double>(rate);
  // Written as a negated test so that NaN is refused too, and done before rounding so the frame
  // count fits its integer.
  if (!(wanted <= static_cast<double>(kMaxFrames))) throw UsageError("the signal would be longer than the host's limit of " + FrameLimit() + " (" +
                                                             std::to_string(kMaxFrames / rate) + " s at " +
                                                             std::to_string(rate) + " Hz)");
  // At least one frame, so a plain impulse has a place even at zero length.
  const int64_t frames = std::max<int64_t>(1, std::llround(wanted));
  a.channels.assign(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
  if (double at = 0; name == "impulse" || ImpulseTime(name, at)) {
    const double frame = std::round(at * static_cast<double>(rate));
    // Compared as doubles before the cast, so a huge time cannot overflow. At 44100 Hz and 1 s,
    // impulse:1 lands on frame 44100, one past the last, and is refused.
    if (!(frame < static_cast<double>(frames)))
      throw UsageError("the impulse at " + name.substr(8) + " s lies past the end of the signal");
    const auto f = static_cast<size_t>(frame);
    a.channels[0][f] = a.channels[1][f] = 1.0f;
  } else if (name == "noise") {
    Random rng(12345);
    for (int64_t i = 0; i < frames; ++i)
      for (auto& ch : a.channels) ch[static_cast<size_t>(i)] = static_cast<float>(0.25 * rng.Bipolar());
  } else if (name == "demo") {
    Demo(a);
  } else if (double hz = 0; SineFrequency(name, hz)) {
    if (hz >= rate / 2.0) throw UsageError("sine frequency " + name.substr(5) + " Hz is not below half the rate");
    for (int64_t i = 0; i < frames; ++i) {
      // Phase from the index, kept in range so long signals stay exact.
      const double cycles = std::fmod(hz * static_cast<double>(i) / static_cast<double>(rate), 1.0);
      const float s = static_cast<float>(0.5 * std::sin(kTwoPi * cycles));
      a.channels[0][static_cast<size_t>(i)] = a.channels[1][static_cast<size_t>(i)] = s;
    }
  } else {
    // Malformed forms such as "impulse:-1" or "sine:0" end here too, since their parsers return
    // false.
    throw UsageError("unknown signal '" + name + "'");
  }
  return a;
}

}  // namespace vhost
