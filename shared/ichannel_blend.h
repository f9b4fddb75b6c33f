#pragma once
// How a control combines its drawing with what lies below: a method code and
// a weight used as the alpha.
#include <cstdint>

struct IChannelBlend {
  int32_t method = 0;
  float weight = 1.0f;

  friend constexpr bool operator==(const IChannelBlend&, const IChannelBlend&) = default;
};
