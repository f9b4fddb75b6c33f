#pragma once
// What must hold whatever bytes arrive as a state block. Shared by the
// mutation test and the fuzz target (so free of the test framework).
#include <cstddef>
#include <cstdint>
#include <string>

class Vellumtide;

// Restores `data` into `plug` and checks: a refused block leaves what
// WriteState writes unchanged; after an accepted one every value is in its
// parameter's range and not NaN, theme, page and readout are in range, and
// writing, reading and writing again gives the same bytes. Returns what
// failed, or an empty text.
std::string CheckStateRead(Vellumtide& plug, const uint8_t* data, size_t size);
