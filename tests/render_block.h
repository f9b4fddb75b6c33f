#pragma once
// One render call of a stereo block through the component entry, as a host
// makes it: non-interleaved left and right buffers, the sample time valid.
#include "platform/audio_unit.h"

// Renders `frames` frames at `*sampleTime` into left and right (each holding
// at least `frames` samples) and moves the sample time on by the block.
inline OSStatus RenderStereoBlock(AudioUnit unit, double* sampleTime, float* left, float* right, UInt32 frames) {
  AudioTimeStamp ts{};
  ts.mSampleTime = *sampleTime;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  *sampleTime += frames;
  AudioBufferListN<2> list;
  list.mBuffers[0] = {1, frames * 4, left};
  list.mBuffers[1] = {1, frames * 4, right};
  AudioUnitRenderActionFlags flags = 0;
  return AudioUnitRender(unit, &flags, &ts, 0, frames, list.list());
}
