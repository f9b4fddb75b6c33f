#pragma once
// Planar 32-bit float audio as the host moves it between files, signal
// generators and the plug-in's buffers.
#include <cstdint>
#include <vector>

namespace vhost {

struct Audio {
  long rate = 44100;
  std::vector<std::vector<float>> channels;  // all the same length

  int64_t Frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
  int ChannelCount() const { return static_cast<int>(channels.size()); }
};

}  // namespace vhost
