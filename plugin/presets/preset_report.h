#pragma once
// The preset lists and menu as fixed text, for the host's preset commands:
// one "name: value" per line, texts escaped so that every entry stays on one
// line whatever bytes its file name holds.
#include <string>
#include <string_view>

#include "plugin/presets/preset_menu.h"
#include "plugin/presets/preset_store.h"

// Backslash and control bytes as "\\" and "\xHH"; other bytes as they are.
std::string EscapeReportText(std::string_view text);

// "root:", then the folder, file and step lists ("folders: N" and one
// "folder: KEY" each; files and steps alike) and the menu tree ("menu:",
// then one indented line per item: "header: TEXT", "folder: NAME" with its
// items indented below, "preset: TEXT = KEY", " (checked)" after the
// checked item).
std::string DescribePresets(std::string_view root, const PresetLists& lists, const PresetMenuModel& menu);
