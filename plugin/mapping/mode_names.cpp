/*
 * Picks the word shown for a slot-effect parameter. ModeList chooses a fixed list by effect id and
 * parameter; SlotParamModeName indexes it with the readout, or returns nothing when there is no
 * list, so the caller keeps its number format.
 */
#include "plugin/mapping/mode_names.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 8> kShaperCurves{"SATURATE", "TUBE", "RECT", "SIN1", "SIN2", "SIN3", "ASYM1",
                                                        "ASYM2"};
constexpr std::array<std::string_view, 4> kSlopes{"12dB", "24dB", "36dB", "48dB"};
constexpr std::array<std::string_view, 5> kShaperFilterModes{"OFF", "LP", "HP", "BP", "NOTCH"};
constexpr std::array<std::string_view, 4> kSvfModes{"LP", "HP", "BP1", "BP2"};
constexpr std::array<std::string_view, 2> kSteepModes{"LP", "HP"};
constexpr std::array<std::string_view, 4> kMultiModes{"LP", "HP", "BP", "AP"};
constexpr std::array<std::string_view, 6> kDriveSlopes{"24db-S", "48db-S", "72db-S", "24db-P", "48db-P", "72db-P"};
constexpr std::array<std::string_view, 5> kVariableSlopes{"12db", "24db", "36db", "48db", "48db"};

// The spans view static arrays, so the words handed out stay valid for the whole run. Effects 32
// and 57 have lists at both k 1 and k 3.
std::optional<Names> ModeList(int32_t id, int32_t k) {
  if (id == 6 && k == 0) return Names(kShaperCurves);
  if ((id == 32 || id == 57) && k == 1) return Names(kSlopes);
  if ((id == 15 || id == 17 || id == 19 || id == 21 || id == 24) && k == 2) return Names(kShaperFilterModes);
  if (k != 3) return std::nullopt;
  switch (id) {
    case 29: return Names(kSvfModes);
    case 30: return Names(kSteepModes);
    case 31:
    case 32: return Names(kMultiModes);
    case 56: return Names(kDriveSlopes);
    case 57: return Names(kVariableSlopes);
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string_view> SlotParamModeName(int32_t effectId, int32_t k, double readout) {
  const std::optional<Names> names = ModeList(effectId, k);
  if (!names) return std::nullopt;
  // NaN becomes 0 first: clamp would let it through, and converting it to size_t is undefined.
  // With four names, 2.7 gives index 2, 9.0 gives 3 and -1.0 gives 0.
  const double r = std::isnan(readout) ? 0.0 : std::clamp(std::trunc(readout), 0.0, double(names->size() - 1));
  return (*names)[size_t(r)];
}
