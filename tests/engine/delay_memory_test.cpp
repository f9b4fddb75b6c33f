// The delay memory: zero-filled and untouched until a line writes it, so
// only the lines that run become resident; clears zero only what was
// written; memory set aside at initialise serves the render call's reset,
// which then allocates nothing; a line switched on asks for its memory to
// be made resident. Residency is read with mincore.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <thread>

#include "engine_rig.h"
#include "resident_pages.h"

namespace {
// The next gFailPopulates populate requests fail as they do when memory is
// short (see madvise below).
std::atomic<int32_t> gFailPopulates{0};
}  // namespace

// madvise as the system (or a preloaded library) gives it, except for the
// populate requests told to fail.
extern "C" int madvise(void* addr, size_t length, int advice) {
  constexpr int kPopulateWrite = 23;
  static const auto next = reinterpret_cast<int (*)(void*, size_t, int)>(dlsym(RTLD_NEXT, "madvise"));
  if (advice == kPopulateWrite) {
    int32_t left = gFailPopulates.load();
    while (left > 0 && !gFailPopulates.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) {
      errno = ENOMEM;
      return -1;
    }
  }
  return next(addr, length, advice);
}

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
  void MemoryTasksAgain() override { ++again; }
  int32_t requests = 0;
  int32_t again = 0;
};

// An engine on a host that counts the worker requests.
struct MemoryRig {
  explicit MemoryRig(double rate, const char* setup = "setup=default", EngineAllocator* allocator = nullptr) {
    host.rate = rate;
    engine = std::make_unique<Engine>(host, allocator ? allocator : &alloc);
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

namespace {

// Hands a zero-filled block given back out again for a later request of its
// size (the last given back first), at its address, its pages dropped: as a
// fresh mapping that the system happens to place there (zeros, nothing
// resident). Nothing it gave out is unmapped before it goes, so a stale
// pointer the worker still holds (the line memories it last saw) reads
// mapped memory.
class SameAddressAllocator final : public EngineAllocator {
 public:
  ~SameAddressAllocator() override {
    for (auto& [block, bytes] : mMapped) munmap(block, size_t(bytes));
  }
  void* Allocate(int64_t bytes) override { return DefaultEngineAllocator().Allocate(bytes); }
  void* AllocateZeroed(int64_t bytes) override {
    if (bytes < kLarge) return DefaultEngineAllocator().AllocateZeroed(bytes);
    for (auto it = mKept.rbegin(); it != mKept.rend(); ++it) {
      if (mMapped[*it] != bytes) continue;
      void* block = *it;
      mKept.erase(std::next(it).base());
      return block;
    }
    void* block = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    mMapped[block] = bytes;
    return block;
  }
  void Release(void* block) override {
    auto it = mMapped.find(block);
    if (it == mMapped.end()) return DefaultEngineAllocator().Release(block);
    madvise(block, size_t(it->second), MADV_DONTNEED);
    mKept.push_back(block);
  }

 private:
  static constexpr int64_t kLarge = 4096;
  std::map<void*, int64_t> mMapped;
  std::vector<void*> mKept;
};

}  // namespace

// A populate request that fails (memory short for now) asks for the memory
// tasks again; run again, as the worker does at its next pass, they make
// the memory resident.
TEST(DelayMemoryTest, AFailedPopulateIsAskedForAgain) {
  MemoryRig rig(44100.0);
  rig.Render(Noise(4096));
  rig.engine->SetLineOn(2, true);
  gFailPopulates = 1;
  rig.engine->RunMemoryTasks();
  ASSERT_EQ(gFailPopulates.load(), 0);
  EXPECT_EQ(rig.host.again, 1);
  for (int32_t pass = 0; pass < 3 && rig.host.again > 0; ++pass) {
    rig.host.again = 0;
    rig.engine->RunMemoryTasks();
  }
  EXPECT_EQ(rig.host.again, 0);
  for (int32_t j : {0, 2}) {
    const Engine::Line& l = rig.Line(j);
    EXPECT_EQ(DelayResident(l.delayL), DelayPages(l.delayL)) << j;
    EXPECT_EQ(DelayResident(l.delayR), DelayPages(l.delayR)) << j;
    EXPECT_EQ(OffsetResident(l.offsetL), Pages(int64_t(l.offsetL.Length()) * 8)) << j;
    EXPECT_EQ(OffsetResident(l.offsetR), Pages(int64_t(l.offsetR.Length()) * 8)) << j;
  }
}

// A block noted as made resident is forgotten however it is freed: at once,
// through the queue of frees, by a full queue, or set aside and not taken.
TEST(DelayMemoryTest, ANoteOfResidenceEndsWithItsBlock) {
  constexpr int64_t kBytes = 1 << 16;
  const struct {
    const char* way;
    void (*free)(EngineContext& ctx, void* block);
  } ways[] = {
      {"freed at once", [](EngineContext& ctx, void* block) { ctx.Free(block); }},
      {"through the queue of frees",
       [](EngineContext& ctx, void* block) {
         ctx.HoldFrees(true);
         ctx.Free(block);
         ctx.HoldFrees(false);
         ctx.FreeLetGo();
       }},
      {"with the queue full",
       [](EngineContext& ctx, void* block) {
         for (int32_t i = 0; i < 256; ++i) ctx.LetGo(ctx.AllocBytes(64));
         ctx.LetGo(block);
         EXPECT_FALSE(ctx.NotedResident(block));
         ctx.FreeLetGo();
       }},
  };
  for (const auto& w : ways) {
    TestAllocator alloc;
    {
      EngineContext ctx(&alloc);
      void* kept = ctx.AllocZeroedBytes(kBytes, nullptr);
      void* block = ctx.AllocZeroedBytes(kBytes, nullptr);
      ctx.NoteResident(kept);
      ctx.NoteResident(block);
      ASSERT_TRUE(ctx.NotedResident(block));
      w.free(ctx, block);
      EXPECT_FALSE(ctx.NotedResident(block)) << w.way;
      EXPECT_TRUE(ctx.NotedResident(kept)) << w.way;
      ctx.Free(kept);
    }
    EXPECT_EQ(alloc.allocations.load(), alloc.releases.load()) << w.way;
  }
  // Set aside for a rate the host did not render at, and let go of.
  TestAllocator alloc;
  EngineContext ctx(&alloc);
  ReservedBlocks blocks;
  ctx.Reserve(blocks, &alloc, kBytes);
  void* block = blocks[0].block;
  ctx.InstallReserve(blocks, 48000.0);
  ctx.NoteResident(block);
  ctx.ReleaseReserve();
  ctx.FreeLetGo();
  EXPECT_FALSE(ctx.NotedResident(block));
  EXPECT_EQ(alloc.allocations.load(), alloc.releases.load());
}

// The case that showed it: memory freed at once (a reset off the audio
// thread) and later blocks at the same addresses are made resident again,
// not skipped as the ones noted there before.
TEST(DelayMemoryTest, MemoryAtTheAddressOfAFreedBlockIsMadeResident) {
  SameAddressAllocator same;
  MemoryRig rig(44100.0, "setup=default", &same);
  for (int32_t j = 0; j < 4; ++j) rig.engine->SetLineOn(j, true);
  rig.Render(Noise(4096));
  rig.engine->RunMemoryTasks();
  std::vector<const double*> before;
  for (int32_t j = 0; j < 4; ++j) {
    for (const KVQMultiDelay* d : {&rig.Line(j).delayL, &rig.Line(j).delayR}) {
      ASSERT_EQ(DelayResident(*d), DelayPages(*d)) << j;
      before.push_back(d->Memory());
    }
  }
  for (double rate : {48000.0, 44100.0}) {
    rig.host.rate = rate;
    rig.engine->RebuildForSampleRate();
  }
  std::vector<const double*> after;
  for (int32_t j = 0; j < 4; ++j) {
    for (const KVQMultiDelay* d : {&rig.Line(j).delayL, &rig.Line(j).delayR}) {
      ASSERT_EQ(DelayResident(*d), 0) << j;
      after.push_back(d->Memory());
    }
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  ASSERT_EQ(before, after);
  rig.engine->RunMemoryTasks();
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(DelayResident(rig.Line(j).delayL), DelayPages(rig.Line(j).delayL)) << j;
    EXPECT_EQ(DelayResident(rig.Line(j).delayR), DelayPages(rig.Line(j).delayR)) << j;
  }
}

// A line's switch clears its delay memory on the audio thread, which at
// high rates is more than a render call has time for (8 s of ring: 24 MB a
// line at 192 kHz): the zeroing goes a bounded share per block, all lines
// together, and the line stays silent until its memory is zeroed, so that
// no read sees what the ring held before the switch. The input is silent
// after the switch: once the line has faded out, every sample out is zero.
TEST(DelayMemoryTest, ASwitchZeroesTheMemoryInBoundedSharesAndReadsNothingOld) {
  constexpr double kRate = 192000.0;
  const int64_t share = Engine::ZeroSamplesPerBlock(kRate);
  struct Case {
    const char* what;
    void (*switchIt)(Engine&);
  };
  const Case cases[] = {
      {"mode", [](Engine& e) { e.SetLineMode(0, 1.0); }},
      {"delay off and on",
       [](Engine& e) {
         e.SetDelayOn(0, false);
         e.ResetLineDelayPath(0, false);
         e.SetDelayOn(0, true);
         e.ResetLineDelayPath(0, true);
       }},
      {"line off and on",
       [](Engine& e) {
         e.SetLineOn(0, false);
         e.ClearLineSignals(0);
         e.SetLineOn(0, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRig rig(kRate);
    rig.Render(Noise(size_t(kRate / 20), 3));
    // The whole ring written, as after 8 s of play.
    const Stereo fill = Noise(kBlock, 4);
    for (int32_t ch = 0; ch < 2; ++ch) {
      KVQMultiDelay& d = rig.engine->Delay(0, ch);
      for (int32_t k = 0; k <= d.Length() / kBlock; ++k) d.WriteLineBlock(ch ? fill.r.data() : fill.l.data());
    }
    const Engine::Line& line = rig.Line(0);
    const int64_t written = line.delayL.Written().end + line.delayR.Written().end;
    ASSERT_GT(written, 8 * share);
    c.switchIt(*rig.engine);
    auto unzeroed = [&rig] {
      int64_t n = 0;
      for (int32_t j = 0; j < Engine::kLines; ++j) n += rig.Line(j).delayL.Unzeroed() + rig.Line(j).delayR.Unzeroed();
      return n;
    };
    int32_t heldBlocks = 0;
    std::vector<double> out;
    for (int32_t k = 0; k < int32_t(0.1 * kRate) / kBlock; ++k) {
      const int64_t before = unzeroed();
      const Stereo y = rig.Render(Stereo(kBlock), kBlock);
      const int64_t after = unzeroed();
      // A block zeroes at most its share, the one that takes the switch too.
      if (before > 0) {
        EXPECT_LE(before - after, share) << k;
      } else if (after > 0) {
        EXPECT_GE(after, written - share) << k;
      }
      EXPECT_LE(after, written);
      heldBlocks += line.Zeroing() ? 1 : 0;
      out.insert(out.end(), y.l.begin(), y.l.end());
      out.insert(out.end(), y.r.begin(), y.r.end());
    }
    EXPECT_GE(heldBlocks, written / share - 1);
    EXPECT_FALSE(line.Zeroing());
    // Past the fade out (5 ms) and the limiter's look-ahead.
    const size_t from = 2 * size_t(0.02 * kRate);
    EXPECT_TRUE(AllZero(out.data() + from, int64_t(out.size() - from)));
    // What the ring held is gone: all but what the line wrote since.
    for (const KVQMultiDelay* d : {&line.delayL, &line.delayR}) {
      ASSERT_EQ(d->Written().begin, 0);
      EXPECT_EQ(d->Written().end, d->WritePosition());
      EXPECT_TRUE(AllZero(d->Memory() + d->WritePosition(), d->Length() - d->WritePosition()));
    }
  }
}
