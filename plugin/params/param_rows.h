#pragma once
// The parameter table as data: one row per family of parameters that share
// every number and differ only in the member number in their names.
#include <cstdint>
#include <span>
#include <string_view>

#include "shared/name_tables.h"

enum class ParamKind : int32_t {
  kContinuous,
  kInteger,     // whole numbers, indexed for the host; its texts, if any, are its own
  kEnumerated,  // one value per text of its name table
  kLfoWaves,    // enumerated over the plug-in's list of LFO waves
  kBoolean,     // "off" / "on"
};

struct ParamRow {
  int32_t first;
  int32_t count;
  // printf form of the name: one %d is the member number; two %d are the
  // line (or gate) and the step of a table of 16 steps per line.
  const char* name;
  ParamKind kind;
  double minimum;
  double maximum;
  double defaultValue;
  double step;
  const char* unit;
  double shape;
  NameTable texts;
  bool meta;
  // The number of the first member (the others count up from it), or,
  // when `numbers` is set, the numbers of all members in order.
  int32_t firstNumber;
  const int32_t* numbers;
};

// Switch texts of the integer switches.
inline constexpr std::array<std::string_view, 2> SwitchTexts{"OFF", "ON"};
inline constexpr std::array<std::string_view, 4> LimiterModeTexts{"OFF", "SLOW I", "SLOW II", "FAST"};

// Every family, in index order; together they cover 0..1094 once.
std::span<const ParamRow> ParamRows();
