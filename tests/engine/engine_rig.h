/*
 * Lets a test run a complete engine without a real host: the test writes FakeHost's plain fields,
 * the engine reads them through the host calls, and what it reports back lands in latency and
 * messages. The rate is fixed before the engine is built; Set then applies settings and Render
 * streams audio. The engine lives as long as the rig, so successive Render calls continue one
 * signal.
 */
#pragma once
// An engine on a fake host, with the test allocator, and helpers to render
// signals through it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/settings.h"
#include "test_allocator.h"

class FakeHost : public EngineHost {
 public:
  double HostSampleRate() override { return rate; }
  double HostTempo() override { return tempo; }
  void ReadHostTransport(EngineTransport* t) override {
    ++transportReads;
    *t = transport;
  }
  void ApplyLatency(int32_t samples) override { latency = samples; }
  bool InputConnected(int32_t channel) override { return channel >= 0 && channel < 4 && connected[channel]; }
  int32_t EditorFramesPerSecond() override { return 25; }
  void PostMessage(int32_t code) override { messages.push_back(code); }

  double rate = 44100.0;
  double tempo = 120.0;
  EngineTransport transport;
  int32_t latency = -1;
  int64_t transportReads = 0;
  bool connected[4] = {true, true, false, false};
  std::vector<int32_t> messages;
};

struct Stereo {
  std::vector<double> l, r;
  explicit Stereo(size_t n = 0) : l(n, 0.0), r(n, 0.0) {}
  size_t size() const { return l.size(); }
};

class EngineRig {
 public:
  explicit EngineRig(double rate = 44100.0) {
    host.rate = rate;
    engine = std::make_unique<Engine>(host, &alloc);
    engine->RebuildForSampleRate();
    engine->initialising = 0;
  }

  void Set(std::string_view setting) {
    // A failed ASSERT returns from Set alone; the test is marked failed but carries on.
    ASSERT_EQ(ApplyEngineSetting(*engine, setting), SettingResult::Ok) << setting;
  }

  // Renders `in` through the engine in host calls of `block` frames.
  Stereo Render(const Stereo& in, int32_t block = 512) {
    Stereo out(in.size());
    std::vector<double> side(size_t(std::max(block, 1)), 0.0);
    // block must be at least 1 for pos to advance. The last call takes what is left: 1200 frames
    // at 512 run as 512, 512 and 176.
    for (size_t pos = 0; pos < in.size(); pos += size_t(block)) {
      int32_t n = int32_t(std::min<size_t>(size_t(block), in.size() - pos));
      const double* ins[4] = {in.l.data() + pos, in.r.data() + pos, side.data(), side.data()};
      double* outs[2] = {out.l.data() + pos, out.r.data() + pos};
      // The output and side buffers are allocated before the loop, so the hook brackets the
      // engine's own work only.
      if (onProcess) onProcess(true);
      engine->Process(ins, outs, n);
      if (onProcess) onProcess(false);
    }
    return out;
  }
  Stereo Silence(size_t n, int32_t block = 512) { return Render(Stereo(n), block); }

  // Called just before (true) and after (false) every render call.
  std::function<void(bool)> onProcess;
  FakeHost host;
  TestAllocator alloc;
  // Declared last so that it is destroyed first, while the host and allocator it was given still
  // exist.
  std::unique_ptr<Engine> engine;
};

inline Stereo Impulse(size_t n, size_t at, double v = 1.0) {
  Stereo s(n);
  s.l[at] = v;
  s.r[at] = v;
  return s;
}

inline Stereo Noise(size_t n, uint32_t seed = 1, double amp = 0.5) {
  Stereo s(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    // The product wraps modulo 2^32, and the upper 24 bits map to -amp up to just below amp: x >>
    // 8 = 12582912 gives 0.5 * amp. Left and right take alternate draws, so they differ, and a
    // seed repeats exactly.
    x = x * 1664525u + 1013904223u;
    s.l[i] = amp * (double(x >> 8) / 8388608.0 - 1.0);
    x = x * 1664525u + 1013904223u;
    s.r[i] = amp * (double(x >> 8) / 8388608.0 - 1.0);
  }
  return s;
}

// First frame with magnitude at least `threshold`, or -1.
inline int64_t Onset(const std::vector<double>& v, double threshold = 0.001) {
  for (size_t i = 0; i < v.size(); ++i)
    if (std::fabs(v[i]) >= threshold) return int64_t(i);
  return -1;
}

// Subnormal values fail along with NaN and infinity, while exact zero passes.
inline bool Clean(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x) || (x != 0.0 && std::fabs(x) < 2.2250738585072014e-308)) return false;
  return true;
}
