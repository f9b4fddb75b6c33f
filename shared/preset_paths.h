#pragma once
// Where the presets live: below the machine-wide Application Support
// folder, in the maker's folder, the product's folder and "Presets", with the
// user presets in a folder of their own inside.
#include <string>
#include <string_view>

// The product's name as it is written in folder paths.
inline constexpr std::string_view ProductFolderName = "Vellumtide";
inline constexpr std::string_view MakerFolderName = "brackenfold";

struct PresetPaths {
  std::string root;         // .../brackenfold/Vellumtide/Presets
  std::string userPresets;  // root + "/User Presets"
  // When the Application Support folder was not found: the folder looked
  // for, when the lookup names it.
  std::string supportNotFound;
};

// "/brackenfold/Vellumtide/Presets", relative to Application Support.
std::string RelativePresetsPath();
// "/User Presets", relative to the presets root.
std::string RelativeUserPresetsPath();

// Looks up the Application Support folder (creating it when missing, but
// nothing below it) and forms both paths. When the folder cannot be found or
// its path does not fit, both paths are empty: nothing is ever formed
// relative to the file-system root, and the preset scan reports the missing
// folder (by its path, when the lookup names the folder it looked for).
PresetPaths FormPresetPaths();
