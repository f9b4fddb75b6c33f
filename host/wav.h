#pragma once
// Sound files through libsndfile: read anything it reads, write 32-bit float WAV.
#include <string>

#include "host/audio.h"

namespace vhost {

// Longest input taken, in frames: one hour at 192 kHz.
constexpr int64_t kMaxFileFrames = int64_t{3600} * 192000;

// Throws HostError when the file cannot be read, is empty, has more than
// maxChannels channels or more than kMaxFileFrames frames.
Audio ReadSoundFile(const std::string& path, int maxChannels);

// Writes a 32-bit float WAV; throws HostError on failure.
void WriteFloatWav(const std::string& path, const Audio& audio);

}  // namespace vhost
