#pragma once
// The versions of the state block, for the plug-in's reader and for a host
// that says why a block was refused. No dependencies.
#include <cstdint>

inline constexpr int32_t kStateVersion = 0x00010200;
// Blocks older than this carry nothing usable.
inline constexpr int32_t kOldestStateVersion = 0x833;
// The first versions with a colour theme and with an attenuation field.
inline constexpr int32_t kThemeFieldVersion = 0x1015C;
inline constexpr int32_t kAttenuationFieldVersion = 0x10101;
