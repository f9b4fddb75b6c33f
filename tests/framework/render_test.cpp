/*
 * Renders blocks through the host-side calls and compares the samples with the ones an input
 * callback is known to have made. The fixture connects the numbering callback to input bus 0 and
 * initialises the unit, so a test starts ready to render. Its render helper builds the time stamp
 * and the two-buffer list from a frame count, a sample time and two destinations. Expected values
 * follow from the callback's call count, so the sample times matter: a new time pulls a new block,
 * a repeated one does not. Tests that need other input replace the callback on that bus.
 */
#include <cfenv>
#include <cstring>
#include <limits>
#include <vector>

#include "unit_fixture.h"

namespace {

// Input source: channel c, frame s of the call number n gives c * 1000 + n * 100 + s.
struct Source {
  int calls = 0;
  // No test uses bus 99, so a check for bus 0 passes only after a real pull.
  UInt32 lastBus = 99;
  UInt32 buffers = 0;
};
OSStatus sourceProc(void* user, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32 bus, UInt32 frames,
                    AudioBufferList* list) {
  auto* s = static_cast<Source*>(user);
  s->lastBus = bus;
  s->buffers = list->mNumberBuffers;
  for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
    auto* d = static_cast<float*>(list->mBuffers[c].mData);
    // Channel 1, frame 63 of the first call gives 1000 + 0 + 63 = 1063. With blocks of 100 frames,
    // consecutive calls join into one unbroken ramp; longer blocks repeat values of the next call.
    for (UInt32 i = 0; i < frames; ++i) d[i] = float(c * 1000 + s->calls * 100 + i);
  }
  // Counted after the fill, so the first block carries number 0.
  ++s->calls;
  return noErr;
}

// The flags of each notification in the order they came, copied because the pointer is the
// caller's.
struct Notes {
  std::vector<UInt32> flags;
};
OSStatus noteProc(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                  AudioBufferList*) {
  static_cast<Notes*>(user)->flags.push_back(*flags);
  return noErr;
}

class RenderTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    // The callback keeps using the address of the fixture's source, which as a member outlives the
    // close in TearDown.
    AURenderCallbackStruct cb{sourceProc, &source};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  }
  OSStatus render(UInt32 frames, double sampleTime, float* l, float* r, UInt32 bus = 0) {
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    // Both entries are rewritten on each call, since a render given null pointers leaves the
    // plug-in's memory in the list. A buffer holds one channel of 4-byte floats.
    list.mBuffers[0] = {1, frames * 4, l};
    list.mBuffers[1] = {1, frames * 4, r};
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(unit, &flags, &ts, bus, frames, list.list());
  }
  Source source;
  AudioBufferListN<2> list;
};

TEST_F(RenderTest, PassesMainInputThroughAndPullsOncePerTime) {
  std::vector<float> l(64), r(64);
  ASSERT_EQ(render(64, 0, l.data(), r.data()), noErr);
  EXPECT_EQ(source.lastBus, 0u);
  EXPECT_EQ(source.buffers, 2u);
  EXPECT_EQ(l[5], 5.0f);
  EXPECT_EQ(r[63], 1063.0f);
  // The same sample time again: the input already pulled serves this call, and the count stays 1.
  ASSERT_EQ(render(64, 0, l.data(), r.data()), noErr);
  EXPECT_EQ(source.calls, 1);
  ASSERT_EQ(render(64, 64, l.data(), r.data()), noErr);
  EXPECT_EQ(source.calls, 2);
  // The second pull has number 1, so frame 0 of channel 0 is 0 + 100 + 0.
  EXPECT_EQ(l[0], 100.0f);
}

TEST_F(RenderTest, RefusedCallsNotifyNobody) {
  Notes notes;
  AudioUnitAddRenderNotify(unit, noteProc, &notes);
  std::vector<float> l(2048), r(2048);
  // All flags are zero, so the sample time is not marked valid.
  AudioTimeStamp bad{};
  AudioUnitRenderActionFlags flags = 0;
  list.mBuffers[0] = {1, 256, l.data()};
  list.mBuffers[1] = {1, 256, r.data()};
  EXPECT_EQ(AudioUnitRender(unit, &flags, &bad, 0, 64, list.list()), kAUErrInvalidPropertyValue);
  EXPECT_EQ(render(64, 0, l.data(), r.data(), 1), kAUErrInvalidPropertyValue);
  // One frame above the block size of 1024; the same size less one is accepted at the end.
  EXPECT_EQ(render(1025, 0, l.data(), r.data()), kAUErrInvalidPropertyValue);
  // The second buffer still has 4100 bytes from the call before, so only the first is too small:
  // 64 frames need 256 bytes.
  list.mBuffers[0].mDataByteSize = 100;  // smaller than the frames
  AudioTimeStamp ts{};
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 64, list.list()), kAUErrInvalidPropertyValue);
  EXPECT_TRUE(notes.flags.empty());
  EXPECT_EQ(render(1024, 0, l.data(), r.data()), noErr);
  // The exact list proves both that the accepted call notified before and after, and that the
  // refused ones left nothing.
  EXPECT_EQ(notes.flags, (std::vector<UInt32>{kAURenderPreRender, kAURenderPostRender}));
}

TEST_F(RenderTest, NullHostBuffersGetPluginMemory) {
  ASSERT_EQ(render(32, 0, nullptr, nullptr), noErr);
  auto* l = static_cast<float*>(list.mBuffers[0].mData);
  auto* r = static_cast<float*>(list.mBuffers[1].mData);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(l[31], 31.0f);
  EXPECT_EQ(r[0], 1000.0f);
  EXPECT_EQ(list.mBuffers[1].mDataByteSize, 128u);

  // More buffers than outputs: the extra ones get silence of their own.
  AudioBufferListN<4> wide;
  for (auto& b : wide.mBuffers) b = {1, 0, nullptr};
  AudioTimeStamp ts{};
  ts.mSampleTime = 32;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  AudioUnitRenderActionFlags flags = 0;
  ASSERT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 1024, wide.list()), noErr);
  for (int k = 2; k < 4; ++k) {
    auto* d = static_cast<float*>(wide.mBuffers[k].mData);
    ASSERT_NE(d, nullptr);
    // The last frame of a full block, so the silence must cover the whole length.
    EXPECT_EQ(d[1023], 0.0f);
  }
}

TEST_F(RenderTest, UnconnectedBusIsNotPulled) {
  AURenderCallbackStruct none{nullptr, nullptr};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &none, sizeof none), noErr);
  // Filled with 7 so that a zero afterwards can only come from the render.
  std::vector<float> l(64, 7.0f), r(64, 7.0f);
  ASSERT_EQ(render(64, 0, l.data(), r.data()), noErr);
  EXPECT_EQ(source.calls, 0);
  EXPECT_EQ(l[10], 0.0f);  // the input reads its cleared scratch
}

// Input with a NaN and infinities among finite samples: each non-finite one
// enters the processing as silence, every other passes bit for bit, and
// telling them apart raises no floating-point flag (an infinity minus
// itself would raise the invalid flag, which stays set on the host's
// thread).
OSStatus nonFiniteProc(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* list) {
  for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
    auto* d = static_cast<float*>(list->mBuffers[c].mData);
    // Multiples of 0.375 are exact in a float here, which lets the test compare for equality.
    for (UInt32 i = 0; i < frames; ++i) d[i] = 0.375f * float(i) - float(c) * 7.5f;
  }
  auto* l = static_cast<float*>(list->mBuffers[0].mData);
  auto* r = static_cast<float*>(list->mBuffers[1].mData);
  l[3] = std::numeric_limits<float>::infinity();
  l[40] = std::numeric_limits<float>::quiet_NaN();
  // Each bad sample sits in one channel only, so the same frame of the other channel must pass
  // unchanged.
  r[17] = -std::numeric_limits<float>::infinity();
  return noErr;
}

TEST_F(RenderTest, NonFiniteInputEntersAsSilenceRaisingNoFlag) {
  AURenderCallbackStruct cb{nonFiniteProc, nullptr};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb), noErr);
  std::vector<float> l(64), r(64);
  // The flags belong to this thread, which also renders; clearing them here leaves out whatever
  // the set-up raised.
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_EQ(render(64, 0, l.data(), r.data()), noErr);
  // Read before the loop, so the arithmetic of the checks cannot add to it.
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0);
  for (UInt32 i = 0; i < 64; ++i) {
    EXPECT_EQ(l[i], i == 3 || i == 40 ? 0.0f : 0.375f * float(i)) << i;
    EXPECT_EQ(r[i], i == 17 ? 0.0f : 0.375f * float(i) - 7.5f) << i;
  }
}

TEST_F(RenderTest, WideSideChainStaysInsideThePluginsMemory) {
  // Bus 1 starts at channel 2: four host channels would run past four
  // inputs. The format is taken while the main input has no channels set.
  AURenderCallbackStruct none{nullptr, nullptr};
  AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &none, sizeof none);
  plug->mInBuses.Get(0)->mNHostChannels = -1;
  ASSERT_EQ(setFormat(kAUScopeInput, 1, 4), noErr);
  Source side;
  AURenderCallbackStruct cb{sourceProc, &side};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAUPropertySetRenderCallback, kAUScopeInput, 1, &cb, sizeof cb), noErr);
  std::vector<float> l(1024), r(1024);
  ASSERT_EQ(render(1024, 0, l.data(), r.data()), noErr);
  // The callback still gets all four buffers of the host's format, though only two inputs remain
  // from channel 2 on.
  EXPECT_EQ(side.buffers, 4u);
  EXPECT_EQ(l[1023], 0.0f);
}

TEST_F(RenderTest, BypassDelaysTheMainInputByTheLatency) {
  const int latency = plug->GetLatency();
  ASSERT_EQ(latency, 44);
  // Latency listeners already see the new value.
  struct Seen {
    IEffectAU* plug;
    int latency = -1;
  } seen{plug};
  // A lambda without captures converts to the plain function pointer needed, so its state travels
  // through the user pointer.
  auto onLatency = [](void* u, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    auto* s = static_cast<Seen*>(u);
    s->latency = s->plug->GetLatency();
  };
  AudioUnitAddPropertyListener(unit, kAUPropertyLatency, onLatency, &seen);
  plug->ApplyLatency(76);
  EXPECT_EQ(seen.latency, 76);

  ASSERT_EQ(setU32(kAUPropertyBypass, 1), noErr);
  std::vector<float> l(100), r(100), l2(100), r2(100);
  ASSERT_EQ(render(100, 0, l.data(), r.data()), noErr);
  ASSERT_EQ(render(100, 100, l2.data(), r2.data()), noErr);
  for (int s = 0; s < 76; ++s) ASSERT_EQ(l[s], 0.0f) << s;
  // With a delay of 76, the last frame of the block, 99, carries input frame 23.
  for (int s = 76; s < 100; ++s) ASSERT_EQ(l[s], float(s - 76)) << s;
  // Second call: frame s is input frame s + 100 - 76 of the stream.
  for (int s = 0; s < 100; ++s) {
    int t = s + 100 - 76;
    // Input frames from 100 on belong to the second pull: s = 80 gives t = 104, which is frame 4
    // of call 1, again 104.
    float want = t < 100 ? float(t) : float(100 + t - 100);
    ASSERT_EQ(l2[s], want) << s;
    ASSERT_EQ(r2[s], want + 1000.0f) << s;
  }
  // Off again: plain processing, no delay.
  ASSERT_EQ(setU32(kAUPropertyBypass, 0), noErr);
  ASSERT_EQ(render(100, 200, l.data(), r.data()), noErr);
  // The third pull has number 2, so an undelayed frame 0 is 200.
  EXPECT_EQ(l[0], 200.0f);
  // On once more: silence first, nothing left over from the earlier bypass.
  ASSERT_EQ(setU32(kAUPropertyBypass, 1), noErr);
  ASSERT_EQ(render(100, 300, l.data(), r.data()), noErr);
  for (int s = 0; s < 76; ++s) ASSERT_EQ(l[s], 0.0f) << s;
  EXPECT_EQ(l[76], 300.0f);
}

TEST_F(RenderTest, MaximumFramesFromTheHostIsChecked) {
  // Zero, one above 65536, and a value that would turn into -1 as a signed 32-bit integer.
  for (UInt32 bad : {0u, 65537u, 0xffffffffu}) EXPECT_EQ(setU32(kAUPropertyMaximumFramesPerSlice, bad), kAUErrInvalidPropertyValue);
  EXPECT_EQ(plug->GetBlockSize(), 1024);
  ASSERT_EQ(setU32(kAUPropertyMaximumFramesPerSlice, 4096), noErr);
  std::vector<float> l(4096), r(4096);
  ASSERT_EQ(render(4096, 0, l.data(), r.data()), noErr);
  EXPECT_EQ(l[4095], 4095.0f);

  KIT_HeapBuf::FailAllocationsAfter(0);
  OSStatus st = setU32(kAUPropertyMaximumFramesPerSlice, 8192);
  // Allocation is restored before the checks, so that only the property call runs with failing
  // memory.
  KIT_HeapBuf::FailAllocationsAfter(-1);
  EXPECT_EQ(st, kAUErrInvalidPropertyValue);
  // A failed enlargement must leave the old size in force with usable buffers: 4096 frames still
  // render, 4097 are refused.
  EXPECT_EQ(plug->GetBlockSize(), 4096);
  EXPECT_EQ(render(4096, 4096, l.data(), r.data()), noErr);
  EXPECT_EQ(render(4097, 8192, l.data(), r.data()), kAUErrInvalidPropertyValue);
}

}  // namespace
