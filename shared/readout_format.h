#pragma once
// How a value readout is written: a long name for announcements, a printf
// format for one double (or "%s" for a readout that is a word) and a unit
// appended right after the number.
#include <string_view>

struct ReadoutFormat {
  std::string_view displayName;
  std::string_view format;
  std::string_view unit;

  friend constexpr bool operator==(const ReadoutFormat&, const ReadoutFormat&) = default;
};
