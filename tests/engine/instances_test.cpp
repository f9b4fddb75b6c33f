// Per-instance state, allocation failure, and random settings at every rate
// and host block size: clean output, and no allocation on the render thread
// outside the sample-rate reset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "engine_rig.h"

namespace {
thread_local bool tWatchNew = false;
std::atomic<int64_t> gWatchedNews{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every C++ allocation of the test program passes here; the ones the
// render thread makes while watched are counted.
void* operator new(size_t n) {
  if (tWatchNew) gWatchedNews.fetch_add(1);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(EngineInstancesTest, TwoInstancesAtTwoRatesRenderAsAlone) {
  Stereo in48 = Noise(48000, 11), in44 = Noise(44100, 12);
  auto prepare = [](EngineRig& r) { r.Set("setup=heavy"); };
  Stereo alone48, alone44;
  {
    EngineRig a(48000.0);
    prepare(a);
    alone48 = a.Render(in48, 480);
  }
  {
    EngineRig b(44100.0);
    prepare(b);
    alone44 = b.Render(in44, 441);
  }
  for (int order = 0; order < 2; ++order) {
    std::unique_ptr<EngineRig> a, b;
    if (order == 0) {
      a = std::make_unique<EngineRig>(48000.0);
      b = std::make_unique<EngineRig>(44100.0);
    } else {
      b = std::make_unique<EngineRig>(44100.0);
      a = std::make_unique<EngineRig>(48000.0);
    }
    prepare(*a);
    prepare(*b);
    Stereo outA(in48.size()), outB(in44.size());
    for (size_t c = 0; c < 100; ++c) {
      Stereo pa(480), pb(441);
      std::copy_n(in48.l.begin() + c * 480, 480, pa.l.begin());
      std::copy_n(in48.r.begin() + c * 480, 480, pa.r.begin());
      std::copy_n(in44.l.begin() + c * 441, 441, pb.l.begin());
      std::copy_n(in44.r.begin() + c * 441, 441, pb.r.begin());
      Stereo oa = a->Render(pa, 480), ob = b->Render(pb, 441);
      std::copy(oa.l.begin(), oa.l.end(), outA.l.begin() + c * 480);
      std::copy(oa.r.begin(), oa.r.end(), outA.r.begin() + c * 480);
      std::copy(ob.l.begin(), ob.l.end(), outB.l.begin() + c * 441);
      std::copy(ob.r.begin(), ob.r.end(), outB.r.begin() + c * 441);
    }
    EXPECT_EQ(outA.l, alone48.l) << order;
    EXPECT_EQ(outA.r, alone48.r) << order;
    EXPECT_EQ(outB.l, alone44.l) << order;
    EXPECT_EQ(outB.r, alone44.r) << order;
  }
}

TEST(EngineInstancesTest, FailedDelayAllocationSilencesForGood) {
  EngineRig rig;
  rig.Set("setup=default");
  rig.Render(Noise(4096, 2));
  rig.alloc.failAfter = 3;  // line 1's delays and one offset buffer, then nothing
  rig.host.rate = 48000.0;
  Stereo out = rig.Render(Noise(4096, 3));
  EXPECT_EQ(rig.host.messages, std::vector<int32_t>{1});
  EXPECT_EQ(rig.engine->memoryFailed.load(), 1);
  for (double v : out.l) ASSERT_EQ(v, 0.0);
  rig.alloc.failAfter = -1;
  rig.host.rate = 44100.0;
  out = rig.Render(Noise(4096, 4));
  for (double v : out.l) ASSERT_EQ(v, 0.0);
  rig.engine->ClearAllDsp();  // skips what it does not hold
  rig.engine.reset();
  EXPECT_EQ(rig.alloc.allocations.load() - 1, rig.alloc.releases.load());  // the failed one was never held
}

// A random value the setting takes.
std::string RandomValue(const EngineSetting& s, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (s.name.ends_with(".effect")) {
    static const int ids[] = {0, 30, 31, 32, 33, 36, 37};
    return std::to_string(ids[gen() % 7]);
  }
  if (s.kind == SettingKind::Choice || s.kind == SettingKind::Switch)
    return std::to_string(int(s.min + double(gen() % uint32_t(s.max - s.min + 1))));
  double lo = s.min, hi = s.max;
  // Slot parameters are normalised values; depths stay moderate.
  if (s.name.find(".param") != std::string::npos || s.name.ends_with(".depth")) lo = -1.0, hi = 1.0;
  return std::to_string(lo + (hi - lo) * u(gen));
}

TEST(EngineInstancesTest, RandomSettingsEveryRateAndBlockSize) {
  const auto& table = EngineSettingTable();
  std::mt19937 gen(1234);
  int combo = 0;
  for (double rate : {32000.0, 44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 8000.0}) {
    for (int32_t block : {1, 7, 32, 512, 4096}) {
      EngineRig rig(rate);
      rig.Set(combo % 3 == 0 ? "setup=heavy" : "setup=default");
      for (int j = 1; j <= 4; ++j) {
        std::string p = "line" + std::to_string(j) + ".";
        rig.Set(p + "on=1");
        rig.Set(p + "mode=" + std::to_string((combo + j) % 4));
        rig.Set(p + "route=" + std::to_string((combo + 2 * j) % 9));
      }
      rig.Set("limiter.mode=" + std::to_string(combo % 4));
      rig.Render(Noise(64, combo));  // the first call resets
      for (int chunk = 0; chunk < 4; ++chunk) {
        for (int k = 0; k < 6; ++k) {
          const EngineSetting& s = table[1 + gen() % (table.size() - 1)];
          std::string v = RandomValue(s, gen);
          EXPECT_NE(ApplyEngineSetting(*rig.engine, s.name + "=" + v), SettingResult::UnknownName) << s.name;
        }
        Stereo in = chunk == 3 ? Stereo(2048) : Noise(2048, uint32_t(combo * 7 + chunk), 0.9);
        int64_t engineAllocs = rig.alloc.watchedAllocations;
        int64_t news = gWatchedNews;
        rig.onProcess = [&rig](bool on) {
          tWatchNew = on;
          rig.alloc.watchThread = on ? std::this_thread::get_id() : std::thread::id();
        };
        Stereo out = rig.Render(in, block);
        rig.onProcess = nullptr;
        EXPECT_EQ(rig.alloc.watchedAllocations.load(), engineAllocs) << rate << " " << block;
        EXPECT_EQ(gWatchedNews.load(), news) << rate << " " << block;
        ASSERT_TRUE(Clean(out.l)) << rate << " " << block << " chunk " << chunk;
        ASSERT_TRUE(Clean(out.r)) << rate << " " << block << " chunk " << chunk;
      }
      ++combo;
    }
  }
}

}  // namespace

namespace {

// A master effect built before a rate change that the engine resets for
// before the effect is handed in: a render call in real time does not size
// it for the new rate (which allocates), but sends it back; the chain plays
// on as it did meanwhile, and the effect plays once another thread has
// sized it.
TEST(EngineInstancesTest, MasterEffectBuiltBeforeARateChangeIsSizedOffTheRenderThread) {
  EngineRig rig(44100.0), twin(44100.0);
  for (EngineRig* r : {&rig, &twin}) {
    for (const char* s : {"line1.on=1", "line1.send.on=1", "line1.send=1", "line1.send.source=input", "master.level=1"})
      r->Set(s);
    r->Render(Noise(512, 1));
  }
  rig.engine->ChooseMasterEffect(2);  // REVERB, at 44.1 kHz
  for (EngineRig* r : {&rig, &twin}) {
    r->host.rate = 192000.0;
    r->Render(Noise(512, 2));  // the reset for 192 kHz
  }
  rig.engine->CommitMasterEffect();

  const int64_t engineAllocs = rig.alloc.watchedAllocations, news = gWatchedNews;
  rig.onProcess = [&rig](bool on) {
    tWatchNew = on;
    rig.alloc.watchThread = on ? std::this_thread::get_id() : std::thread::id();
  };
  const Stereo during = rig.Render(Noise(48000, 3)), alone = twin.Render(Noise(48000, 3));
  rig.onProcess = nullptr;
  EXPECT_EQ(rig.alloc.watchedAllocations.load(), engineAllocs);
  EXPECT_EQ(gWatchedNews.load(), news);
  EXPECT_EQ(during.l, alone.l);
  EXPECT_EQ(during.r, alone.r);

  rig.engine->RunMemoryTasks();  // as the plug-in's worker does
  const Stereo after = rig.Render(Noise(48000, 4)), without = twin.Render(Noise(48000, 4));
  EXPECT_TRUE(Clean(after.l) && Clean(after.r));
  EXPECT_NE(after.l, without.l);
}

}  // namespace
