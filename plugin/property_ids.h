#pragma once
// Audio Unit properties that Vellumtide defines itself. The test host
// includes this header too; every id answers kAUErrInvalidProperty (-10879)
// on a plug-in that does not know it.
#include "platform/audio_unit.h"

namespace vtprop {

// Set: one engine setting as the bytes "name=value" (no terminator needed).
// An unknown name or a bad value answers kAUErrInvalidPropertyValue and
// changes nothing.
constexpr AudioUnitPropertyID kEngineSetting = 64000;
// Preset list, preset load by key, preset save to a path.
constexpr AudioUnitPropertyID kPresetList = 64001;
constexpr AudioUnitPropertyID kPresetLoad = 64002;
constexpr AudioUnitPropertyID kPresetSave = 64003;
// Set: the editor page to show (int32 0..kEditorPages - 1).
constexpr AudioUnitPropertyID kEditorPage = 64004;
constexpr int32_t kEditorPages = 18;
// Set: a vtfile::PendingFileHook (shared/file_replace.h). The plug-in tells
// it the path of every temporary file it writes (a preset being saved or
// rewritten) while the file exists, so that a host interrupted meanwhile
// can remove it, and lets the hook hold the host's signals from the file's
// creation to its note; the plug-in itself never handles signals. A hook
// with a null function removes it.
constexpr AudioUnitPropertyID kPendingFileHook = 64005;

}  // namespace vtprop
