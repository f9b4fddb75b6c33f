// What a switch costs the render calls around it: the longest call around
// a line's delay mode change (line 1, its memory written full), a slot's
// switch-on clear (a pitch shifter in line 1's PRE slot, the largest slot
// memory), a phaser's new count (PHASE's stages 1 <-> 8, PHASEBP's poles
// 3 <-> 7, with feedback, in line 1's PRE slot; the new chain warms over
// 200 ms of kept input before it takes over), a master effect picked (each
// of the seven, from OFF, as the parameter handler picks one: built and
// committed on another thread, put in place by the render call) and all
// twelve slots switched on or off at once (a phaser in each), each against
// the median ordinary call and the call's own duration; at 192 kHz with
// 512-frame calls and at 44.1 kHz with 64-frame calls. Times are the
// rendering thread's CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "platform/audio_unit.h"
#include "platform/component.h"
#include "plugin/params/param_index.h"
#include "plugin/property_ids.h"
#include "plugin/vellumtide.h"

namespace {

constexpr int32_t kBlock = Engine::kBlock;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The rate and the host's call length of a row: range(0), range(1).
struct SwitchRig {
  explicit SwitchRig(const benchmark::State& state) : SwitchRig(double(state.range(0)), int32_t(state.range(1))) {}
  SwitchRig(double rate, int32_t frames) : host(rate), engine(host), hostBlock(frames) {
    engine.RebuildForSampleRate();
    engine.initialising = 0;
    ok = ApplyEngineSetting(engine, "setup=default") == SettingResult::Ok;
    uint32_t x = 1;
    for (std::vector<double>* v : {&l, &r}) {
      v->resize(size_t(hostBlock));
      for (double& s : *v) {
        x = x * 1664525u + 1013904223u;
        s = 0.5 * (double(x >> 8) / 8388608.0 - 1.0);
      }
    }
    outL.resize(size_t(hostBlock));
    outR.resize(size_t(hostBlock));
    side.assign(size_t(hostBlock), 0.0);
  }
  // One call; its CPU time.
  double Call() {
    const double* ins[4] = {l.data(), r.data(), side.data(), side.data()};
    double* outs[2] = {outL.data(), outR.data()};
    const double t0 = ThreadSeconds();
    engine.Process(ins, outs, hostBlock);
    const double t = ThreadSeconds() - t0;
    benchmark::DoNotOptimize(outL.data());
    return t;
  }
  double CallSeconds() const { return double(hostBlock) / host.rate; }
  // Calls for `seconds` of audio; the longest.
  double Calls(double seconds) {
    double longest = 0.0;
    for (double done = 0.0; done < seconds; done += CallSeconds()) longest = std::max(longest, Call());
    return longest;
  }
  double MedianCall(int32_t n) {
    std::vector<double> t;
    for (int32_t k = 0; k < n; ++k) t.push_back(Call());
    std::nth_element(t.begin(), t.begin() + n / 2, t.end());
    return t[size_t(n / 2)];
  }
  // Line 1's delay memory written full, as after 8 s of play.
  void WriteLineFull() {
    for (int32_t ch = 0; ch < 2; ++ch) {
      KVQMultiDelay& d = engine.Delay(0, ch);
      for (int32_t k = 0; k <= d.Length() / kBlock; ++k) d.WriteLineBlock(l.data() + (k % (hostBlock / kBlock)) * kBlock);
    }
  }
  // Against the median ordinary call: each iteration makes its change,
  // then times the longest call over `watch` seconds of audio (the
  // iteration's time) and plays `rest` seconds more.
  template <class F>
  void Time(benchmark::State& state, double watch, double rest, F change) {
    const double ordinary = MedianCall(64);
    double sum = 0.0;
    int64_t n = 0;
    for (auto _ : state) {
      change();
      const double longest = Calls(watch);
      state.SetIterationTime(longest);
      sum += longest;
      ++n;
      if (rest > 0.0) Calls(rest);
    }
    state.counters["ordinary_us"] = 1e6 * ordinary;
    state.counters["longest_us"] = 1e6 * sum / double(std::max<int64_t>(n, 1));
    state.counters["call_us"] = 1e6 * CallSeconds();
  }
  BenchHost host;
  Engine engine;
  int32_t hostBlock;
  bool ok = false;
  std::vector<double> l, r, outL, outR, side;
};

void BM_LineModeChange(benchmark::State& state) {
  SwitchRig rig(state);
  if (!rig.ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  rig.Calls(0.5);
  rig.WriteLineFull();
  int32_t mode = 0;
  // The fade out, the clear and whatever zeroing follows it.
  rig.Time(state, 0.15, 0.0, [&] {
    rig.WriteLineFull();
    mode ^= 1;
    rig.engine.SetLineMode(0, double(mode));
  });
}

void BM_SlotSwitchOnClear(benchmark::State& state) {
  SwitchRig rig(state);
  if (!rig.ok || !rig.engine.ReplaceSlot(0, 4)) {
    state.SkipWithError("set-up refused");
    return;
  }
  rig.engine.SetSlotOn(0, true);
  rig.Calls(0.5);
  // A clear asked while the pair runs (its memory written): what a
  // switch-on's clear costs where the pair has not idled since.
  rig.Time(state, 0.05, 0.2, [&] { rig.engine.StartSlotFirstPairCleared(0); });
}

// range(2): 0 PHASE, 1 PHASEBP.
void BM_PhaserCountChange(benchmark::State& state) {
  const bool poles = state.range(2) != 0;
  SwitchRig rig(state);
  if (!rig.ok || !rig.engine.ReplaceSlot(0, poles ? 34 : 3)) {
    state.SkipWithError("set-up refused");
    return;
  }
  rig.engine.SetSlotOn(0, true);
  // PHASE: mix 1, feedback 1; PHASEBP: feedback 0.7.
  if (poles) {
    rig.engine.SetSlotParam(0, 1, 0.7);
  } else {
    rig.engine.SetSlotParam(0, 1, 1.0);
    rig.engine.SetSlotParam(0, 4, 1.0);
  }
  const int32_t count = poles ? 3 : 2;
  const double counts[2] = {poles ? 0.0 : 1.0, poles ? 1.0 : 8.0};
  rig.engine.SetSlotParam(0, count, counts[0]);
  rig.Calls(0.5);
  int32_t at = 0;
  // The warm-up and the hand-over after it.
  rig.Time(state, 0.15, 0.1, [&] {
    at ^= 1;
    rig.engine.SetSlotParam(0, count, counts[at]);
  });
}

// range(2): the master choice (1 VELLUM .. 7), picked from OFF and left
// again for OFF after the watch; the time is that of the pick.
void BM_MasterPick(benchmark::State& state) {
  SwitchRig rig(state);
  if (!rig.ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  const double choice = double(state.range(2));
  auto pick = [&](double c) {
    rig.engine.ChooseMasterEffect(c);
    rig.engine.CommitMasterEffect();
  };
  rig.engine.SetMasterFxLevel(1.0);
  rig.engine.SetMasterSendOn(0, true);
  rig.engine.SetSend(0, 0.5);
  rig.Calls(0.5);
  rig.Time(state, 0.15, 0.0, [&] {
    pick(0.0);
    rig.Calls(0.1);
    pick(choice);
  });
}

// The same pick through the component entry, as a host makes it: the
// master effect's type parameter set between render calls (its handler
// builds the effect and gives it its knobs' values there), then render
// calls of float buffers.
void BM_MasterPickPlugin(benchmark::State& state) {
  const double rate = double(state.range(0));
  const UInt32 frames = UInt32(state.range(1));
  ComponentInstance unit = nullptr;
  ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
  bool ok = OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit) == noErr;
  struct Feed {
    static OSStatus Input(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 n,
                          AudioBufferList* list) {
      uint32_t x = 1;
      for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
        float* out = static_cast<float*>(list->mBuffers[c].mData);
        for (UInt32 i = 0; i < n; ++i) {
          x = x * 1664525u + 1013904223u;
          out[i] = float(0.5 * (double(x >> 8) / 8388608.0 - 1.0));
        }
      }
      return noErr;
    }
  };
  AURenderCallbackStruct cb{&Feed::Input, nullptr};
  ok = ok && AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb) == noErr;
  for (AudioUnitScope scope : {kAUScopeInput, kAUScopeOutput}) {
    AudioStreamBasicDescription d{rate, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
    ok = ok && AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, 0, &d, sizeof d) == noErr;
  }
  ok = ok && AudioUnitInitialize(unit) == noErr;
  const std::string setup = "setup=default";
  ok = ok && AudioUnitSetProperty(unit, vtprop::kEngineSetting, kAUScopeGlobal, 0, setup.data(),
                                  UInt32(setup.size())) == noErr;
  if (!ok) {
    state.SkipWithError("unit refused");
    if (unit) CloseComponent(unit);
    return;
  }
  std::vector<float> left(frames), right(frames);
  double sampleTime = 0.0;
  auto call = [&] {
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    sampleTime += frames;
    AudioBufferListN<2> list;
    list.mBuffers[0] = {1, frames * 4, left.data()};
    list.mBuffers[1] = {1, frames * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    const double t0 = ThreadSeconds();
    AudioUnitRender(unit, &flags, &ts, 0, frames, list.list());
    return ThreadSeconds() - t0;
  };
  const double callSeconds = double(frames) / rate;
  auto calls = [&](double seconds) {
    double longest = 0.0;
    for (double done = 0.0; done < seconds; done += callSeconds) longest = std::max(longest, call());
    return longest;
  };
  auto pick = [&](double choice) {
    AudioUnitSetParameter(unit, AudioUnitParameterID(pidx::kMasterFx), kAUScopeGlobal, 0, float(choice), 0);
  };
  calls(0.5);
  double sum = 0.0, first = 0.0, most = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    pick(0.0);
    calls(0.1);
    pick(double(state.range(2)));
    const double longest = calls(0.15);
    state.SetIterationTime(longest);
    if (n == 0) first = longest;
    most = std::max(most, longest);
    sum += longest;
    ++n;
  }
  state.counters["first_us"] = 1e6 * first;
  state.counters["most_us"] = 1e6 * most;
  state.counters["longest_us"] = 1e6 * sum / double(std::max<int64_t>(n, 1));
  state.counters["call_us"] = 1e6 * callSeconds;
  CloseComponent(unit);
}

// All twelve slots switched on, then off, in turn (a phaser in each).
void BM_TwelveSlotsSwitch(benchmark::State& state) {
  SwitchRig rig(state);
  for (int32_t s = 0; s < Engine::kSlots; ++s) rig.ok = rig.ok && rig.engine.ReplaceSlot(s, 3);
  if (!rig.ok) {
    state.SkipWithError("set-up refused");
    return;
  }
  for (const char* s : {"line2.on=1", "line3.on=1", "line4.on=1"}) ApplyEngineSetting(rig.engine, s);
  rig.Calls(0.5);
  bool on = false;
  rig.Time(state, 0.05, 0.1, [&] {
    on = !on;
    for (int32_t s = 0; s < Engine::kSlots; ++s) rig.engine.SetSlotOn(s, on);
  });
}

}  // namespace

// The rows' rates and call lengths.
void Calls(benchmark::internal::Benchmark* b) {
  b->Args({192000, 512})->Args({44100, 64});
}
void PhaserCalls(benchmark::internal::Benchmark* b) {
  for (int64_t poles : {0, 1}) b->Args({192000, 512, poles})->Args({44100, 64, poles});
}
void MasterCalls(benchmark::internal::Benchmark* b) {
  for (int64_t c = 1; c <= 7; ++c) b->Args({192000, 512, c})->Args({44100, 64, c});
}

BENCHMARK(BM_LineModeChange)->Apply(Calls)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlotSwitchOnClear)->Apply(Calls)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhaserCountChange)->Apply(PhaserCalls)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterPick)->Apply(MasterCalls)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterPickPlugin)->Apply(MasterCalls)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwelveSlotsSwitch)->Apply(Calls)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
