#pragma once
// What must hold whatever bytes a preset file holds. Shared by the mutation
// test and the fuzz target (so free of the test framework).
#include <cstddef>
#include <cstdint>
#include <string>

class Vellumtide;

// Writes `data` as the preset "/User Presets/Fuzz" of plug's presets root,
// loads it through the preset menu and checks: the load is over; every
// value is in its parameter's range and not NaN; a refused file changed no
// value and kept its bytes; a file of the current version kept its bytes,
// and an older one that loaded was rewritten in the current version when
// it parsed to its end, and kept its bytes otherwise.
// Returns what failed, or an empty text.
std::string CheckPresetRead(Vellumtide& plug, const uint8_t* data, size_t size);
