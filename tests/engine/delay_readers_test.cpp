// The reverse and grain readers of a delay line. The memory holds a ramp
// (sample p holds p + 1, 0 where nothing was written yet) and is longer than
// every run, so a reading names the position it read: the reverse reader
// reads whole samples, the grain reader's Hermite read is exact on a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/kvq_multi_delay.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kLength = 1 << 16;

struct RampLine {
  EngineContext ctx;
  KVQMultiDelay d{ctx};
  int64_t written = 0;
  std::vector<double> out;

  explicit RampLine(int32_t mode) {
    d.AllocateLine(kLength);
    d.SetMode(mode);
    d.lowpass.bypass = 1;  // the readers alone
  }
  // One engine block: the read, then the write.
  void Block(double delay) {
    const double* y = d.ReadTap(0, delay);
    out.insert(out.end(), y, y + 32);
    double b[32];
    for (int32_t i = 0; i < 32; ++i) b[i] = double(written + i + 1);
    d.WriteLineBlock(b);
    written += 32;
  }
  void Run(double delay, int64_t samples) {
    while (int64_t(out.size()) < samples) Block(delay);
  }
};

// The reverse read of a ramp as the segments run: counter c from 0, the
// segment's start S at the write position of the block it began in; sample
// S + 1 - c is read (the ramp gives it + 1, and 0 where nothing is written
// yet); a segment ends at the first whole count at or past its length, or
// at a restart request (taken after the sample of its block's start).
std::vector<double> ReverseModel(double segment, int64_t n, int64_t restartAt = -1) {
  std::vector<double> y(static_cast<size_t>(n), 0.0);
  int64_t c = 0, start = 0;
  for (int64_t t = 0; t < n; ++t) {
    const int64_t written = t - t % 32, p = start + 1 - c;
    y[size_t(t)] = p >= 0 && p < written ? double(p + 1) : 0.0;
    ++c;
    if (c >= segment || t == restartAt) c = 0, start = written;
  }
  return y;
}

TEST(DelayReadersTest, ReverseSegmentsShortenWithThePosition) {
  // Segment length (D - 1 ms)(1 - m)^2 + 1 ms.
  const double delay = 4851.0, ms = 0.001 * kRate;
  for (double m : {0.0, 0.5, 0.9, 1.0}) {
    RampLine line(1);
    line.d.SetPosition(m);
    line.Run(delay, 20000);
    const auto expected = ReverseModel((delay - ms) * (1.0 - m) * (1.0 - m) + ms, 20000);
    for (size_t t = 0; t < expected.size(); ++t) ASSERT_NEAR(line.out[t], expected[t], 1e-6) << m << " " << t;
  }
}

TEST(DelayReadersTest, ReverseRestartAndCrossFade) {
  // A trigger starts a new segment at the next sample.
  RampLine line(1);
  line.Run(4851.0, 9600);
  line.d.restartRequest = 1;
  line.Run(4851.0, 12800);
  EXPECT_EQ(line.d.restartRequest, 0);
  const auto expected = ReverseModel(4851.0, 12800, 9600);
  for (size_t t = 9600; t < expected.size(); ++t) ASSERT_NEAR(line.out[t], expected[t], 1e-6) << t;
  EXPECT_NEAR(line.out[9603], 9600.0, 1e-6);

  // A 2 ms cross-fade: the old segment reads on backwards while the new one
  // fades in with the weight counter / fade.
  RampLine faded(1);
  faded.d.SetReverseFadeMs(2.0);
  faded.Run(4851.0, 9600);
  const double fade = 2.0 * kRate / 1000.0;
  faded.d.restartRequest = 1;
  faded.Block(4851.0);
  const double* y = faded.out.data() + 9600;
  const double old = y[0];  // the restart's own sample is the old segment's
  EXPECT_GT(old, 0.0);
  for (int32_t k = 1; k < 32; ++k) {
    const double fresh = k >= 3 ? 9603.0 - k : 0.0;  // nothing is written at or past 9600 yet
    const double w = double(k) / fade;
    EXPECT_NEAR(y[k], w * fresh + (1.0 - w) * (old - k), 1e-6) << k;
  }
}

TEST(DelayReadersTest, GrainSpeedAndStart) {
  // 10 ms grains (441 x 0.995 samples once the size has settled) at speed
  // 2^(2 v), each starting max(size, (1 - m) x D) behind the write position
  // and moving on by the speed: sample t0 + k of a grain that starts at t0
  // reads position t0 - back + k x speed (the ramp gives it + 1).
  const double delay = 2000.0, r = 441.0 * 0.995;
  struct Case {
    double v, position, back;
  };
  const Case cases[] = {
      {0.5, 0.0, delay}, {-0.5, 0.0, delay}, {1.0, 0.0, delay}, {0.25, 0.0, delay},
      {0.5, 0.5, 1000.0},  // (1 - m) x D
      {0.5, 1.0, r},       // never less than the grain
  };
  for (const Case& c : cases) {
    RampLine line(2);
    line.d.SetGrainSizeMs(10.0);
    line.d.SetGrainSpeed(c.v);
    line.d.SetPosition(c.position);
    line.d.SetGrainFadeMs(0.01);  // under one sample: only a grain's first sample fades
    line.Run(delay, 42000);
    const double speed = std::exp2(2.0 * c.v);
    EXPECT_DOUBLE_EQ(line.d.GrainSpeed(), speed);
    // A grain lasts until its phase reaches the size.
    const int64_t length = int64_t(std::ceil(r / speed));
    auto read = [&](int64_t t0, int64_t k) { return double(t0) - c.back + speed * double(k) + 1.0; };
    std::vector<int64_t> starts;
    // (The settled size is within a few millionths of a sample of its
    // target, which a grain read at the size behind the write shows.)
    for (int64_t t = 30000; t + length < int64_t(line.out.size()); ++t) {
      if (std::fabs(line.out[size_t(t + 1)] - read(t, 1)) > 1e-4) continue;
      starts.push_back(t);
      for (int64_t k = 1; k < length; ++k)
        ASSERT_NEAR(line.out[size_t(t + k)], read(t, k), 1e-4) << c.v << " " << c.position << " " << k;
    }
    ASSERT_GE(starts.size(), 4u) << c.v << " " << c.position;
    for (size_t n = 1; n < starts.size(); ++n) EXPECT_EQ(starts[n] - starts[n - 1], length) << c.v << " " << c.position;
  }
}

TEST(DelayReadersTest, GrainCrossFade) {
  // Speed 2, 5 ms fade (220.5 samples), grains of ceil(438.795 / 2) = 220
  // samples read 2000 back: the old grain runs on from 440 samples past the
  // new grain's start while the new one fades in over the first 110 samples
  // (phase 2k against the fade); weights in single precision.
  RampLine line(2);
  line.d.SetGrainSizeMs(10.0);
  line.d.SetGrainSpeed(0.5);
  line.d.SetGrainFadeMs(5.0);
  line.Run(2000.0, 42000);
  const double fade = 5.0 * kRate / 1000.0;
  EXPECT_DOUBLE_EQ(line.d.GrainFade(), fade);
  int grains = 0;
  for (int64_t t0 = 30000; t0 + 220 < int64_t(line.out.size()); ++t0) {
    const double fresh = double(t0) - 1999.0, old = fresh + 220.0;
    if (std::fabs(line.out[size_t(t0 + 150)] - (fresh + 300.0)) > 1e-6) continue;
    ++grains;
    EXPECT_NEAR(line.out[size_t(t0)], old, 1e-6);
    for (int64_t k = 1; k < 220; ++k) {
      const double phase = 2.0 * double(k);
      double expected = fresh + phase;
      const double w = phase * (1.0 / fade);
      if (phase < fade) expected = double(float(1.0 - w)) * (old + phase) + double(float(w)) * (fresh + phase);
      ASSERT_NEAR(line.out[size_t(t0 + k)], expected, 1e-6) << k;
    }
  }
  EXPECT_GE(grains, 20);
}

// A 440 Hz tone read in grains of a size that moves, each second of
// samples: the moved size's offset (ms) at time t, as a modulation value of
// the size's input (value x 400 ms).
std::vector<double> GrainRead(double speedSetting, double sizeMs, const std::function<double(double)>& offsetMs) {
  constexpr double rate = 48000.0;
  constexpr int64_t n = 96000;
  EngineContext ctx;
  ctx.ApplyRate(rate);
  KVQMultiDelay d{ctx};
  d.AllocateLine(rate * 2.0);
  d.SetMode(2);
  d.SetGrainSizeMs(sizeMs);
  d.SetGrainSpeed(speedSetting);
  double depth = 1.0, value = 0.0;
  d.SetModDepth(5, &depth);
  d.SetModSource(5, &value);
  const fxtest::Signal tone = fxtest::Sine(440.0, rate, n, 0.25);
  std::vector<double> out;
  for (int64_t t = 0; t < n; t += 32) {
    value = offsetMs(double(t) / rate) / 400.0;
    const double* y = d.ReadTap(0, 0.25 * rate);
    out.insert(out.end(), y, y + 32);
    d.WriteLineBlock(tone.data() + t);
  }
  // The first half second: the memory fills and the size settles.
  out.erase(out.begin(), out.begin() + 24000);
  return out;
}

TEST(DelayReadersTest, GrainsOfAMovingSizeDoNotTick) {
  // A grain keeps the fade it started with and does not end inside it, so
  // a size moved by a 0.7 Hz sine (100 +- 50 ms), or dropped from 300 to
  // 30 ms in steps (the size glides down faster than one fade runs), leaves
  // the level above 16 kHz within 10 dB of the same read with the size
  // steady; a fade recomputed every block while the size moves puts it 15
  // to 60 dB above. Where a tone's grains meet decides how much a
  // cross-fade leaves above 16 kHz, so the steady reads are taken at the
  // sizes the move passes through, and the loudest counts.
  constexpr double rate = 48000.0;
  const auto steady = [](double) { return 0.0; };
  const auto lfo = [](double t) { return 50.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t); };
  const auto drops = [](double t) { return std::fmod(t, 0.4) < 0.2 ? 0.0 : -270.0; };
  struct Case {
    const char* name;
    double sizeMs;
    std::function<double(double)> move;
    std::vector<double> steadySizes;
  };
  const Case cases[] = {{"sine", 100.0, lfo, {50.0, 75.0, 100.0, 125.0, 150.0}},
                        {"drops", 300.0, drops, {30.0, 300.0}}};
  for (double speed : {-1.0, -0.5, 0.5}) {  // speeds 0.25, 0.5, 2
    for (const Case& c : cases) {
      double steadyDb = -300.0;
      for (double size : c.steadySizes)
        steadyDb = std::max(steadyDb, fxtest::PeakAboveDb(GrainRead(speed, size, steady), rate, 16000.0));
      const double movedDb = fxtest::PeakAboveDb(GrainRead(speed, c.sizeMs, c.move), rate, 16000.0);
      EXPECT_LT(movedDb, steadyDb + 10.0) << c.name << ", speed " << std::exp2(2.0 * speed);
    }
  }
}

}  // namespace

// Grains read faster than real time from just behind the write position
// (position amount 1), their size moved as automation or an LFO moves it.
struct GrainMove {
  const char* name;
  // The size setting (ms) and the size input's modulation value at time t.
  std::function<double(double)> sizeMs, mod;
  // The sizes (ms) the move passes through.
  std::vector<double> sizes;
};

constexpr double kMoveStart = 0.6, kMoveEnd = 1.5;

// Reads `in` (written from the start) in grains of speed 2^(2 v) at `rate`,
// the tap 250 ms back; returns the output from kMoveStart on, once the
// memory has filled. The memory outlasts the read, so what lies at and past
// the write position holds zeros.
std::vector<double> FastGrains(double rate, double v, const GrainMove& move, const std::vector<double>& in) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  KVQMultiDelay d{ctx};
  d.AllocateLine(double(in.size()) + 64.0);
  d.SetMode(2);
  d.SetGrainSpeed(v);
  d.SetPosition(1.0);
  double depth = 1.0, value = 0.0;
  d.SetModDepth(5, &depth);
  d.SetModSource(5, &value);
  std::vector<double> out;
  for (size_t t = 0; t + 32 <= in.size(); t += 32) {
    const double seconds = double(t) / rate;
    d.SetGrainSizeMs(move.sizeMs(seconds));
    value = move.mod(seconds);
    const double* y = d.ReadTap(0, 0.25 * rate);
    out.insert(out.end(), y, y + 32);
    d.WriteLineBlock(in.data() + t);
  }
  out.erase(out.begin(), out.begin() + int64_t(kMoveStart * rate));
  return out;
}

TEST(DelayReadersTest, FastGrainsOfAGrowingSizeStayBehindTheWritePosition) {
  // A size that grows faster than real time (20 to 400 ms in 0.3 s, or a
  // 4 Hz LFO at full depth on 100 ms, which sweeps 1 to 400 ms) lengthened
  // the grain playing until its read passed the write position: a gap of
  // what lies there (here silence) and a click 30 to 35 dB above the
  // steady read above 16 kHz. Read from a memory of ones (zeros where
  // nothing is written), every output is 1; a 440 Hz tone read so stays
  // within 10 dB of the loudest of the steady reads at the sizes the move
  // passes through (grains of 1 ms at speed 4 are bright themselves).
  const auto steadyAt = [](double ms) {
    return GrainMove{"steady", [ms](double) { return ms; }, [](double) { return 0.0; }, {}};
  };
  const GrainMove moves[] = {
      {"ramp", [](double t) { return 20.0 + 380.0 * std::clamp((t - 0.7) / 0.3, 0.0, 1.0); },
       [](double) { return 0.0; },
       {20.0, 100.0, 400.0}},
      {"lfo", [](double) { return 100.0; },
       [](double t) { return std::sin(2.0 * std::numbers::pi * 4.0 * t); },
       {1.0, 20.0, 100.0, 400.0}},
  };
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    const int64_t n = int64_t(kMoveEnd * rate) / 32 * 32;
    const std::vector<double> ones(size_t(n), 1.0);
    const fxtest::Signal tone = fxtest::Sine(440.0, rate, n, 0.25);
    for (double v : {0.5, 1.0}) {  // speeds 2 and 4
      for (const GrainMove& move : moves) {
        double steadyDb = -300.0;
        for (double ms : move.sizes)
          steadyDb = std::max(steadyDb, fxtest::PeakAboveDb(FastGrains(rate, v, steadyAt(ms), tone), rate, 16000.0));
        const std::string where = std::string(move.name) + ", speed " + std::to_string(std::exp2(2.0 * v)) + " at " +
                                  std::to_string(int(rate));
        const std::vector<double> read = FastGrains(rate, v, move, ones);
        double worst = 0.0;
        for (double y : read) worst = std::max(worst, std::fabs(y - 1.0));
        EXPECT_LT(worst, 1e-6) << where;
        EXPECT_LT(fxtest::PeakAboveDb(FastGrains(rate, v, move, tone), rate, 16000.0), steadyDb + 10.0) << where;
      }
    }
  }
}

// A read gliding to the shortest delay, which is one block below 44.1 kHz:
// the newest point of its four-point read then falls on the place the
// block is about to write, which still holds what was written one ring
// length before. The ring is filled with noise, then with silence for
// longer than the glide reaches back: every read is of silence, and so is
// every output, exactly.
TEST(DelayReadersTest, AGlideToTheShortestDelayReadsNothingUnwritten) {
  for (const double rate : {8000.0, 22050.0, 32000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    const double shortest = ctx.MinDelay();
    ASSERT_EQ(shortest, 32.0) << rate;
    KVQMultiDelay d{ctx};
    constexpr int32_t length = 1 << 15;
    d.AllocateLine(length);
    d.SetMode(0);
    d.lowpass.bypass = 1;
    d.highpass.bypass = 1;
    std::vector<double> noise(length);
    uint32_t x = 5;
    for (double& v : noise) v = double(int32_t(x = x * 1664525u + 1013904223u)) / 4294967296.0;
    const double silence[32] = {};
    double delay = 1024.0;
    for (int32_t b = 0; b < length / 32; ++b) {
      d.ReadTap(0, delay);
      d.WriteLineBlock(&noise[size_t(32 * b)]);
    }
    for (int32_t b = 0; b < 64; ++b) {
      d.ReadTap(0, delay);
      d.WriteLineBlock(silence);
    }
    double peak = 0.0;
    // Its glide followed for 0.3 s, which takes the read to the shortest.
    for (int32_t b = 0; b < int32_t(0.3 * rate / 32.0); ++b) {
      // Nearing it as a one-pole glide does, a fraction above it.
      const double next = shortest + (delay - shortest) * 0.8;
      if (next != delay) d.Glide(0, delay - next);
      const double* y = d.ReadTap(0, next);
      for (int32_t i = 0; i < 32; ++i) peak = std::max(peak, std::fabs(y[i]));
      d.WriteLineBlock(silence);
      delay = next;
    }
    EXPECT_EQ(peak, 0.0) << rate;
  }
}

namespace {

// The forward read's high-pass switched on at a low cut-off while a tone
// plays: it starts from the signal it was off for, so the output keeps the
// tone's level (started from one sample, that sample rang out beside the
// tone over tens of milliseconds and raised the peak by half).
TEST(DelayHighpass, SwitchedOnAtALowCutoffKeepsTheLevel) {
  for (double rate : {44100.0, 96000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    KVQMultiDelay d{ctx};
    d.AllocateLine(1 << 16);
    d.SetMode(0);
    d.SetLowpassOn(false);
    d.highpass.mapCutoff = false;
    d.highpass.SetParam(0, 20.5 / rate);
    const double w = 2.0 * std::numbers::pi * 220.0 / rate;
    double peak = 0.0;
    int64_t written = 0;
    for (int32_t b = 0; b < int32_t(0.3 * rate / 32.0); ++b) {
      // On after 0.1 s, at a tone's crest and at its zero crossing in turn.
      if (b == int32_t(0.1 * rate / 32.0)) d.SetHighpassOn(true);
      const double* y = d.ReadTap(0, 0.02 * rate);
      if (b >= int32_t(0.1 * rate / 32.0))
        for (int32_t i = 0; i < 32; ++i) peak = std::max(peak, std::fabs(y[i]));
      double x[32];
      for (int32_t i = 0; i < 32; ++i) x[i] = 0.25 * std::sin(w * double(written + i));
      d.WriteLineBlock(x);
      written += 32;
    }
    EXPECT_LT(peak, 0.25 * 1.05) << rate;
  }
}

}  // namespace
