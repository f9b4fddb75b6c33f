#include "host/wav.h"

#include <sndfile.h>

#include "host/error.h"

namespace vhost {

namespace {

struct FileCloser {
  SNDFILE* file;
  ~FileCloser() {
    if (file) sf_close(file);
  }
};

}  // namespace

Audio ReadSoundFile(const std::string& path, int maxChannels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw HostError("cannot read '" + path + "': " + sf_strerror(nullptr));
  FileCloser closer{file};
  if (info.channels < 1 || info.channels > maxChannels)
    throw HostError("'" + path + "' has " + std::to_string(info.channels) + " channels; 1.." +
                    std::to_string(maxChannels) + " are taken");
  if (info.frames <= 0) throw HostError("'" + path + "' holds no audio");
  if (info.frames > kMaxFrames) throw HostError("'" + path + "' is longer than the host takes");
  if (info.samplerate <= 0) throw HostError("'" + path + "' has no valid sample rate");

  const int64_t frames = info.frames;
  const int ch = info.channels;
  std::vector<float> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(ch));
  const sf_count_t got = sf_readf_float(file, interleaved.data(), frames);
  if (got <= 0) throw HostError("cannot read the audio of '" + path + "'");

  Audio audio;
  audio.rate = info.samplerate;
  audio.channels.assign(static_cast<size_t>(ch), std::vector<float>(static_cast<size_t>(got)));
  for (int64_t f = 0; f < got; ++f)
    for (int c = 0; c < ch; ++c)
      audio.channels[static_cast<size_t>(c)][static_cast<size_t>(f)] = interleaved[static_cast<size_t>(f * ch + c)];
  return audio;
}

void WriteFloatWav(const std::string& path, const Audio& audio) {
  if (audio.channels.empty()) throw HostError("nothing to write to '" + path + "'");
  SF_INFO info{};
  info.samplerate = static_cast<int>(audio.rate);
  info.channels = audio.ChannelCount();
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw HostError("cannot write '" + path + "': " + sf_strerror(nullptr));
  FileCloser closer{file};
  // Without the peak chunk (it carries a time stamp) equal audio gives equal files.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  const int64_t frames = audio.Frames();
  const int ch = audio.ChannelCount();
  std::vector<float> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(ch));
  for (int64_t f = 0; f < frames; ++f)
    for (int c = 0; c < ch; ++c)
      interleaved[static_cast<size_t>(f * ch + c)] = audio.channels[static_cast<size_t>(c)][static_cast<size_t>(f)];
  if (sf_writef_float(file, interleaved.data(), frames) != frames)
    throw HostError("cannot write the audio of '" + path + "': " + sf_strerror(file));
}

}  // namespace vhost
