// Properties from 64000 up to 0x7FFFFFFF reach the plug-in's own hook; the
// others, including the framework's ids from the top of the range, do not.
#include "recording_effect.h"

namespace {

using PluginPropertyTest = RecordingUnitTest;
using PropertyCall = RecordingEffect::PropertyCall;

TEST_F(PluginPropertyTest, OnlyPluginIdsReachTheHook) {
  struct Case {
    AudioUnitPropertyID id;
    bool reachesHook;
    OSStatus info;  // of get property info
  };
  const Case cases[] = {
      {64000, true, kAUErrInvalidProperty},       // in the range, unknown to the plug-in
      {64001, true, noErr},                       // known to the plug-in
      {0x7FFFFFFF, true, kAUErrInvalidProperty},  // top of the range
      {63999, false, kAUErrInvalidProperty},
      {0x80000000, false, kAUErrInvalidProperty},
      {kAUPropertyPluginObject, false, noErr},  // -101, the framework's
      {kAUPropertyLatency, false, noErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    UInt32 size = 0;
    Boolean writable = false;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, c.id, kAUScopeGlobal, 0, &size, &writable), c.info);
    UInt64 buffer = 0;
    UInt32 got = sizeof buffer;
    AudioUnitGetProperty(unit, c.id, kAUScopeGlobal, 0, &buffer, &got);
    const UInt32 value = 5;
    AudioUnitSetProperty(unit, c.id, kAUScopeGlobal, 0, &value, sizeof value);
    const std::vector<PropertyCall> want = c.reachesHook ? std::vector<PropertyCall>{{false, c.id, false}, {false, c.id, true}, {true, c.id, true}}
                                                 : std::vector<PropertyCall>{};
    EXPECT_EQ(plug->TakePropertyCalls(), want);
  }
}

TEST_F(PluginPropertyTest, HookAnswersReachTheHost) {
  UInt32 size = 0;
  Boolean writable = false;
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, 64001, kAUScopeGlobal, 0, &size, &writable), noErr);
  EXPECT_EQ(size, sizeof(UInt32));
  EXPECT_TRUE(writable);
  UInt32 value = 0;
  size = sizeof value;
  ASSERT_EQ(AudioUnitGetProperty(unit, 64001, kAUScopeGlobal, 0, &value, &size), noErr);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(AudioUnitSetProperty(unit, 64001, kAUScopeGlobal, 0, &value, sizeof value), noErr);
  // The framework keeps answering its own ids.
  IEffectAU* object = nullptr;
  size = sizeof object;
  ASSERT_EQ(AudioUnitGetProperty(unit, kAUPropertyPluginObject, kAUScopeGlobal, 0, &object, &size), noErr);
  EXPECT_EQ(object, plug);
}

}  // namespace
