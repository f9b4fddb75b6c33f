#pragma once
// The separator with which folder paths are joined and file names split off.
#include <string_view>

inline constexpr std::string_view PathSeparator = "/";
