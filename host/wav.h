#pragma once
// Sound files through libsndfile: read anything it reads, write 32-bit float WAV.
#include <string>

#include "host/audio.h"

namespace vhost {

// Throws HostError when the file cannot be read, is empty, has more than
// maxChannels channels or more than kMaxFrames frames.
Audio ReadSoundFile(const std::string& path, int maxChannels);

class OutputFile;

// Writes a 32-bit float WAV and puts it in place; throws HostError on
// failure, which leaves an earlier file as it was.
void WriteFloatWav(OutputFile& out, const Audio& audio);

}  // namespace vhost
