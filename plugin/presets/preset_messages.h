#pragma once
// The message codes the preset folders, files and actions show.
#include <cstdint>

inline constexpr int32_t kPresetNotInUserBankMessage = 3;
inline constexpr int32_t kPresetsFolderMissingMessage = 4;
inline constexpr int32_t kPresetWriteFailedMessage = 5;
inline constexpr int32_t kPresetFactoryFolderMessage = 6;
