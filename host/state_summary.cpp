/*
 * Walks a state block's leading fields with one cursor and explains from the result why the block
 * would be refused. The steps are chained, so the first that does not fit ends the walk and leaves
 * the value count at zero.
 */
#include "host/state_summary.h"

#include <cstdio>
#include <cstring>

#include "plugin/state/state_versions.h"

namespace vhost {

std::string Hex32(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<uint32_t>(v));
  return buf;
}

StateBlockSummary SummariseStateBlock(const std::vector<uint8_t>& block) {
  StateBlockSummary s;
  const int64_t size = int64_t(block.size());
  int64_t at = 0;
  auto skip = [&](int64_t n) {
    // Comparing with the bytes left, not adding n to the cursor first, avoids overflow.
    if (n < 0 || n > size - at) return false;
    at += n;
    return true;
  };
  auto int32 = [&](int32_t* out) {
    if (size - at < 4) return false;
    // Copied because the cursor need not be aligned for an int32_t.
    std::memcpy(out, block.data() + at, 4);
    at += 4;
    return true;
  };
  auto text = [&](const char* field) {
    int32_t n = 0;
    if (!int32(&n)) return false;
    // The negative count then makes skip fail, so the walk stops at this field.
    if (n < 0 && s.negativeText.empty()) {
      s.negativeText = field;
      s.negativeCount = n;
    }
    return skip(n);
  };
  if (!int32(&s.version)) return s;
  s.hasVersion = true;
  int32_t ignored = 0;
  // Theme, page, attenuation, name and bank, checked item, menu key,
  // readout parameter, 8 tap masks, 4 step FX masks, 8 step modulation
  // masks, dry mute.
  s.reachesValues = (s.version < kThemeFieldVersion || skip(4)) && skip(4) &&
                    (s.version < kAttenuationFieldVersion || skip(8)) && text("preset name") && text("bank label") &&
                    int32(&ignored) && text("menu key") && skip(4 * (1 + 8 + 4 + 8)) && skip(1);
  // A partial value at the end is not counted: 20 bytes left give 2.
  if (s.reachesValues) s.values = (size - at) / 8;
  return s;
}

// The order matters: the age test comes first, and a negative length is named before the general
// cut it also causes. A version newer than kStateVersion gets no reason, as its layout may differ.
std::string StateRefusalReason(const StateBlockSummary& s, int64_t paramCount) {
  if (!s.hasVersion) return "the block is too short to hold its version";
  if (s.version < kOldestStateVersion)
    return "the block's version " + Hex32(s.version) + " is older than the oldest the plug-in reads (" +
           Hex32(kOldestStateVersion) + ")";
  if (s.version <= kStateVersion && !s.negativeText.empty())
    return "the block's " + s.negativeText + " has a negative length (" + std::to_string(s.negativeCount) + ")";
  if (s.version <= kStateVersion && !s.reachesValues) return "the block ends before its parameter values";
  if (s.version == kStateVersion && s.values < paramCount)
    return "the block ends inside its parameter values (" + std::to_string(s.values) + " of " +
           std::to_string(paramCount) + "), and a block of the current version holds them all";
  return {};
}

}  // namespace vhost
