// The delay memory: zero-filled and untouched until a line writes it, so
// only the lines that run become resident; clears zero only what was
// written; memory set aside at initialise serves the render call's reset,
// which then allocates nothing; a line switched on asks for its memory to
// be made resident. Residency is read with mincore.
#include <gtest/gtest.h>

#include <thread>

#include "engine_rig.h"
#include "resident_pages.h"

namespace {

constexpr int32_t kBlock = EngineContext::kBlock;

int64_t Pages(int64_t bytes) { return (bytes + PageBytes() - 1) / PageBytes(); }
int64_t DelayResident(const KVQMultiDelay& d) { return ResidentPages(d.Memory(), d.MemorySize() * 8); }
int64_t DelayPages(const KVQMultiDelay& d) { return Pages(d.MemorySize() * 8); }
int64_t OffsetResident(const CircularDelayBuffer& b) { return ResidentPages(b.Ring(), int64_t(b.Length()) * 8); }

bool AllZero(const double* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (p[i] != 0.0) return false;
  return true;
}

class CountingHost : public FakeHost {
 public:
  void MemoryTasksWanted() override { ++requests; }
  int32_t requests = 0;
};

// An engine on a host that counts the worker requests.
struct MemoryRig {
  explicit MemoryRig(double rate, const char* setup = "setup=default") {
    host.rate = rate;
    engine = std::make_unique<Engine>(host, &alloc);
    engine->RebuildForSampleRate();
    engine->initialising = 0;
    EXPECT_EQ(ApplyEngineSetting(*engine, setup), SettingResult::Ok);
  }
  Stereo Render(const Stereo& in, int32_t block = 512) {
    Stereo out(in.size());
    std::vector<double> side(size_t(block), 0.0);
    for (size_t pos = 0; pos < in.size(); pos += size_t(block)) {
      const int32_t n = int32_t(std::min<size_t>(size_t(block), in.size() - pos));
      const double* ins[4] = {in.l.data() + pos, in.r.data() + pos, side.data(), side.data()};
      double* outs[2] = {out.l.data() + pos, out.r.data() + pos};
      engine->Process(ins, outs, n);
    }
    return out;
  }
  const Engine::Line& Line(int32_t j) const { return engine->GetLine(j); }
  CountingHost host;
  TestAllocator alloc;
  std::unique_ptr<Engine> engine;
};

TEST(DelayMemoryTest, FreshMemoryReadsZerosAndHoldsNothingWritten) {
  EngineContext ctx;
  KVQMultiDelay d(ctx);
  d.AllocateLine(200000.0);
  EXPECT_TRUE(d.Written().Empty());
  EXPECT_EQ(DelayResident(d), 0);
  CircularDelayBuffer b(ctx);
  b.AllocateDelay(100000);
  EXPECT_TRUE(b.Written().Empty());
  EXPECT_EQ(OffsetResident(b), 0);
  // Reads of memory never written: zeros, and still nothing written.
  d.RequestJump();
  EXPECT_TRUE(AllZero(d.ReadTap(0, 150000.0), kBlock));
  EXPECT_TRUE(AllZero(b.FetchBlock(kBlock, 90000.0), kBlock));
  EXPECT_TRUE(AllZero(d.Memory(), d.MemorySize()));
  EXPECT_TRUE(AllZero(b.Ring(), b.Length()));
  EXPECT_TRUE(d.Written().Empty());
}

TEST(DelayMemoryTest, ClearZeroesOnlyWhatWasWritten) {
  EngineContext ctx;
  KVQMultiDelay d(ctx);
  d.AllocateLine(300000.0);
  double block[kBlock];
  for (int32_t i = 0; i < kBlock; ++i) block[i] = 1.0 + i;
  for (int32_t k = 0; k < 200; ++k) d.WriteLineBlock(block);  // 6400 samples, and the guard
  EXPECT_EQ(d.Written().begin, 0);
  EXPECT_EQ(d.Written().end, 200 * kBlock);
  const int64_t resident = DelayResident(d);
  EXPECT_LE(resident, Pages(200 * kBlock * 8) + 2);
  d.ClearState();
  EXPECT_TRUE(d.Written().Empty());
  EXPECT_EQ(DelayResident(d), resident);  // nothing beyond the writes touched
  EXPECT_TRUE(AllZero(d.Memory(), d.MemorySize()));

  // A ring written across its end: everything is zeroed.
  CircularDelayBuffer b(ctx);
  b.AllocateDelay(1000);  // 1024
  for (int32_t k = 0; k < 40; ++k) b.WriteBlock(block, kBlock);
  EXPECT_EQ(b.Written().begin, 0);
  EXPECT_EQ(b.Written().end, 1024);
  b.Clear();
  EXPECT_TRUE(b.Written().Empty());
  EXPECT_TRUE(AllZero(b.Ring(), b.Length()));
  // A memory written across its end likewise, guard included.
  KVQMultiDelay small(ctx);
  small.AllocateLine(100.0);
  for (int32_t k = 0; k < 7; ++k) small.WriteLineBlock(block);
  EXPECT_EQ(small.Written().end, 100);
  small.ClearState();
  EXPECT_TRUE(AllZero(small.Memory(), small.MemorySize()));
}

TEST(DelayMemoryTest, OnlyTheRunningLinesBecomeResident) {
  MemoryRig rig(48000.0);
  const int32_t requests = rig.host.requests;
  rig.Render(Noise(48000));
  const Engine::Line& on = rig.Line(0);
  // A second of writes (and the worker's part is left undone here). The
  // reads before the writes reached them map the system's zero page, which
  // mincore counts as well.
  EXPECT_GE(DelayResident(on.delayL), Pages(48000 * 8));
  EXPECT_LT(DelayResident(on.delayL), DelayPages(on.delayL) / 2);
  for (int32_t j = 1; j < 4; ++j) {
    const Engine::Line& off = rig.Line(j);
    EXPECT_EQ(DelayResident(off.delayL), 0) << j;
    EXPECT_EQ(DelayResident(off.delayR), 0) << j;
    EXPECT_EQ(OffsetResident(off.offsetL), 0) << j;
    EXPECT_EQ(OffsetResident(off.offsetR), 0) << j;
  }
  // The reset had no memory set aside: it asked for line 1's new memory to
  // be made resident; that done, the whole of it is.
  EXPECT_EQ(rig.host.requests, requests + 1);
  rig.engine->RunMemoryTasks();
  EXPECT_EQ(DelayResident(on.delayL), DelayPages(on.delayL));
  EXPECT_EQ(DelayResident(on.delayR), DelayPages(on.delayR));
  EXPECT_EQ(OffsetResident(on.offsetL), Pages(int64_t(on.offsetL.Length()) * 8));
  EXPECT_EQ(DelayResident(rig.Line(1).delayL), 0);
}

TEST(DelayMemoryTest, ALineSwitchedOnAsksTheWorkerOnce) {
  MemoryRig rig(44100.0);
  rig.Render(Noise(4096));
  const int32_t before = rig.host.requests;
  rig.engine->SetLineOn(2, true);
  rig.engine->SetLineOn(2, true);
  EXPECT_EQ(rig.host.requests, before + 1);
  rig.engine->RunMemoryTasks();
  const Engine::Line& l = rig.Line(2);
  EXPECT_EQ(DelayResident(l.delayL), DelayPages(l.delayL));
  EXPECT_EQ(DelayResident(l.delayR), DelayPages(l.delayR));
  EXPECT_EQ(DelayResident(rig.Line(3).delayL), 0);
  rig.engine->SetLineOn(2, false);
  EXPECT_EQ(rig.host.requests, before + 1);
}

// Set-ups whose lines and effects hold memory that follows the rate: the
// heavy one, and one with combs in every POST slot and REVERB.
const std::vector<std::vector<const char*>> kRateSetups = {
    {"setup=heavy", "master.effect=vellum"},
    {"setup=default", "master.effect=reverb", "line1.post.effect=35", "line1.post.on=1"},
};

TEST(DelayMemoryTest, MemorySetAsideServesTheResetBitForBit) {
  for (const auto& setup : kRateSetups) {
    for (double to : {48000.0, 192000.0}) {
      MemoryRig plain(44100.0, setup[0]), prepared(44100.0, setup[0]);
      for (MemoryRig* r : {&plain, &prepared}) {
        for (const char* s : setup) ASSERT_EQ(ApplyEngineSetting(*r->engine, s), SettingResult::Ok) << s;
        r->Render(Noise(8192, 5));
        r->host.rate = to;
      }
      prepared.engine->PrepareForRate(to);
      // The line that runs is resident before the reset takes its memory.
      int64_t bytes = 0;
      const void* line1 = prepared.engine->Context().ReservedFor(&prepared.Line(0).delayL, &bytes);
      ASSERT_NE(line1, nullptr);
      EXPECT_EQ(ResidentPages(line1, bytes), Pages(bytes));
      // The reset allocates nothing where the memory was set aside, and
      // frees nothing itself: it asks for the memory that held audio to be
      // freed on another thread.
      const int64_t allocations = prepared.alloc.allocations;
      const int64_t plainAllocations = plain.alloc.allocations;
      const int64_t releases = prepared.alloc.releases;
      const int32_t requests = prepared.host.requests;
      const Stereo in = Noise(size_t(to) / 4, 6);
      const Stereo a = plain.Render(in), b = prepared.Render(in);
      EXPECT_GE(plain.alloc.allocations - plainAllocations, 16) << setup[0] << " " << to;
      EXPECT_EQ(prepared.alloc.allocations, allocations) << setup[0] << " " << to;
      EXPECT_EQ(prepared.alloc.releases, releases) << setup[0] << " " << to;
      EXPECT_EQ(prepared.host.requests, requests + 1) << setup[0] << " " << to;
      EXPECT_EQ(a.l, b.l) << setup[0] << " " << to;
      EXPECT_EQ(a.r, b.r) << setup[0] << " " << to;
      EXPECT_EQ(prepared.Line(0).delayL.Memory(), line1);
      prepared.engine->RunMemoryTasks();
      EXPECT_GE(prepared.alloc.releases - releases, 16) << setup[0] << " " << to;
      prepared.engine.reset();
      EXPECT_EQ(prepared.alloc.allocations.load(), prepared.alloc.releases.load());
    }
  }
}

// A second initialise at the rate set aside keeps what is set aside; one at
// the rate in place sets nothing aside; one at yet another rate replaces
// it, and the blocks the reset did not take are freed.
TEST(DelayMemoryTest, PreparingAgainAndUnusedMemory) {
  MemoryRig rig(44100.0);
  rig.Render(Noise(4096));
  int64_t allocations = rig.alloc.allocations;
  rig.engine->PrepareForRate(44100.0);
  EXPECT_EQ(rig.alloc.allocations, allocations);
  rig.engine->PrepareForRate(96000.0);
  EXPECT_GE(rig.alloc.allocations - allocations, 16);
  allocations = rig.alloc.allocations;
  rig.engine->PrepareForRate(96000.0);
  EXPECT_EQ(rig.alloc.allocations, allocations);
  const int64_t releases = rig.alloc.releases;
  rig.engine->PrepareForRate(48000.0);
  EXPECT_GE(rig.alloc.releases - releases, 16);
  // The host renders at 32 kHz after all: the reset allocates for it, and
  // lets go of what was set aside for 48 kHz.
  rig.host.rate = 32000.0;
  rig.Render(Noise(4096));
  EXPECT_EQ(rig.engine->Context().ReservedRate(), 0.0);
  rig.engine.reset();
  EXPECT_EQ(rig.alloc.allocations.load(), rig.alloc.releases.load());
}

TEST(DelayMemoryTest, FailedPreparationLeavesTheResetToAllocate) {
  MemoryRig rig(44100.0);
  rig.Render(Noise(4096));
  rig.alloc.failAfter = 5;
  rig.engine->PrepareForRate(96000.0);
  EXPECT_EQ(rig.engine->Context().ReservedRate(), 0.0);
  rig.alloc.failAfter = -1;
  rig.host.rate = 96000.0;
  const Stereo out = rig.Render(Noise(9600, 2));
  EXPECT_EQ(rig.engine->memoryFailed.load(), 0);
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_NE(out.l, Stereo(9600).l);
  rig.engine.reset();
  EXPECT_EQ(rig.alloc.allocations.load() - 1, rig.alloc.releases.load());  // the failed one was never held
}

}  // namespace
