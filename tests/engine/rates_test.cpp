// The engine at the host's own rate, from 8 to 192 kHz: echo times, the
// latency, tempo-synced times and filter corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effect_test_util.h"
#include "engine_rig.h"

namespace {

constexpr double kRates[] = {8000.0, 22050.0, 44100.0, 88200.0, 176400.0, 192000.0};
constexpr size_t kAt = 12288;  // the impulse, after the line filter's cut-off has settled

size_t PeakIn(const std::vector<double>& v, size_t from, size_t to) {
  size_t peak = from;
  for (size_t i = from; i < to && i < v.size(); ++i)
    if (std::fabs(v[i]) > std::fabs(v[peak])) peak = i;
  return peak;
}

// Line 1 alone, dry path off, its time 300 ms: in seconds, or as half a
// beat at 100 BPM. Each render starts from the reset action's silence.
Stereo Echo(EngineRig& rig, bool synced, double feedback, bool lowpass, size_t n) {
  rig.engine->ResetAndFadeIn();
  rig.Set(synced ? "line1.time.factor=0.5" : "line1.time.factor=1");
  const char* time = synced ? "0.5" : "0.3";
  rig.Set(std::string("line1.time.left=") + time);
  rig.Set(std::string("line1.time.right=") + time);
  rig.Set("line1.feedback=" + std::to_string(feedback));
  rig.Set(lowpass ? "line1.lowpass.on=1" : "line1.lowpass.on=0");
  return rig.Render(Impulse(n, kAt));
}

// The frequency between lo and hi where the response in dB (falling there)
// crosses `level`.
double Crossing(const std::function<double(double)>& db, double level, double lo, double hi) {
  for (int i = 0; i < 24; ++i) {
    const double mid = 0.5 * (lo + hi);
    (db(mid) > level ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(EngineRatesTest, EchoTimesLatencyAndCornersFollowTheRate) {
  constexpr double kHalfPower = -3.0102999566398121;
  double lowpassCorner44k = 0.0;
  std::vector<double> lowpassCorners;
  for (const double rate : kRates) {
    SCOPED_TRACE(rate);
    const size_t latency = size_t(rate / 1000.0) + 32;
    const size_t step = size_t(std::lround(0.3 * rate));
    const size_t first = kAt + latency + step;
    const size_t window = step / 3;  // where each echo's peak is looked for
    const size_t tail = size_t(0.02 * rate);  // the filters' responses have died away by then

    EngineRig rig(rate);
    rig.host.tempo = 100.0;
    for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.mode=forward"}) rig.Set(s);
    rig.Set("line1.lowpass.cutoff=0.3");  // 300 Hz on the knob's curve, when on

    // Successive echoes 300 ms apart to the sample; the first 300 ms after
    // the input and the latency, within the band-limit's delay.
    const Stereo fed = Echo(rig, false, 0.5, false, first + 2 * step + window);
    EXPECT_EQ(rig.host.latency, int32_t(latency));
    const int64_t onset = Onset(fed.l);
    EXPECT_NEAR(double(onset - int64_t(first)), 0.0, 0.0002 * rate);
    size_t peaks[3];
    for (size_t k = 0; k < 3; ++k) peaks[k] = PeakIn(fed.l, first + k * step - window, first + k * step + window);
    EXPECT_EQ(peaks[1] - peaks[0], step);
    EXPECT_EQ(peaks[2] - peaks[1], step);

    // The same time as half a beat at 100 BPM.
    const Stereo synced = Echo(rig, true, 0.0, false, first + window);
    EXPECT_NEAR(double(Onset(synced.l) - int64_t(first)), 0.0, 0.0002 * rate);
    EXPECT_EQ(PeakIn(synced.l, first - window, first + window), peaks[0]);

    // The echo carries the input band-limit: its -3 dB corner is 15 kHz, or
    // 0.45 of the rate where that is lower.
    const fxtest::Signal plain(fed.l.begin() + long(first), fed.l.begin() + long(first + tail));
    const double band = std::min(15000.0, 0.45 * rate);
    const double passband = fxtest::ResponseDb(plain, rate, 0.3 * band);
    const double bandCorner = Crossing([&](double hz) { return fxtest::ResponseDb(plain, rate, hz) - passband; },
                                       kHalfPower, 0.5 * band, std::min(1.5 * band, 0.5 * rate));
    EXPECT_NEAR(bandCorner / band, 1.0, 0.01);

    // The line's low-pass at 300 Hz: its own response is the filtered echo's
    // over the plain one, and its corner lies where it does at 44.1 kHz.
    const Stereo low = Echo(rig, false, 0.0, true, first + tail);
    const fxtest::Signal filtered(low.l.begin() + long(first), low.l.begin() + long(first + tail));
    const double corner = Crossing(
        [&](double hz) { return fxtest::ResponseDb(filtered, rate, hz) - fxtest::ResponseDb(plain, rate, hz); },
        kHalfPower, 300.0, 1200.0);
    EXPECT_LT(corner, 0.1 * rate);
    if (rate == 44100.0) lowpassCorner44k = corner;
    lowpassCorners.push_back(corner);
  }
  for (size_t r = 0; r < std::size(kRates); ++r) EXPECT_NEAR(lowpassCorners[r] / lowpassCorner44k, 1.0, 0.01) << kRates[r];
}

// The shortest delay is 1 ms, and never less than the block the line reads
// before it writes it: below 32 kHz the shortest echo comes one block late,
// whole, as a longer one does.
TEST(EngineRatesTest, ShortestDelayIsOneBlockAtLowRates) {
  for (double rate : {8000.0, 22050.0}) {
    const size_t at = 4096, latency = size_t(rate / 1000.0) + 32, longer = size_t(0.1 * rate);
    Stereo echoes[2];
    for (int k = 0; k < 2; ++k) {
      EngineRig rig(rate);
      for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.mode=forward", "line1.feedback=0"})
        rig.Set(s);
      rig.Set(k == 0 ? "line1.time.left=0" : "line1.time.left=0.1");
      rig.Set("line1.jump=1");  // no glide from the default time
      echoes[k] = rig.Render(Impulse(at + latency + longer + 512, at));
    }
    for (size_t i = 0; i < 256; ++i)
      ASSERT_NEAR(echoes[0].l[at + latency + 32 + i], echoes[1].l[at + latency + longer + i], 1e-3) << rate << " " << i;
    EXPECT_GT(std::fabs(echoes[0].l[at + latency + 32]), 0.1) << rate;
  }
}

}  // namespace
