// The plug-in's engine: construction state, the engine-setting property and
// the message the editor takes on its tick.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/property_ids.h"
#include "plugin/vellumtide.h"

namespace {

// Opens the component through its entry point for each test and drives it with the host's property
// calls, then looks directly into the engine for the result. The plug-in object belongs to the
// component instance, so plug must not be used once TearDown has closed unit. A refused setting
// has to leave the engine's earlier value in place.
class PluginEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    ASSERT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &unit), noErr);
    // The cast goes through IEffectAU first because the storage is read as that base; casting
    // straight to Vellumtide could miss a base offset.
    plug = static_cast<Vellumtide*>(static_cast<IEffectAU*>(GetComponentInstanceStorage(unit)));
  }
  void TearDown() override {
    // TearDown also runs when the ASSERT in SetUp fails, and unit may then still be null.
    if (unit) CloseComponent(unit);
  }
  OSStatus Set(const std::string& text) {
    return AudioUnitSetProperty(unit, vtprop::kEngineSetting, kAUScopeGlobal, 0, text.data(), UInt32(text.size()));
  }
  AudioUnit unit = nullptr;
  Vellumtide* plug = nullptr;
};

TEST_F(PluginEngineTest, ConstructedParkedAndReady) {
  // The plug-in reports -1 as its rate although the engine's context already stands at 44100.
  EXPECT_EQ(plug->GetSampleRate(), -1.0);
  EXPECT_EQ(plug->GetLatency(), 44);
  EXPECT_EQ(plug->GetEngine().initialising.load(), 0);
  EXPECT_EQ(plug->GetEngine().Context().Rate(), 44100.0);
}

TEST_F(PluginEngineTest, EngineSettingProperty) {
  EXPECT_EQ(Set("line1.feedback=0.4"), noErr);
  EXPECT_EQ(plug->GetEngine().GetLine(0).feedback.load(), 0.4);
  EXPECT_EQ(Set("limiter.mode=SLOW I"), noErr);
  EXPECT_EQ(Set("setup=heavy"), noErr);
  // Gives the refused settings below a known value to leave alone.
  EXPECT_EQ(Set("line1.feedback=0.3"), noErr);
  for (const char* bad : {"line1.feedback=9", "line9.feedback=0.1", "nonsense", "line1.mode=up", "line1.pre.effect=7"})
    EXPECT_EQ(Set(bad), kAUErrInvalidPropertyValue) << bad;
  // Still 0.3: the refused feedback of 9 was neither stored nor clamped.
  EXPECT_EQ(plug->GetEngine().GetLine(0).feedback.load(), 0.3);
  EXPECT_EQ(AudioUnitSetProperty(unit, vtprop::kEngineSetting, kAUScopeGlobal, 0, nullptr, 0), kAUErrInvalidPropertyValue);
  UInt32 size = 99;
  Boolean writable = 0;
  EXPECT_EQ(AudioUnitGetPropertyInfo(unit, vtprop::kEngineSetting, kAUScopeGlobal, 0, &size, &writable), noErr);
  EXPECT_TRUE(writable);
  // An unknown property id gets a different error from a bad value for a known one.
  EXPECT_EQ(AudioUnitSetProperty(unit, vtprop::kPresetList + 900, kAUScopeGlobal, 0, "x", 1), kAUErrInvalidProperty);
}

TEST_F(PluginEngineTest, EditorTakesThePostedMessageOnce) {
  plug->GetEngine().Context().PostMessage(1);
  plug->EditorTick();
  EXPECT_EQ(plug->ShownMessage(), 1);
  // TakeMessage gives 0 when nothing waits, which proves the tick removed the message and did not
  // just read it.
  EXPECT_EQ(plug->GetEngine().Context().TakeMessage(), 0);
}

}  // namespace
