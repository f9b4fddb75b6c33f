#pragma once
// Planar 32-bit float audio as the host moves it between files, signal
// generators and the plug-in's buffers.
#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

// Longest audio the host handles, in frames (about 46 minutes at 48 kHz),
// so input, output and conversion buffers stay within a few GiB.
constexpr int64_t kMaxFrames = int64_t{1} << 27;
// The sample rates the host runs at, given by --rate or by an input file:
// those the plug-in takes.
constexpr long kMinRate = 8000;
constexpr long kMaxRate = 192000;
inline std::string FrameLimit() { return std::to_string(kMaxFrames) + " frames"; }
inline std::string RateRange() { return std::to_string(kMinRate) + ".." + std::to_string(kMaxRate); }

struct Audio {
  long rate = 44100;
  std::vector<std::vector<float>> channels;  // all the same length

  int64_t Frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
  int ChannelCount() const { return static_cast<int>(channels.size()); }
};

}  // namespace vhost
