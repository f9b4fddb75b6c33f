#pragma once
// The words some slot-effect parameters show instead of a number: filter
// modes, slopes and shaper curves, indexed by the parameter's readout.
#include <cstdint>
#include <optional>
#include <string_view>

// The word for effect `effectId`'s parameter k (0..4) at `readout`; none for
// a parameter that shows a number. The readout is truncated and held to the
// list, so every value finds a word.
std::optional<std::string_view> SlotParamModeName(int32_t effectId, int32_t k, double readout);
