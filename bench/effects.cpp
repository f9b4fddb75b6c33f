// Cost of each effect per 32-sample stereo block at 44.1 kHz with typical
// settings: every slot effect as its left/right pair, every master effect
// on both channels. Beside them, in the same run, a plain copy of the two
// 32-sample channels (the baseline); each effect reports its ratio to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/slot_factory.h"
#include "engine/switch_fade.h"
#include "engine/vp_biquad.h"
#include "vector/frame/vp.h"

namespace {

constexpr int32_t kBlock = 32;
constexpr int32_t kBlocks = 1378;  // one second at 44.1 kHz

struct Input {
  std::vector<double> l, r;
  Input() : l(kBlock * kBlocks), r(kBlock * kBlocks) {
    uint32_t x = 7;
    for (size_t i = 0; i < l.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      l[i] = 0.4 * (double(x >> 8) / 8388608.0 - 1.0);
      x = x * 1664525u + 1013904223u;
      r[i] = 0.4 * (double(x >> 8) / 8388608.0 - 1.0);
    }
  }
};

const Input& TheInput() {
  static const Input in;
  return in;
}

// The copy baseline in ns per block, measured once per run.
double CopyNsPerBlock() {
  static const double ns = [] {
    const Input& in = TheInput();
    alignas(64) double outL[kBlock], outR[kBlock];
    const int64_t n = 4000000;
    auto t0 = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) {
      size_t at = size_t(i % kBlocks) * kBlock;
      vpCopyF64(in.l.data() + at, outL, kBlock);
      vpCopyF64(in.r.data() + at, outR, kBlock);
      benchmark::DoNotOptimize(outL);
      benchmark::DoNotOptimize(outR);
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n);
  }();
  return ns;
}

void BM_CopyBaseline(benchmark::State& state) {
  const Input& in = TheInput();
  alignas(64) double outL[kBlock], outR[kBlock];
  int64_t b = 0;
  for (auto _ : state) {
    size_t at = size_t(b++ % kBlocks) * kBlock;
    vpCopyF64(in.l.data() + at, outL, kBlock);
    vpCopyF64(in.r.data() + at, outR, kBlock);
    benchmark::DoNotOptimize(outL);
    benchmark::DoNotOptimize(outR);
  }
}
BENCHMARK(BM_CopyBaseline);

// Runs `left` on the left channel and `right` (or `left` again as a
// stereo block, when right is null) on the right, one block per iteration.
void RunBlocks(benchmark::State& state, EngineContext& ctx, DSPShell& left, DSPShell* right) {
  const Input& in = TheInput();
  alignas(64) double outL[kBlock], outR[kBlock];
  int64_t b = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    size_t at = size_t(b++ % kBlocks) * kBlock;
    if (right) {
      left.SetChannels(in.l.data() + at, outL, ctx.Zero(), ctx.Discard());
      left.RunBlock();
      right->SetChannels(in.r.data() + at, outR, ctx.Zero(), ctx.Discard());
      right->RunBlock();
    } else {
      left.SetChannels(in.l.data() + at, outL, in.r.data() + at, outR);
      left.RunBlock();
    }
    benchmark::DoNotOptimize(outL);
    benchmark::DoNotOptimize(outR);
  }
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
              double(std::max<int64_t>(b, 1));
  double copy = CopyNsPerBlock();
  state.counters["ns_per_block"] = ns;
  state.counters["copy_ns"] = copy;
  state.counters["x_copy"] = ns / copy;
}

struct SlotCase {
  const char* name;
  int32_t id;
  double p[5];  // engine values (as the parameter mapping delivers them)
};

// Typical settings: mid positions, audible amounts.
const SlotCase kSlotCases[] = {
    {"FreqShift", 1, {0.7, 100, 0.3, 0.1, 1}},
    {"RingMod", 2, {0.5, 0.5, 0.3, 0.0, 1}},
    {"Phaser", 3, {0.5, 1.0, 5, 0.0, 0.5}},
    {"PitchShift", 4, {7.0 / 12.0, 0.0, 50, 0.0, 1}},
    {"PitchShiftSt", 5, {7.0 / 12.0, -5.0 / 12.0, 50, 0.0, 1}},
    {"WaveShape", 6, {7, 0.5, 0.5, 0.3, 0.0}},
    {"Saturate", 14, {0.5, 0.7, 0.3, 0.0, 1}},
    {"Rectify", 16, {0.5, 0.7, 0.3, 0.0, 1}},
    {"Destroy", 18, {0.5, 0.7, 0.3, 0.0, 1}},
    {"Noise", 20, {0.5, 0.7, 0.3, 0.0, 1}},
    {"LofiI", 23, {0.5, 0.7, 0.3, 0.0, 1}},
    {"LofiII", 22, {0.5, 0.3, 0.5, 0.5, 1}},
    {"MultiSvf", 29, {0.5, 0.5, 0.0, 0, 1}},
    {"HpLp24", 30, {0.5, 0.3, 0.0, 16, 1}},
    {"Multi12", 31, {0.5, 0.3, 0.0, 0, 1}},
    {"Peak", 33, {0.5, 0.3, 0.0, 0.8, 1}},
    {"PhaseBp", 34, {0.5, 0.5, 0.0, 0.5, 1}},
    {"Comb", 35, {0.5, 0.5, 0.1, 0.8, 0.0}},
    {"Vowel", 36, {0.5, 0.3, 0.0, 0.5, 1}},
    {"Compressor", 37, {0.5, 4, 11, 100, 0.5}},
    {"DriveLpHp", 56, {0.2, 0.8, 0.5, 1, 1}},
    {"VariLpHp", 57, {0.2, 1, 0.8, 1, 1}},
};

// A slot's left and right effects, set as the case says, run block by block.
void RunSlotPair(benchmark::State& state, EngineContext& ctx, const SlotCase& c) {
  EffectHandle left = MakeSlotEffect(ctx, c.id, false, nullptr);
  EffectHandle right = MakeSlotEffect(ctx, c.id, true, left);
  for (int k = 0; k < 5; ++k) {
    left->SetParam(k, c.p[k]);
    right->SetParam(k, c.p[k]);
  }
  RunBlocks(state, ctx, *left, right.get());
}

void BM_Slot(benchmark::State& state, SlotCase c) {
  EngineContext ctx;
  RunSlotPair(state, ctx, c);
}

// A slot switched off against the same slot on, in the same run: the off
// pair takes its input as the engine gives it to an idle slot (SwitchFade's
// Idle) block after block. x_on is the off cost over the on cost.
void BM_SlotOff(benchmark::State& state, SlotCase c) {
  EngineContext ctx;
  const Input& in = TheInput();
  auto make = [&] {
    std::array<EffectHandle, 2> pair;
    pair[0] = MakeSlotEffect(ctx, c.id, false, nullptr);
    pair[1] = MakeSlotEffect(ctx, c.id, true, pair[0]);
    for (int k = 0; k < 5; ++k)
      for (EffectHandle& e : pair) e->SetParam(k, c.p[k]);
    return pair;
  };
  auto onPair = make();
  auto offPair = make();
  SwitchFade fades[2];
  for (SwitchFade& f : fades) f.Off();
  alignas(64) double out[kBlock];
  auto nsPerBlock = [&](int64_t blocks, bool on) {
    auto t0 = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < blocks; ++b) {
      const size_t at = size_t(b % kBlocks) * kBlock;
      const double* io[2] = {in.l.data() + at, in.r.data() + at};
      for (int32_t ch = 0; ch < 2; ++ch) {
        if (on) {
          onPair[ch]->SetChannels(io[ch], out, ctx.Zero(), ctx.Discard());
          onPair[ch]->RunBlock();
        } else {
          fades[ch].Idle(*offPair[ch], io[ch]);
        }
      }
      benchmark::DoNotOptimize(out);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           double(blocks);
  };
  double onNs = 0.0, offNs = 0.0;
  int64_t rounds = 0;
  for (auto _ : state) {
    // Interleaved, so that both see the same machine.
    onNs += nsPerBlock(500, true);
    offNs += nsPerBlock(500, false);
    ++rounds;
  }
  rounds = std::max<int64_t>(rounds, 1);
  state.counters["on_ns"] = onNs / double(rounds);
  state.counters["off_ns"] = offNs / double(rounds);
  state.counters["x_on"] = offNs / onNs;
}

// The frequency shifter at other rates: its branches and the length of the
// pieces it runs in change with the rate. ns_per_second is the cost of one
// second of audio at that rate, to set beside the 44.1 kHz case.
void BM_FreqShiftAtRate(benchmark::State& state, double rate) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  RunSlotPair(state, ctx, kSlotCases[0]);
  state.counters["ns_per_second"] = state.counters["ns_per_block"] * rate / kBlock;
}

struct MasterCase {
  const char* name;
  int32_t choice;
  double p[4];
};

const MasterCase kMasterCases[] = {
    {"Vellum", 1, {3.2, 0.7, 0.3, 0.6}},         {"Reverb", 2, {3.0, 4410, 0.2, 0.9}},
    {"Room", 3, {1.5, 1764, 0.2, 0.8}},          {"FixEq", 4, {1.4, 1500, 0.7, 0.8}},
    {"TwoBandEq", 5, {0.7, 800, 0.3, 5000}},     {"LoHiShelf", 6, {1.3, 200, 0.8, 4000}},
    {"MasterDriveLpHp", 7, {0.2, 0.8, 0.5, 1}},
};

void BM_Master(benchmark::State& state, MasterCase c) {
  EngineContext ctx;
  MasterEffects all = BuildMasterEffects(ctx);
  DSPShell& e = *all[c.choice - 1];
  for (int k = 0; k < 4; ++k) e.SetParam(k, c.p[k]);
  e.ClearState();
  RunBlocks(state, ctx, e, nullptr);
}

// A filter whose knob-set cut-off glides, against the same filter held
// still, in the same run: the cut-off jumps between two positions every 16
// blocks, so a glide (20 ms, about 28 blocks) is always under way and
// every block runs a sample at a time. x_steady is the gliding block's
// cost over the still one's.
struct GlideCase {
  const char* name;
  int32_t type, stages;
  double resonance, gain;  // engine values; gain only for a peak
};

const GlideCase kGlideCases[] = {
    {"LowPass", 0, 1, 0.3, 0.0},
    {"Peak12", 10, 12, 0.3, 0.8},
    {"ChebyshevLow4", 16, 4, 0.3, 0.0},
};

// ns per block of `blocks` blocks of `f` on the left input, `move` called
// before each.
template <class Move>
double FilterNsPerBlock(EngineContext& ctx, VpBiquad& f, int64_t blocks, Move move) {
  const Input& in = TheInput();
  alignas(64) double out[kBlock];
  auto t0 = std::chrono::steady_clock::now();
  for (int64_t b = 0; b < blocks; ++b) {
    move(b);
    f.SetChannels(in.l.data() + size_t(b % kBlocks) * kBlock, out, ctx.Zero(), ctx.Discard());
    f.RunBlock();
    benchmark::DoNotOptimize(out);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(blocks);
}

void BM_FilterGlide(benchmark::State& state, GlideCase c) {
  EngineContext ctx;
  auto make = [&] {
    auto f = std::make_unique<VpBiquad>(ctx, false, c.type, c.stages, 24.0f);
    f->glideCutoff = true;
    f->SetParam(0, 0.6);
    f->SetParam(1, c.resonance);
    if (c.type == 10) f->SetParam(3, c.gain);
    return f;
  };
  auto still = make();
  const double steady = FilterNsPerBlock(ctx, *still, 200000, [](int64_t) {});
  auto moving = make();
  int64_t iterations = 0;
  double ns = 0.0;
  for (auto _ : state) {
    // 1000 blocks an iteration: the moves come every 16 blocks.
    ns += FilterNsPerBlock(ctx, *moving, 1000, [&](int64_t b) {
      if (b % 16 == 0) moving->SetParam(0, b % 32 == 0 ? 0.8 : 0.6);
    });
    ++iterations;
  }
  ns /= double(std::max<int64_t>(iterations, 1));
  state.counters["ns_per_block"] = ns;
  state.counters["steady_ns"] = steady;
  state.counters["x_steady"] = ns / steady;
}

const bool kRegistered = [] {
  for (const SlotCase& c : kSlotCases) benchmark::RegisterBenchmark((std::string("BM_Slot/") + c.name).c_str(), BM_Slot, c);
  for (const SlotCase& c : kSlotCases)
    benchmark::RegisterBenchmark((std::string("BM_SlotOff/") + c.name).c_str(), BM_SlotOff, c);
  for (double rate : {44100.0, 8000.0, 16000.0, 22050.0, 24000.0, 32000.0, 48000.0, 96000.0, 192000.0})
    benchmark::RegisterBenchmark((std::string("BM_FreqShiftAtRate/") + std::to_string(int(rate))).c_str(),
                                 BM_FreqShiftAtRate, rate);
  for (const MasterCase& c : kMasterCases)
    benchmark::RegisterBenchmark((std::string("BM_Master/") + c.name).c_str(), BM_Master, c);
  for (const GlideCase& c : kGlideCases)
    benchmark::RegisterBenchmark((std::string("BM_FilterGlide/") + c.name).c_str(), BM_FilterGlide, c);
  return true;
}();

}  // namespace
