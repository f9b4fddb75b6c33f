// Parameters heard through the host: echo positions and decay of line 1,
// time bases against the host tempo, and a slot effect chosen by parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "host_run.h"

namespace hosttest {
namespace {

constexpr long kImpulse = kRate / 4;  // after the start-up fade-in

class HandlerRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HostPath().empty()) << "VELLUMTIDE_HOST is not set";
    Wav in;
    in.rate = kRate;
    in.channels.assign(2, std::vector<float>(size_t(2 * kRate), 0.0f));
    in.channels[0][kImpulse] = in.channels[1][kImpulse] = 1.0f;
    impulse_ = tmp_.Path("impulse.wav");
    ASSERT_TRUE(WriteWav(impulse_, in));
  }
  // Renders with the given arguments; the output's left channel (the right
  // one into `right` when given), and the reported latency.
  std::vector<float> Render(std::vector<std::string> args, long* latency = nullptr,
                            std::vector<float>* right = nullptr) {
    const std::string out = tmp_.Path("out.wav");
    args.insert(args.begin(), {"--component", ComponentPath(), "render"});
    args.insert(args.end(), {"--out", out});
    const RunResult r = RunHost(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto kv = KeyValues(r.out);
    EXPECT_EQ(kv["nan"], "0");
    if (latency) *latency = std::stol(kv["latency samples"]);
    Wav w = ReadWav(out);
    if (w.channels.size() != 2) return {};
    if (right) *right = w.channels[1];
    return w.channels[0];
  }
  std::vector<float> RenderImpulse(std::vector<std::string> sets, long* latency) {
    sets.insert(sets.begin(), {"--in", impulse_});
    return Render(sets, latency);
  }
  TempDir tmp_;
  std::string impulse_;
};

// Where an echo arrives near `expected`: its first sample above a tenth of
// its peak. The input's band limit and the lines' slow time modulation move
// an echo's arrival by a few samples.
long Arrival(const std::vector<float>& x, long expected) {
  const long from = expected - 200, to = std::min(long(x.size()), expected + 200);
  float peak = 0;
  for (long i = from; i < to; ++i) peak = std::max(peak, std::fabs(x[size_t(i)]));
  for (long i = from; i < to; ++i)
    if (std::fabs(x[size_t(i)]) >= 0.1f * peak) return i;
  return -1;
}

// An echo's magnitude at 500 Hz, below every filter of the feedback path,
// over a window that holds it whole.
double Level(const std::vector<float>& x, long start) {
  std::complex<double> sum;
  for (long i = start - 1024; i < start + 3072; ++i)
    sum += double(x[size_t(i)]) * std::polar(1.0, -2.0 * std::numbers::pi * 500.0 * double(i) / kRate);
  return std::abs(sum);
}

double Peak(const std::vector<float>& x, long from, long to) {
  float p = 0;
  for (long i = from; i < to && i < long(x.size()); ++i) p = std::max(p, std::fabs(x[size_t(i)]));
  return p;
}

TEST_F(HandlerRender, EchoesOfTheFreeTime) {
  long latency = 0;
  const auto x = RenderImpulse({"--set", "328=0", "--set", "344=250", "--set", "356=250"}, &latency);
  ASSERT_EQ(x.size(), size_t(2 * kRate));
  const long dry = kImpulse + latency;
  // The lines' slow time modulation (Main ModDepth 50) moves each echo by a
  // few samples.
  EXPECT_NEAR(double(Arrival(x, dry + 11025)), double(dry + 11025), 8.0);
  for (int n = 1; n < 5; ++n) {
    // Half the level each time (Feedback 50).
    EXPECT_NEAR(20.0 * std::log10(Level(x, dry + 11025 * n) / Level(x, dry + 11025 * (n + 1))), 6.02, 0.1) << n;
  }
  // Without that modulation the echoes repeat every 11025 samples (the
  // input's band limit and the feedback path's low-pass make each rise over
  // a couple of samples).
  const auto still =
      RenderImpulse({"--set", "328=0", "--set", "344=250", "--set", "356=250", "--set", "1059=0"}, &latency);
  EXPECT_NEAR(double(Arrival(still, dry + 11025)), double(dry + 11025), 2.0);
  for (int n = 1; n < 5; ++n)
    EXPECT_NEAR(double(Arrival(still, dry + 11025 * (n + 1)) - Arrival(still, dry + 11025 * n)), 11025.0, 2.0) << n;

  const auto quarter = RenderImpulse({"--set", "328=0", "--set", "344=250", "--set", "356=250", "--set", "68=25"},
                                     &latency);
  for (int n = 1; n < 4; ++n)
    EXPECT_NEAR(20.0 * std::log10(Level(quarter, dry + 11025 * n) / Level(quarter, dry + 11025 * (n + 1))), 12.04, 0.1);

  const auto once = RenderImpulse({"--set", "328=0", "--set", "344=250", "--set", "356=250", "--set", "68=0"}, &latency);
  const double first = Peak(once, dry + 11025 - 200, dry + 11025 + 200);
  EXPECT_GT(first, 0.1);
  EXPECT_LT(Peak(once, dry + 11025 + 400, long(once.size())), first * 1e-4);  // no second echo
}

TEST_F(HandlerRender, SyncedTimesFollowTheTempo) {
  struct Case {
    std::vector<std::string> args;
    long delay;
  };
  const Case cases[] = {
      {{"--tempo", "120"}, 22050},                  // 1/16, factor 4: a quarter note
      {{"--tempo", "120", "--set", "328=5"}, 66150},  // 1/8d: three quarter notes
      {{"--tempo", "90"}, 29400},
  };
  for (const Case& c : cases) {
    long latency = 0;
    const auto x = RenderImpulse(c.args, &latency);
    const long dry = kImpulse + latency;
    EXPECT_NEAR(double(Arrival(x, dry + c.delay)), double(dry + c.delay), 8.0) << c.delay;
    EXPECT_GT(Peak(x, dry + c.delay - 200, dry + c.delay + 200), 0.1);
  }
}

double Rms(const std::vector<float>& x, size_t from) {
  double s = 0;
  for (size_t i = from; i < x.size(); ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / double(x.size() - from));
}

TEST_F(HandlerRender, SlotEffectChosenByParameter) {
  // Line 1's PRE slot as a high-pass at 1 kHz, mixed fully wet, no dry path.
  // Its third parameter, the spread between the channels' cut-offs, is
  // centred: at its stored 0 (-100 %) the left cut-off would sit at the
  // bottom of its range and let the 100 Hz through.
  const std::string state = tmp_.Path("hp.state");
  const RunResult saved =
      RunHost({"--component", ComponentPath(), "state", "save", state, "--set", "104=14", "--set", "116=50", "--set",
               "188=50", "--set", "224=100", "--set", "260=100", "--set", "1066=0"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const std::vector<std::string> sine = {"--state", state, "--signal", "sine:100", "--seconds", "3"};
  auto on = sine;
  on.insert(on.end(), {"--set", "296=1"});
  std::vector<float> filteredRight, plainRight;
  const auto filtered = Render(on, nullptr, &filteredRight);
  const auto plain = Render(sine, nullptr, &plainRight);
  ASSERT_EQ(filtered.size(), size_t(3 * kRate));
  EXPECT_LT(20.0 * std::log10(Rms(filtered, 2 * kRate) / Rms(plain, 2 * kRate)), -20.0);
  EXPECT_LT(20.0 * std::log10(Rms(filteredRight, 2 * kRate) / Rms(plainRight, 2 * kRate)), -20.0);

  // On a fresh instance the type is only stored (no pick), and the switch of
  // the empty slot falls back to off: the render is the plain one.
  const std::vector<std::string> demo = {"--signal", "demo", "--seconds", "2"};
  auto set = demo;
  set.insert(set.end(), {"--set", "104=14", "--set", "296=1"});
  EXPECT_EQ(Render(set), Render(demo));
}

}  // namespace
}  // namespace hosttest
