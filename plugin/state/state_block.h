#pragma once
// The state block the host keeps in its project: the editor state that no
// parameter holds, then every parameter value, in native byte order without
// padding. A text is an int32 byte count and that many bytes.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "framework/state_chunk.h"
#include "plugin/state/state_versions.h"


// Every field but the parameter values.
struct StateFields {
  int32_t version = kStateVersion;
  bool hasTheme = true;
  int32_t theme = 0;
  int32_t page = 2;
  bool hasAttenuation = true;
  double attenuation = 1.0;
  std::string presetName;
  std::string presetBank;
  int32_t checkedItem = -1;
  std::string menuKey;
  int32_t readoutParam = -1;
  std::array<int32_t, 8> tapMasks{};
  std::array<int32_t, 4> stepFxMasks{};
  // [lane][line]; the block interleaves them line by line.
  std::array<std::array<int32_t, 4>, 2> stepModMasks{};
  uint8_t dryMute = 0;
};

enum class StateStatus {
  kAccepted,
  kNewer,      // a version above kStateVersion
  kTooOld,     // below kOldestStateVersion
  kTruncated,  // ends before the values (or, at the current version, inside them)
  kBadText,    // a negative text count
};

struct ParsedState {
  StateStatus status = StateStatus::kTruncated;
  StateFields fields;
  int64_t valuesPos = 0;   // where the values start
  int32_t valueCount = 0;  // whole values present, at most the parameter count
};

// Reads and checks the block at startPos without changing anything. A block
// of the current version must hold all paramCount values; an older one may
// end inside them. Bytes after the values are ignored.
ParsedState ParseStateBlock(const StateChunk& chunk, int64_t startPos, int32_t paramCount);

// Appends the fields (at kStateVersion) and the values. False as soon as the
// chunk cannot grow; what was appended stays.
bool WriteStateBlock(const StateFields& fields, std::span<const double> values, StateChunk* chunk);
