#pragma once
// An instance opened and initialised through the component entry, as a host
// does, rendering stereo buffers of up to 1024 frames from an input the test
// picks. Shared by the tests that render on one thread while others call in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/audio_unit.h"
#include "platform/component.h"
#include "plugin/vellumtide.h"
#include "render_block.h"

// The rate the unit is opened at by the tests that are not about rates.
inline constexpr double kRate = 48000.0;

enum class TestInput {
  kConstant,  // 0.25 on both channels
  kSquare,    // +-0.4, 64 frames a period
  kNoise,     // uniform in [-0.5, 0.5), the same sequence every run
  kLargest,   // the largest float, negative on the right
  kTone,      // 220 Hz at -12 dBFS on both channels, on from call to call
};

class OpenUnit {
 public:
  // A rate of 0 keeps the instance's default stream format. The instance
  // comes from `entry` (the plug-in's component entry unless a test gives
  // one of its own).
  explicit OpenUnit(double rate = 0.0, TestInput input = TestInput::kConstant,
                    ComponentResult (*entry)(ComponentParameters*, void*) = VellumtideComponentEntry)
      : mInput(input), mRate(rate > 0.0 ? rate : 44100.0) {
    ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
    EXPECT_EQ(OpenComponentWithEntry(entry, &desc, &unit), noErr);
    plug = static_cast<Vellumtide*>(GetComponentInstanceStorage(unit));
    if (rate > 0.0) SetRate(rate);
    AURenderCallbackStruct cb{&Input, this};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  }
  // The stream format of the input and the output at `rate`.
  void SetRate(double rate) {
    for (AudioUnitScope scope : {kAUScopeInput, kAUScopeOutput}) {
      AudioStreamBasicDescription d{rate, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
      EXPECT_EQ(AudioUnitSetProperty(unit, kAUPropertyStreamFormat, scope, 0, &d, sizeof d), noErr);
    }
  }
  ~OpenUnit() { CloseComponent(unit); }
  OpenUnit(const OpenUnit&) = delete;
  OpenUnit& operator=(const OpenUnit&) = delete;

  // One render call into left and right.
  OSStatus Render(UInt32 frames = 256) { return RenderStereoBlock(unit, &mTime, left.data(), right.data(), frames); }
  // Whether the first frames of the last output are all finite, or all zero.
  bool Finite(UInt32 frames) const {
    for (UInt32 i = 0; i < frames; ++i)
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
    return true;
  }
  bool Silent(UInt32 frames) const {
    for (UInt32 i = 0; i < frames; ++i)
      if (left[i] != 0.0f || right[i] != 0.0f) return false;
    return true;
  }

  ComponentInstance unit = nullptr;
  Vellumtide* plug = nullptr;
  std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);

 private:
  static OSStatus Input(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* list) {
    OpenUnit& self = *static_cast<OpenUnit*>(refCon);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const double toneStep = 2.0 * 3.141592653589793 * 220.0 / self.mRate;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
      float* out = static_cast<float*>(list->mBuffers[c].mData);
      // The tone is the same on every channel: worked out once.
      if (self.mInput == TestInput::kTone && c > 0) {
        std::copy_n(static_cast<const float*>(list->mBuffers[0].mData), frames, out);
        continue;
      }
      for (UInt32 i = 0; i < frames; ++i) {
        switch (self.mInput) {
          case TestInput::kConstant: out[i] = 0.25f; break;
          case TestInput::kSquare: out[i] = (i % 64) < 32 ? 0.4f : -0.4f; break;
          case TestInput::kNoise: out[i] = noise(self.mNoise); break;
          case TestInput::kLargest: out[i] = (c == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); break;
          case TestInput::kTone: out[i] = float(0.25 * std::sin(toneStep * double(self.mToneAt + i))); break;
        }
      }
    }
    self.mToneAt += frames;
    return noErr;
  }

  TestInput mInput;
  double mRate;
  int64_t mToneAt = 0;
  std::minstd_rand mNoise{3};
  double mTime = 0.0;
};
