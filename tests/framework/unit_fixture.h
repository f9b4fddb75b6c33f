/*
 * Opens a new effect instance for each test and closes it afterwards, with helpers for setting
 * integer and stream-format properties; initialising the instance is left to the test or a derived
 * fixture.
 */
#pragma once
// An open instance with Vellumtide's framework settings and neutral
// parameters, driven only through the component entry.
#include <gtest/gtest.h>

#include <vector>

#include "framework/ieffect_au.h"
#include "platform/audio_unit.h"
#include "neutral_effect.h"

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    ASSERT_EQ(OpenComponentWithEntry(NeutralEffectEntry, &desc, &unit), noErr);
    plug = static_cast<IEffectAU*>(GetComponentInstanceStorage(unit));
    ASSERT_NE(plug, nullptr);
  }
  void TearDown() override {
    // A test that closes the instance itself must set unit to null, or it would be closed twice.
    if (unit) CloseComponent(unit);
  }

  OSStatus setU32(AudioUnitPropertyID id, UInt32 v, AudioUnitScope scope = kAUScopeGlobal) {
    return AudioUnitSetProperty(unit, id, scope, 0, &v, sizeof v);
  }
  OSStatus setFormat(AudioUnitScope scope, AudioUnitElement element, UInt32 channels, double rate = 44100.0) {
    // The frame size stays 4 bytes for any channel count, as each channel has its own buffer.
    AudioStreamBasicDescription d{rate, kAudioFormatLinearPCM, 0x29, 4, 1, 4, channels, 32, 0};
    return AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, element, &d, sizeof d);
  }

  AudioUnit unit = nullptr;
  IEffectAU* plug = nullptr;
};
