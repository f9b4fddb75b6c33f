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

// Turns off the band-limit's fused loop inside a line's read, so that a test
// can render the same set-up through the separate passes.
struct EngineTestAccess {
  static void SetInputReadFused(Engine& e, bool fused) { e.mInputReadFused = fused; }
};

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

// The digest of one instance through settings changed between its render
// calls, one step at the start of each call, at one level; `fused` false
// renders without the band-limit's fused loop.
uint64_t SwitchingDigest(const std::vector<const char*>& setup, const std::vector<const char*>& steps,
                         bool fused = true) {
  EngineRig rig(44100.0);
  EngineTestAccess::SetInputReadFused(*rig.engine, fused);
  for (const char* s : setup) rig.Set(s);
  const size_t call = 4096;
  Stereo in = Noise(call * (steps.size() + 8), 11, 0.5);
  BitDigest d;
  for (size_t k = 0; k * call < in.size(); ++k) {
    if (k < steps.size()) rig.Set(steps[k]);
    Stereo part(call);
    std::copy_n(in.l.begin() + long(k * call), call, part.l.begin());
    std::copy_n(in.r.begin() + long(k * call), call, part.r.begin());
    Stereo out = rig.Render(part, 256);
    d.Add(out.l.data(), call);
    d.Add(out.r.data(), call);
  }
  return d.Value();
}

// SwitchingDigest at every level the machine runs, against the references
// under `name`.
void CheckSwitchingDigests(const char* name, const std::vector<const char*>& setup,
                           const std::vector<const char*>& steps) {
  DigestReferences refs(GoldenFile());
  vpkit::forEachLevel([&](int level) { refs.Check(name, level, SwitchingDigest(setup, steps)); });
}

// Lines, slots and the master effect going on and off, levels and times
// moving.
TEST(EngineBitIdentityTest, SwitchingBetweenRenderCalls) {
  const std::vector<const char*> steps = {
      "line2.on=1",         "line1.pre.effect=31", "line1.pre.on=1",       "master.effect=reverb",
      "line1.time.left=0.3", "wet=0.5",            "line2.post.effect=33", "line2.post.on=1",
      "line1.on=0",         "master.effect=room",  "dry=0.7",              "line1.pre.on=0",
      "line3.on=1",         "line3.mode=grain",    "line2.time.right=0.2", "master.effect=off",
      "line1.on=1",         "line4.on=1",          "line4.mode=tapped",    "line2.post.on=0",
      "line2.on=0",         "line1.feedback=0.8",  "wet=1",                "line3.on=0",
  };
  CheckSwitchingDigests("switching/44100/256", {"setup=default"}, steps);
}

// The taps' own effects: switched on and off tap by tap and as a slot (each
// handing back to its tap's signal), on one channel of a tap or both, and
// effects of several kinds.
TEST(EngineBitIdentityTest, TapEffectsSwitchingBetweenRenderCalls) {
  const std::vector<const char*> steps = {
      "line4.taps=8",              "line4.post.effect=31",        "line4.post.on=1",
      "line4.taps.fx=255",         "line4.taps.fx=85",            "line4.post.param1=0.3",
      "line4.taps.pan.mode=left",  "line4.taps.pan.mode=stereo",  "line4.post.effect=30",
      "line4.taps.fx=255",         "line4.post.on=0",             "line4.post.on=1",
      "line4.post.effect=36",      "line4.post.effect=37",        "line4.post.effect=33",
      "line4.taps.fx=0",           "line4.taps.fx=65535",         "line4.taps=16",
      "line4.taps.right=21845",    "line4.taps.swell=0.5",        "line4.post.on=0",
  };
  CheckSwitchingDigests("tap-effects/44100/256",
                        {"setup=default", "line1.on=0", "line4.on=1", "line4.mode=tapped", "line4.taps.time=0.03",
                         "line4.taps.fx.param1=p1"},
                        steps);
}

// The first line to read the input filters it, inside its own read where
// that read is a plain DUAL one: the switches that choose between the two
// ways (the line's filters, offsets, FEEDBACK and PRE slots, matrix, route,
// mode, input and feedback amounts, another line reading before it) moved
// between render calls.
const std::vector<const char*> kInputReadSetup = {"setup=default", "mod.depth=5", "line1.mod.depth=10"};
const std::vector<const char*> kInputReadSteps = {
    "line1.feedback=1",        "line1.feedback=0",         "line1.feedback=0.7",   "line1.lowpass.on=1",
    "line1.highpass.on=1",     "line1.lowpass.on=0",       "line1.highpass.on=0",  "line1.offset.left=0.01",
    "line1.offset.left=0",     "line1.feedback.effect=31", "line1.feedback.on=1",  "line1.feedback.on=0",
    "line1.matrix.on=1",       "line1.matrix.on=0",        "line1.input=mono",     "line1.input=stereo",
    "line2.on=1",              "line1.on=0",               "line2.lowpass.on=1",   "line1.on=1",
    "line1.route=mix",         "line1.route=dual",         "line1.pre.effect=31",  "line1.pre.on=1",
    "line1.pre.on=0",          "line1.mode=grain",         "line1.mode=forward",   "line1.delay=0",
    "line1.delay=1",           "line1.proportional=1",     "line1.time.left=0.3",  "line2.on=0",
};

TEST(EngineBitIdentityTest, InputReadSwitchingBetweenRenderCalls) {
  CheckSwitchingDigests("input-read/44100/256", kInputReadSetup, kInputReadSteps);
}

// The loop that filters the input inside the read exists at level 4 only,
// and must give the separate passes' bits there: the same sequence with the
// loop and without it, at level 4. The references cannot tell, as a retake
// would take the loop's bits whatever they were.
TEST(EngineBitIdentityTest, InputReadFusedLoopGivesTheSeparatePassesBits) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor has no level 4";
  vpkit::ScopedLevel level4(4);
  EXPECT_EQ(SwitchingDigest(kInputReadSetup, kInputReadSteps, true),
            SwitchingDigest(kInputReadSetup, kInputReadSteps, false));
}

}  // namespace
