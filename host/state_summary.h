#pragma once
// What a state block holds, read from the block's own layout (the fields
// before the parameter values): how many values a restored block carried,
// and why the plug-in may have refused one.
#include <cstdint>
#include <string>
#include <vector>

namespace vhost {

struct StateBlockSummary {
  bool hasVersion = false;
  int32_t version = 0;
  // Every field before the parameter values is there (and no text count
  // is negative).
  bool reachesValues = false;
  // The first text whose count is negative ("preset name", "bank label",
  // "menu key") and that count.
  std::string negativeText;
  int32_t negativeCount = 0;
  // Whole 64-bit values after those fields.
  int64_t values = 0;
};

// A 32-bit value as eight hexadecimal digits after "0x".
std::string Hex32(int32_t v);

StateBlockSummary SummariseStateBlock(const std::vector<uint8_t>& block);

// Why the plug-in refuses the block, when the block itself tells: too old,
// a text with a negative length, cut before its values, or (the current
// version) cut inside them. Empty otherwise.
std::string StateRefusalReason(const StateBlockSummary& summary, int64_t paramCount);

}  // namespace vhost
