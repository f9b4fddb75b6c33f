// The engine's output, bit for bit, for the standard set-ups and for a
// sequence that switches parts on and off between render calls, at every
// processor level the machine runs. Changes meant only to make the engine
// faster must keep every digest; a deliberate change of the output
// regenerates them (VT_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bit_digests.h"
#include "engine_rig.h"
#include "vector/kit/kit.h"

namespace {

constexpr double kSeconds = 3.0;

std::string GoldenFile() { return std::string(VT_ENGINE_GOLDEN_DIR) + "/digests.txt"; }

uint64_t Digest(const Stereo& s) {
  BitDigest d;
  d.Add(s.l.data(), s.size());
  d.Add(s.r.data(), s.size());
  return d.Value();
}

TEST(EngineBitIdentityTest, SetupsAtBothRatesAndBlockSizes) {
  struct Case {
    const char* setup;
    double rate;
    int32_t block;
    uint64_t digest = 0;
  };
  DigestReferences refs(GoldenFile());
  vpkit::forEachLevel([&](int level) {
    std::vector<Case> cases;
    for (const char* setup : {"default", "heavy"})
      for (double rate : {44100.0, 96000.0})
        for (int32_t block : {1, 512}) cases.push_back({setup, rate, block});
    // The renderings are independent instances: side by side they keep the
    // test's time short, the sanitizer build included.
    std::vector<std::thread> threads;
    for (Case& c : cases) {
      threads.emplace_back([&c] {
        EngineRig rig(c.rate);
        rig.Set(std::string("setup=") + c.setup);
        c.digest = Digest(rig.Render(Noise(size_t(c.rate * kSeconds), 7, 0.5), c.block));
      });
    }
    for (std::thread& t : threads) t.join();
    for (const Case& c : cases)
      refs.Check(std::string(c.setup) + "/" + std::to_string(int(c.rate)) + "/" + std::to_string(c.block), level,
                 c.digest);
  });
}

// One instance through settings changed between its render calls: lines,
// slots and the master effect going on and off, levels and times moving.
TEST(EngineBitIdentityTest, SwitchingBetweenRenderCalls) {
  DigestReferences refs(GoldenFile());
  const char* steps[] = {
      "line2.on=1",         "line1.pre.effect=31", "line1.pre.on=1",       "master.effect=reverb",
      "line1.time.left=0.3", "wet=0.5",            "line2.post.effect=33", "line2.post.on=1",
      "line1.on=0",         "master.effect=room",  "dry=0.7",              "line1.pre.on=0",
      "line3.on=1",         "line3.mode=grain",    "line2.time.right=0.2", "master.effect=off",
      "line1.on=1",         "line4.on=1",          "line4.mode=tapped",    "line2.post.on=0",
      "line2.on=0",         "line1.feedback=0.8",  "wet=1",                "line3.on=0",
  };
  vpkit::forEachLevel([&](int level) {
    EngineRig rig(44100.0);
    rig.Set("setup=default");
    const size_t call = 4096;
    Stereo in = Noise(call * (std::size(steps) + 8), 11, 0.5);
    BitDigest d;
    for (size_t k = 0; k * call < in.size(); ++k) {
      if (k < std::size(steps)) rig.Set(steps[k]);
      Stereo part(call);
      std::copy_n(in.l.begin() + long(k * call), call, part.l.begin());
      std::copy_n(in.r.begin() + long(k * call), call, part.r.begin());
      Stereo out = rig.Render(part, 256);
      d.Add(out.l.data(), call);
      d.Add(out.r.data(), call);
    }
    refs.Check("switching/44100/256", level, d.Value());
  });
}

}  // namespace
