// The delay between a change the rendering thread has to defer and its
// effect: LFO Sync 1 toggled through set-parameter on the rendering thread
// (render mode defers the re-definition of the rate), timed until the
// plug-in's worker has run it and the queue has settled, over many trials.
// Beside it, in the same run, the same change handled on a host thread (the
// baseline); the figures are the median and the worst delay, and their
// ratios to the baseline's median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/plugin_worker.h"
#include "plugin/vellumtide.h"

namespace {

constexpr UInt32 kLfoSync = 844;
constexpr int kTrials = 400;

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The same change on a host thread, handled before the call returns (us).
double HostThreadMedian() {
  static const double us = [] {
    Vellumtide plug{IPlugInstanceInfo{}};
    std::vector<double> d;
    for (int k = 0; k < kTrials; ++k) {
      const auto t0 = Clock::now();
      plug.SetParameter(kLfoSync, kAUScopeGlobal, Float32(k % 2 ? 0.0f : 1.0f));
      d.push_back(Micros(Clock::now() - t0));
    }
    return Median(d);
  }();
  return us;
}

void BM_HostThreadChangeBaseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HostThreadMedian());
  state.counters["median_us"] = HostThreadMedian();
}
BENCHMARK(BM_HostThreadChangeBaseline)->Iterations(1);

void BM_DeferredChangeUntilTheWorkerRanIt(benchmark::State& state) {
  PluginWorker::SetEnabled(true);
  auto plug = std::make_unique<Vellumtide>(IPlugInstanceInfo{});
  std::vector<double> delays;
  for (auto _ : state) {
    // This thread is the rendering thread from here on.
    plug->NoteRenderingThread();
    for (int k = 0; k < kTrials; ++k) {
      const auto t0 = Clock::now();
      plug->SetParameter(kLfoSync, kAUScopeGlobal, Float32(k % 2 ? 0.0f : 1.0f));
      // Spun as the render path's next calls would: the toggle is queued
      // rather than deferred when the worker still held the mutex from the
      // trial before, and here no other thread calls in to take it.
      while (!plug->ParamQueueSettled()) {
        plug->HandleQueuedParamChangesInRenderMode();
        std::this_thread::yield();
      }
      delays.push_back(Micros(Clock::now() - t0));
    }
  }
  const double median = Median(delays), worst = *std::max_element(delays.begin(), delays.end());
  state.counters["trials"] = double(delays.size());
  state.counters["median_us"] = median;
  state.counters["worst_us"] = worst;
  state.counters["x_host_median"] = median / HostThreadMedian();
  state.counters["worst_x_host_median"] = worst / HostThreadMedian();
}
BENCHMARK(BM_DeferredChangeUntilTheWorkerRanIt)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
