#include "host/wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/error.h"
#include "host/input_file.h"
#include "host/output_file.h"

namespace vhost {

namespace {

// The longest input the host takes in the widest sample format, and room
// for the header and other chunks.
constexpr int64_t kMaxSoundFileBytes = kMaxFrames * 4 * 8 + (int64_t{64} << 20);

// Frames moved between the file's interleaved layout and the channels at
// a time.
constexpr int64_t kSliceFrames = 65536;

struct FileCloser {
  SNDFILE* file;
  ~FileCloser() {
    if (file) sf_close(file);
  }
};

}  // namespace

Audio ReadSoundFile(const std::string& path, int maxChannels) {
  InputFile input(path, "sound file", kMaxSoundFileBytes);
  SF_INFO info{};
  // The reader closes the descriptor it is given.
  SNDFILE* file = sf_open_fd(input.Release(), SFM_READ, &info, SF_TRUE);
  if (!file) throw HostError("cannot read '" + path + "': " + sf_strerror(nullptr));
  FileCloser closer{file};
  if (info.channels < 1 || info.channels > maxChannels)
    throw HostError("'" + path + "' has " + std::to_string(info.channels) + " channels; 1.." +
                    std::to_string(maxChannels) + " are taken");
  if (info.frames <= 0) throw HostError("'" + path + "' holds no audio");
  if (info.frames > kMaxFrames) throw HostError("'" + path + "' is longer than the host's limit of " + FrameLimit());
  if (info.samplerate <= 0) throw HostError("'" + path + "' has no valid sample rate");

  const int64_t frames = info.frames;
  const int ch = info.channels;
  Audio audio;
  audio.rate = info.samplerate;
  audio.channels.assign(static_cast<size_t>(ch), std::vector<float>(static_cast<size_t>(frames)));
  // Read a slice at a time, so that the audio is held once.
  std::vector<float> interleaved(static_cast<size_t>(std::min(frames, kSliceFrames)) * static_cast<size_t>(ch));
  int64_t got = 0;
  while (got < frames) {
    const sf_count_t n = sf_readf_float(file, interleaved.data(), std::min(kSliceFrames, frames - got));
    if (n <= 0) break;
    for (int64_t f = 0; f < n; ++f)
      for (int c = 0; c < ch; ++c)
        audio.channels[static_cast<size_t>(c)][static_cast<size_t>(got + f)] = interleaved[static_cast<size_t>(f * ch + c)];
    got += n;
  }
  if (got <= 0) throw HostError("cannot read the audio of '" + path + "'");
  for (auto& channel : audio.channels) channel.resize(static_cast<size_t>(got));
  return audio;
}

namespace {

// libsndfile writes through the output file's own descriptor, so that every
// failed write keeps the system's reason (a full disk says so, not in
// libsndfile's words).
sf_count_t VirtualLength(void* out) { return static_cast<OutputFile*>(out)->Length(); }
sf_count_t VirtualSeek(sf_count_t offset, int whence, void* out) {
  return static_cast<OutputFile*>(out)->Seek(offset, whence);
}
sf_count_t VirtualRead(void* data, sf_count_t bytes, void* out) {
  return static_cast<OutputFile*>(out)->Read(data, size_t(bytes));
}
sf_count_t VirtualWrite(const void* data, sf_count_t bytes, void* out) {
  return static_cast<OutputFile*>(out)->Write(data, size_t(bytes)) ? bytes : 0;
}
sf_count_t VirtualTell(void* out) { return static_cast<OutputFile*>(out)->Seek(0, SEEK_CUR); }

}  // namespace

void WriteFloatWav(OutputFile& out, const Audio& audio) {
  const std::string& path = out.Path();
  if (audio.channels.empty()) throw HostError("nothing to write to '" + path + "'");
  SF_INFO info{};
  info.samplerate = static_cast<int>(audio.rate);
  info.channels = audio.ChannelCount();
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  out.Create();
  SF_VIRTUAL_IO io{&VirtualLength, &VirtualSeek, &VirtualRead, &VirtualWrite, &VirtualTell};
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
  if (!file) {
    // Not a failed write (those fail the output file themselves): a format
    // the library refuses.
    out.Fail(EINVAL);
    throw HostError("cannot write '" + path + "': " + sf_strerror(nullptr));
  }
  FileCloser closer{file};
  // Without the peak chunk (it carries a time stamp) equal audio gives equal files.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  const int64_t frames = audio.Frames();
  const int ch = audio.ChannelCount();
  // Interleaved a slice at a time, so the render is not held a second time.
  std::vector<float> interleaved(static_cast<size_t>(std::min(frames, kSliceFrames)) * static_cast<size_t>(ch));
  for (int64_t start = 0; start < frames; start += kSliceFrames) {
    const int64_t n = std::min(kSliceFrames, frames - start);
    for (int64_t f = 0; f < n; ++f)
      for (int c = 0; c < ch; ++c)
        interleaved[static_cast<size_t>(f * ch + c)] = audio.channels[static_cast<size_t>(c)][static_cast<size_t>(start + f)];
    // A short count is a failed write; Commit names its reason.
    if (sf_writef_float(file, interleaved.data(), n) != n) {
      out.Fail(EIO);
      break;
    }
  }
  // The header is completed here: its writes go through the same checks.
  closer.file = nullptr;
  if (sf_close(file) != 0) out.Fail(EIO);
  out.Commit();
}

}  // namespace vhost
