// Cost of the parameter handler: a full bulk pass (a restore of the default
// state, and of a state with effects in all twelve slots and pitch shifters
// in the POST slots) and single changes through the host's set-parameter
// call (a line gain, a POST slot value over its 16 tap pairs, a tap lane's
// step depth with its 16 re-applications). Beside them, in the same run, the
// change of NoOp, which has no case (the baseline); each reports its ratio
// to it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "plugin/vellumtide.h"

namespace {

constexpr int32_t kNoOp = 1093;

std::unique_ptr<Vellumtide> NewPlug() { return std::make_unique<Vellumtide>(IPlugInstanceInfo{}); }

// One change of parameter i through the set-parameter call, alternating
// between two values so that every call is a change.
void Change(Vellumtide& plug, int32_t i, int64_t n, float a, float b) {
  plug.SetParameter(UInt32(i), kAUScopeGlobal, (n & 1) ? a : b);
}

// The NoOp change in ns, measured once per run.
double NoOpNs() {
  static const double ns = [] {
    auto plug = NewPlug();
    const int64_t n = 200000;
    auto t0 = std::chrono::steady_clock::now();
    for (int64_t k = 0; k < n; ++k) Change(*plug, kNoOp, k, 1.0f, 0.0f);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(n);
  }();
  return ns;
}

void Report(benchmark::State& state, std::chrono::steady_clock::time_point t0, int64_t n) {
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                    double(std::max<int64_t>(n, 1));
  state.counters["us_per_call"] = ns * 0.001;
  state.counters["noop_us"] = NoOpNs() * 0.001;
  state.counters["x_noop"] = ns / NoOpNs();
}

void BM_NoOpBaseline(benchmark::State& state) {
  auto plug = NewPlug();
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) Change(*plug, kNoOp, n++, 1.0f, 0.0f);
  Report(state, t0, n);
}
BENCHMARK(BM_NoOpBaseline);

// A restore of `saved`: every value stored, then the handler for all 1095.
void Restore(benchmark::State& state, Vellumtide& plug, const StateChunk& saved) {
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(plug.ReadState(&saved, 0));
    ++n;
  }
  Report(state, t0, n);
}

void BM_RestoreDefaultState(benchmark::State& state) {
  auto plug = NewPlug();
  StateChunk saved;
  plug->WriteState(&saved);
  Restore(state, *plug, saved);
}
BENCHMARK(BM_RestoreDefaultState)->Unit(benchmark::kMillisecond);

void BM_RestoreHeavyState(benchmark::State& state) {
  auto plug = NewPlug();
  // Every line on, an effect in every PRE and FEEDBACK slot, a pitch shifter
  // (16 tap pairs) in every POST slot.
  for (int32_t line = 0; line < 4; ++line) {
    plug->SetParameter(UInt32(line), kAUScopeGlobal, 1.0f);
    plug->SetParameter(UInt32(104 + line), kAUScopeGlobal, float(1 + 3 * line));
    plug->SetParameter(UInt32(108 + line), kAUScopeGlobal, float(2 + 3 * line));
    plug->SetParameter(UInt32(112 + line), kAUScopeGlobal, 4.0f);
  }
  StateChunk saved;
  plug->WriteState(&saved);
  Restore(state, *plug, saved);
}
BENCHMARK(BM_RestoreHeavyState)->Unit(benchmark::kMillisecond);

void BM_LineGain(benchmark::State& state) {
  auto plug = NewPlug();
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) Change(*plug, 44, n++, -3.0f, -4.0f);
  Report(state, t0, n);
}
BENCHMARK(BM_LineGain);

// Line 1's POST slot holds a peak filter: its first parameter reaches all 16
// tap pairs.
void BM_PostSlotValueOverTapPairs(benchmark::State& state) {
  auto plug = NewPlug();
  plug->SetSlotPicked(8, true);
  plug->SetParameter(112, kAUScopeGlobal, 16.0f);
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) Change(*plug, 116 + 8, n++, 30.0f, 60.0f);
  Report(state, t0, n);
}
BENCHMARK(BM_PostSlotValueOverTapPairs);

// Line 1 tapped, its first lane on the POST peak filter's third parameter:
// a step depth change mixes and applies all 16 steps again.
void BM_TapFxStepDepth(benchmark::State& state) {
  auto plug = NewPlug();
  plug->SetParameter(308, kAUScopeGlobal, 3.0f);
  plug->SetSlotPicked(8, true);
  plug->SetParameter(112, kAUScopeGlobal, 16.0f);
  plug->SetParameter(368, kAUScopeGlobal, 3.0f);
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) Change(*plug, 716, n++, 40.0f, 80.0f);
  Report(state, t0, n);
}
BENCHMARK(BM_TapFxStepDepth);

}  // namespace
