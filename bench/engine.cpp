// The engine's real-time factor: seconds of audio rendered per second of
// the rendering thread's CPU time, on one core, for the "default" and
// "heavy" set-ups at 44.1, 96 and 192 kHz. Beside it, in the same run, the same
// harness copying the input to the output (the baseline), and the ratio of
// the two. Targets at 44.1 kHz: 200x for default, 30x for heavy.
//
// The "_moving" rows time the same set-ups with knobs that never settle:
// before every host call the output level, line 1's level, pan and
// feedback and the master feedback are set to one of two values in turn,
// so their gains and glides move in every block. Against the settled rows
// they show what a move costs; the settled rows show that nothing moving
// costs nothing.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "engine/engine.h"
#include "engine/settings.h"

namespace {

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr int32_t kHostBlock = 512;

struct Signal {
  std::vector<double> l, r, outL, outR, side;
  explicit Signal(size_t n) : l(n), r(n), outL(n), outR(n), side(kHostBlock, 0.0) {
    uint32_t x = 1;
    for (size_t i = 0; i < n; ++i) {
      x = x * 1664525u + 1013904223u;
      l[i] = 0.5 * (double(x >> 8) / 8388608.0 - 1.0);
      x = x * 1664525u + 1013904223u;
      r[i] = 0.5 * (double(x >> 8) / 8388608.0 - 1.0);
    }
  }
};

// Renders the whole signal in host calls; the copy harness has the same
// calls and buffers, with a copy in place of the engine.
template <class Render>
double TimedPass(Signal& s, Render render) {
  double t0 = ThreadSeconds();
  for (size_t pos = 0; pos < s.l.size(); pos += kHostBlock) {
    const double* ins[4] = {s.l.data() + pos, s.r.data() + pos, s.side.data(), s.side.data()};
    double* outs[2] = {s.outL.data() + pos, s.outR.data() + pos};
    render(ins, outs, kHostBlock);
  }
  benchmark::DoNotOptimize(s.outL.data());
  benchmark::ClobberMemory();
  return ThreadSeconds() - t0;
}

// Knobs set before each host call in the "_moving" rows: `at` 0 or 1.
void MoveKnobs(Engine& engine, int32_t at) {
  const double k = at ? 0.9 : 1.0;
  engine.SetOutputLevel(k);
  engine.SetLevel(0, k);
  engine.SetPan(0, at ? 0.1 : -0.1);
  engine.SetFeedback(0, 0.5 * k);
  engine.SetFeedbackMaster(at ? 0.02 : 0.0);
}

void BM_Engine(benchmark::State& state, const char* setup, bool moving = false) {
  BenchHost host;
  host.rate = double(state.range(0));
  Engine engine(host);
  engine.RebuildForSampleRate();
  engine.initialising = 0;
  if (ApplyEngineSetting(engine, std::string("setup=") + setup) != SettingResult::Ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  // One second of audio per pass.
  size_t frames = size_t(host.rate) / kHostBlock * kHostBlock;
  Signal s(frames);
  int32_t at = 0;
  auto runEngine = [&](const double* const* in, double* const* out, int32_t n) {
    if (moving) MoveKnobs(engine, at ^= 1);
    engine.Process(in, out, n);
  };
  auto runCopy = [](const double* const* in, double* const* out, int32_t n) {
    std::memcpy(out[0], in[0], size_t(n) * sizeof(double));
    std::memcpy(out[1], in[1], size_t(n) * sizeof(double));
  };
  // The first call resets. Then at least one full pass over the delay
  // memory, so that what is timed is the steady state: the first write to a
  // fresh page (the memory is made resident as the lines write it) costs far
  // more than a render, most of all on virtual machines.
  const double memorySeconds = double(engine.Context().DelayMemoryLength()) / host.rate;
  for (double warmed = 0.0; warmed <= memorySeconds; warmed += double(frames) / host.rate) TimedPass(s, runEngine);
  double engineSeconds = 0.0, copySeconds = 0.0, audioSeconds = 0.0;
  for (auto _ : state) {
    double e = TimedPass(s, runEngine);
    double c = TimedPass(s, runCopy);
    state.SetIterationTime(e);
    engineSeconds += e;
    copySeconds += c;
    audioSeconds += double(frames) / host.rate;
  }
  double rtf = audioSeconds / engineSeconds;
  double baseline = audioSeconds / copySeconds;
  state.counters["rtf"] = rtf;
  state.counters["baseline_rtf"] = baseline;
  state.counters["rtf_over_baseline"] = rtf / baseline;
}

BENCHMARK_CAPTURE(BM_Engine, default, "default")
    ->Arg(44100)
    ->Arg(96000)
    ->Arg(192000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine, heavy, "heavy")
    ->Arg(44100)
    ->Arg(96000)
    ->Arg(192000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine, default_moving, "default", true)
    ->Arg(44100)
    ->Arg(96000)
    ->Arg(192000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine, heavy_moving, "heavy", true)
    ->Arg(44100)
    ->Arg(96000)
    ->Arg(192000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
