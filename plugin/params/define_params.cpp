/*
 * Turns the rows of the parameter table into definitions on the plug-in's parameter objects and
 * hands back their preset keys. Each row member gets a name, then the definition its kind calls
 * for; the keys are formed afterwards from the finished names. They are copies, so a later
 * renaming, as RedefineLfoRate does, leaves them unchanged.
 */
#include "plugin/params/define_params.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "plugin/params/param_index.h"
#include "plugin/params/param_rows.h"

namespace {

// The name of member m of a row.
std::string MemberName(const ParamRow& row, int32_t m) {
  char name[32];
  // Two placeholders mark a table of 16 steps per line: member 17 of "Gate%d Step%d" becomes
  // "Gate2 Step2". A name without a placeholder is printed as it stands, since snprintf ignores a
  // surplus argument.
  const char* first = std::strstr(row.name, "%d");
  const bool stepTable = first && std::strstr(first + 2, "%d");
  if (stepTable)
    std::snprintf(name, sizeof name, row.name, m / 16 + 1, m % 16 + 1);
  else
    std::snprintf(name, sizeof name, row.name, row.numbers ? row.numbers[m] : row.firstNumber + m);
  return name;
}

void AddTexts(IParam& p, NameTable texts) {
  for (size_t i = 0; i < texts.size(); ++i) p.AddDisplayText(int32_t(i), std::string(texts[i]).c_str());
}

void Define(IParam& p, const ParamRow& row, const char* name, NameTable lfoWaveNames) {
  switch (row.kind) {
    case ParamKind::kContinuous:
      p.DefineDouble(name, row.unit, "", false, row.defaultValue, row.minimum, row.maximum, row.step, row.shape);
      break;
    case ParamKind::kInteger:
      if (p.mType == IParam::kTypeNone) p.mType = IParam::kTypeInt;
      p.DefineDouble(name, row.unit, "", false, row.defaultValue, row.minimum, row.maximum, 1.0, 1.0);
      AddTexts(p, row.texts);
      break;
    case ParamKind::kEnumerated:
    case ParamKind::kLfoWaves: {
      // The wave row carries no texts of its own, so the caller's list sets its range: n names
      // give 0 to n - 1, and the list needs at least one.
      NameTable texts = row.kind == ParamKind::kLfoWaves ? lfoWaveNames : row.texts;
      if (p.mType == IParam::kTypeNone) p.mType = IParam::kTypeEnum;
      p.DefineDouble(name, "", "", false, row.defaultValue, 0.0, double(texts.size()) - 1.0, 1.0, 1.0);
      AddTexts(p, texts);
      break;
    }
    case ParamKind::kBoolean:
      p.DefineBool(name);
      break;
  }
  p.mIsMeta = row.meta;
}

}  // namespace

std::string ParamKey(const char* name) {
  std::string key;
  // isspace is undefined for negative char values, hence the cast.
  for (const char* c = name; *c; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c))) key += *c;
  return key;
}

std::vector<std::string> DefineAllParams(IEffectBase& plug, NameTable lfoWaveNames) {
  for (const ParamRow& row : ParamRows()) {
    for (int32_t m = 0; m < row.count; ++m) {
      IParam* p = plug.GetParam(row.first + m);
      if (!p) continue;
      Define(*p, row, MemberName(row, m).c_str(), lfoWaveNames);
    }
  }
  // One key per parameter, so that a key's index is its parameter's.
  std::vector<std::string> keys;
  keys.reserve(pidx::kCount);
  for (int32_t i = 0; i < plug.NParams(); ++i) keys.push_back(ParamKey(plug.GetParam(i)->mName));
  return keys;
}
