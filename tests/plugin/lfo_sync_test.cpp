// LFO Sync re-defines its LFO's rate parameter, on whichever thread the
// host sets it; host threads read the definition under the instance mutex.
#include <string>
#include <thread>

#include "framework/plugin_worker.h"

#include "model_fixture.h"

namespace {

// What the host reads of parameter i: name, range, unit and value texts.
struct HostView {
  std::string name, unit;
  float min = 0, max = 0;
  std::vector<std::string> texts;
};

std::string Text(CFStringRef s) {
  const char* c = s ? CFStringGetCStringPtr(s, kCFStringEncodingUTF8) : nullptr;
  return c ? c : "";
}

HostView Read(ComponentInstance unit, UInt32 i) {
  HostView v;
  AudioUnitParameterInfo info{};
  UInt32 size = sizeof info;
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyParameterInfo, kAUScopeGlobal, i, &info, &size), noErr);
  v.name = Text(info.cfNameString);
  if (info.flags & kAUParamFlagCFNameRelease) CFRelease(info.cfNameString);
  if (info.unitName) {
    v.unit = Text(info.unitName);
    CFRelease(info.unitName);
  }
  v.min = info.minValue;
  v.max = info.maxValue;
  CFArrayRef texts = nullptr;
  size = sizeof texts;
  if (AudioUnitGetProperty(unit, kAUPropertyParameterValueStrings, kAUScopeGlobal, i, &texts, &size) == noErr) {
    for (CFIndex k = 0; k < CFArrayGetCount(texts); ++k)
      v.texts.push_back(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(texts, k))));
    CFRelease(texts);
  }
  return v;
}

const std::vector<std::string> kNotes = {"4 BARS", "2 BARS", "1 BAR", "1/2", "1/4", "1/8", "1/16", "1/32"};

class LfoSync : public ::testing::Test {
 protected:
  void SetUp() override {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    ASSERT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit), noErr);
    plug = static_cast<Vellumtide*>(GetComponentInstanceStorage(unit));
  }
  void TearDown() override { CloseComponent(unit); }

  void CheckSynced() {
    HostView v = Read(unit, 864);
    EXPECT_EQ(v.name, "LFO Sync 1");
    EXPECT_EQ(v.min, 0.0f);
    EXPECT_EQ(v.max, 7.0f);
    EXPECT_EQ(v.texts, kNotes);
    const IParam& p = *plug->GetParam(864);
    for (int32_t t = 0; t < p.DisplayTextCount(); ++t) EXPECT_EQ(p.DisplayTextAt(t).value, t);
    EXPECT_EQ(p.mType, IParam::kTypeDouble);  // the kind stays
    EXPECT_TRUE(p.mIsMeta);
  }
  void CheckHertz() {
    HostView v = Read(unit, 864);
    EXPECT_EQ(v.name, "LFO Rate 1");
    EXPECT_EQ(v.unit, "HZ");
    EXPECT_EQ(v.min, 0.001f);
    EXPECT_EQ(v.max, 500.0f);
    EXPECT_TRUE(v.texts.empty());
    EXPECT_EQ(plug->GetParam(864)->mShape, 4.0);
  }

  ComponentInstance unit = nullptr;
  Vellumtide* plug = nullptr;
};

TEST_F(LfoSync, HostThreadRedefinesTheRateAndKeepsItsValueInRange) {
  ASSERT_EQ(AudioUnitSetParameter(unit, 864, kAUScopeGlobal, 0, 250.0f, 0), noErr);
  ASSERT_EQ(AudioUnitSetParameter(unit, 844, kAUScopeGlobal, 0, 1.0f, 0), noErr);
  CheckSynced();
  EXPECT_EQ(plug->GetParam(864)->Value(), 7.0);
  // The host may now set a note value, held to 0..7.
  ASSERT_EQ(AudioUnitSetParameter(unit, 864, kAUScopeGlobal, 0, 9.0f, 0), noErr);
  EXPECT_EQ(plug->GetParam(864)->Value(), 7.0);
  ASSERT_EQ(AudioUnitSetParameter(unit, 844, kAUScopeGlobal, 0, 0.0f, 0), noErr);
  CheckHertz();
  EXPECT_EQ(plug->GetParam(864)->Value(), 7.0);
}

// On the rendering thread the re-definition is deferred; with the worker
// off, the next call on another thread runs it.
TEST_F(LfoSync, RenderingThreadChangeIsRedefinedByTheNextCallElsewhere) {
  PluginWorkerOff off;
  std::thread render([this] {
    plug->NoteRenderingThread();
    ASSERT_EQ(AudioUnitSetParameter(unit, 844, kAUScopeGlobal, 0, 1.0f, 0), noErr);
    // Render mode only deferred it.
    EXPECT_STREQ(plug->GetParam(864)->mName, "LFO Rate 1");
    EXPECT_TRUE(plug->HasDeferredParamWork());
  });
  render.join();
  CheckSynced();  // the parameter-info call ran the deferred change first

  std::thread again([this] {
    plug->NoteRenderingThread();
    ASSERT_EQ(AudioUnitSetParameter(unit, 844, kAUScopeGlobal, 0, 0.0f, 0), noErr);
  });
  again.join();
  CheckHertz();
}

}  // namespace
