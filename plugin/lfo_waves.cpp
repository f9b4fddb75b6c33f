#include "plugin/lfo_waves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr int32_t N = kLfoWaveSamples;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Samples = double[kLfoWaveSamples];

void Fill(Samples& out, const std::function<double(int32_t)>& f) {
  for (int32_t n = 0; n < N; ++n) out[n] = f(n);
}

// Scales a wave so that its largest magnitude is 1.
void Normalise(Samples& s) {
  double peak = 0.0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  if (peak > 0.0)
    for (double& v : s) v /= peak;
}

// Flat levels joined by four-sample ramps: level k holds up to and including
// sample ends[k], the next level starts four samples later, and the three
// samples between step evenly from one to the other.
void Levels(Samples& s, std::initializer_list<double> levels, std::initializer_list<int32_t> ends) {
  const double* level = levels.begin();
  const int32_t* end = ends.begin();
  size_t k = 0;
  for (int32_t n = 0; n < N; ++n) {
    if (k < ends.size() && n > end[k]) {
      int32_t into = n - end[k];  // 1..3 on the ramp, 4 on the next level
      if (into < 4) {
        s[n] = level[k] + (level[k + 1] - level[k]) * into / 4.0;
        continue;
      }
      ++k;
    }
    s[n] = level[k];
  }
}

// Full phase 0..1 over the cycle, ending exactly at 1 on the last sample.
double Across(int32_t n) { return double(n) / (N - 1); }

// A sine with harmonics 1..k at 1/j each: one pure sine for k = 1, turning
// into a band-limited falling saw as k grows.
void HarmonicSine(Samples& s, int32_t k) {
  Fill(s, [k](int32_t n) {
    double w = kTwoPi * n / N;
    double sum = 0.0;
    for (int32_t j = 1; j <= k; ++j) sum += std::sin(j * w) / j;
    return sum;
  });
  if (k > 1) Normalise(s);
}

// A sine with one overtone of half its height.
void SineWithOvertone(Samples& s, int32_t overtone) {
  Fill(s, [overtone](int32_t n) {
    double w = kTwoPi * n / N;
    return std::sin(w) + 0.5 * std::sin(overtone * w);
  });
  Normalise(s);
}

// One pulse: 1 from sample 0 up to lastHigh, then -1.
void Pulse(Samples& s, int32_t lastHigh) { Levels(s, {1.0, -1.0}, {lastHigh}); }

// A hump of a half sine rising from -1 to 1 and back over the first half,
// -1 over the second.
void SinePulse(Samples& s) {
  Fill(s, [](int32_t n) { return n < N / 2 ? -1.0 + 2.0 * std::sin(std::numbers::pi * n / (N / 2)) : -1.0; });
}

struct Recipe {
  int32_t id;
  const char* name;
  std::function<void(Samples&)> build;
};

std::vector<LfoWaveformRecord> Build() {
  const Recipe recipes[] = {
      {0, "SIN1", [](Samples& s) { HarmonicSine(s, 1); }},
      {1, "SIN2", [](Samples& s) { HarmonicSine(s, 2); }},
      {2, "SIN3", [](Samples& s) { HarmonicSine(s, 3); }},
      {3, "SIN4", [](Samples& s) { HarmonicSine(s, 4); }},
      {4, "SIN5", [](Samples& s) { HarmonicSine(s, 5); }},
      {5, "SIN6", [](Samples& s) { HarmonicSine(s, 6); }},
      {6, "SIN7", [](Samples& s) { HarmonicSine(s, 7); }},
      {7, "SIN8", [](Samples& s) { HarmonicSine(s, 8); }},
      // Falls from 1 to -1 along half a cosine.
      {9, "SAWSIN", [](Samples& s) { Fill(s, [](int32_t n) { return std::cos(std::numbers::pi * Across(n)); }); }},
      // Two falling teeth per cycle.
      {10, "SAW2", [](Samples& s) { Fill(s, [](int32_t n) { return 1.0 - 2.0 * (n % (N / 2)) / (N / 2 - 1); }); }},
      // A sine held in sixteen steps, each at the sine's value in its middle.
      {11, "STEPSIN",
       [](Samples& s) {
         Fill(s, [](int32_t n) { return std::sin(kTwoPi * (std::floor(16.0 * n / N) + 0.5) / 16.0); });
       }},
      {12, "RAMP", [](Samples& s) { Fill(s, [](int32_t n) { return -1.0 + 2.0 * Across(n); }); }},
      {13, "TRIANGLE",
       [](Samples& s) {
         Fill(s, [](int32_t n) {
           return n <= N / 2 ? -1.0 + 2.0 * n / (N / 2) : 1.0 - 2.0 * (n - N / 2) / (N / 2);
         });
       }},
      // A rising ramp over the first half, then low.
      {14, "RAMPPULSE",
       [](Samples& s) { Fill(s, [](int32_t n) { return n < N / 2 ? -1.0 + 2.0 * n / (N / 2 - 1) : -1.0; }); }},
      // Falls from 1 to -1 along an exponential.
      {15, "EXPFALL",
       [](Samples& s) {
         const double floor = std::exp(-5.0);
         Fill(s, [floor](int32_t n) { return -1.0 + 2.0 * (std::exp(-5.0 * Across(n)) - floor) / (1.0 - floor); });
       }},
      // A parabolic bowl: 1 at both ends, -1 in the middle.
      {16, "POOL",
       [](Samples& s) {
         Fill(s, [](int32_t n) {
           double x = Across(n) - 0.5;
           return 8.0 * x * x - 1.0;
         });
       }},
      {17, "HALFPULSE", [](Samples& s) { Pulse(s, 2044); }},
      {18, "SINPULSE", SinePulse},
      {19, "STAIR3", [](Samples& s) { Levels(s, {1.0, 0.0, -1.0}, {1364, 2728}); }},
      // Eight equal steps rising from -1 to 1.
      {20, "STEP8", [](Samples& s) { Fill(s, [](int32_t n) { return -1.0 + 2.0 * std::floor(8.0 * n / N) / 7.0; }); }},
      // Rises over the first quarter, holds, falls over the third, holds.
      {21, "TRAPEZOID",
       [](Samples& s) {
         Fill(s, [](int32_t n) {
           double x = double(n) / N;
           if (x < 0.25) return -1.0 + 8.0 * x;
           if (x < 0.5) return 1.0;
           if (x < 0.75) return 1.0 - 8.0 * (x - 0.5);
           return -1.0;
         });
       }},
      {22, "WAVE1", [](Samples& s) { SineWithOvertone(s, 2); }},
      {23, "WAVE2", [](Samples& s) { SineWithOvertone(s, 3); }},
      {27, "WAVE6", [](Samples& s) { SineWithOvertone(s, 7); }},
      {30, "WAVE9", [](Samples& s) { SineWithOvertone(s, 10); }},
      {31, "WAVE10", [](Samples& s) { SineWithOvertone(s, 11); }},
      // A rise from -1 to 1 with five bumps on the way, fading out at both ends.
      {32, "THE RIDE",
       [](Samples& s) {
         Fill(s, [](int32_t n) {
           double x = Across(n);
           double v = -1.0 + 2.0 * x + 0.2 * std::sin(kTwoPi * 5.0 * x) * std::sin(std::numbers::pi * x);
           return std::clamp(v, -1.0, 1.0);
         });
       }},
      // A smooth rise from -1 to 1 along half a cosine.
      {33, "SLIDE", [](Samples& s) { Fill(s, [](int32_t n) { return -std::cos(std::numbers::pi * Across(n)); }); }},
      {34, "1/3 PULSE", [](Samples& s) { Pulse(s, 1023); }},
      {35, "1/4 PULSE", [](Samples& s) { Pulse(s, 682); }},
      {36, "1/8 PULSE", [](Samples& s) { Pulse(s, 512); }},
      {37, "1/16 PULSE", [](Samples& s) { Pulse(s, 256); }},
      // Carries the samples of SINPULSE; an LFO on it draws random values.
      {kSampleHoldWaveId, "S&H", SinePulse},
  };
  std::vector<LfoWaveformRecord> table(std::size(recipes));
  for (size_t i = 0; i < table.size(); ++i) {
    LfoWaveformRecord& r = table[i];
    r.id = recipes[i].id;
    std::memset(r.name, 0, sizeof r.name);
    std::strncpy(r.name, recipes[i].name, sizeof r.name - 1);
    recipes[i].build(r.samples);
  }
  return table;
}

}  // namespace

std::span<const LfoWaveformRecord> LfoWaveformTable() {
  // Never destroyed: the worker may still run a handler that reads it while
  // a host that exits with an instance open runs the exit handlers.
  static const std::vector<LfoWaveformRecord>* table = new std::vector<LfoWaveformRecord>(Build());
  return *table;
}

LfoWaveList::LfoWaveList() {
  std::span<const LfoWaveformRecord> table = LfoWaveformTable();
  for (size_t i = 0; i < kIds.size(); ++i) {
    for (const LfoWaveformRecord& r : table) {
      if (r.id == kIds[i]) {
        mEntries[i] = &r;
        mNames[i] = r.name;
        break;
      }
    }
  }
}
