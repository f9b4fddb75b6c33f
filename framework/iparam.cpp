/*
 * Holds a parameter's definition, its value texts and the mapping between plain and normalised
 * values. A definition sets the range, step, shape and the number of decimals; formatting prefers
 * a text for the value and falls back to a number with those decimals.
 */
#include "framework/iparam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void CopyField(char* field, size_t capacity, const char* text) {
  if (!capacity) return;
  size_t n = text ? strnlen(text, capacity - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = 0;
}

void IParam::DefineDouble(const char* name, const char* label, const char* group, bool keepValue,
                          double defaultValue, double minimum, double maximum, double step, double shape) {
  // A type already set stays, which is how DefineBool keeps its own through this call.
  if (mType == kTypeNone) mType = kTypeDouble;
  CopyField(mName, sizeof mName, name);
  CopyField(mLabel, sizeof mLabel, label);
  CopyField(mGroup, sizeof mGroup, group);
  if (keepValue)
    ClearDisplayTexts();
  else
    SetValue(defaultValue);
  mMin = minimum;
  // With a positive step the range is never empty, so ToNormalized does not divide by zero.
  mMax = std::max(maximum, minimum + step);
  mStep = step;
  mDefault = defaultValue;

  int32_t precision = 0;
  if (step != std::floor(step)) {
    precision = 6;
    double p = step;
    // Finds the fewest decimals that show the step exactly: 0.25 becomes 2.5, then 25, giving 2.
    // Past five it stays at 6.
    for (int32_t k = 1; k <= 5; ++k) {
      p *= 10.0;
      if (p == std::floor(p)) {
        precision = k;
        break;
      }
    }
  }
  mDisplayPrecision = precision;
  if (shape != 0.0) mShape = shape;
}

void IParam::DefineBool(const char* name) {
  if (mType == kTypeNone) mType = kTypeBool;
  DefineDouble(name, "", "", false, 0.0, 0.0, 1.0, 1.0, 1.0);
  AddDisplayText(0, "off");
  AddDisplayText(1, "on");
}

void IParam::AddDisplayText(int32_t value, const char* text) {
  int32_t n = mDisplayTexts.Count();
  DisplayText* d = mDisplayTexts.Resize(int64_t(n) + 1);
  if (!d || mDisplayTexts.Count() != n + 1) return;
  d[n].value = value;
  CopyField(d[n].text, sizeof d[n].text, text);
}

const char* IParam::DisplayTextFor(double value) const {
  // Checked first because converting a double outside the int range is undefined; the cast then
  // drops the fraction, so 1.9 finds the text of 1.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0) return "";
  int32_t v = int32_t(value);
  for (int32_t i = 0; i < mDisplayTexts.Count(); ++i)
    if (mDisplayTexts[i].value == v) return mDisplayTexts[i].text;
  return "";
}

bool IParam::HasShownTexts() const {
  for (int32_t i = 0; i < mDisplayTexts.Count(); ++i)
    if (mDisplayTexts[i].text[0]) return true;
  return false;
}

void IParam::FormatValue(char* out, size_t capacity, bool useDisplayTexts, double value) const {
  if (!out || !capacity) return;
  if (useDisplayTexts) {
    // Looked up before the sign is turned, so texts are keyed by the stored value, not the
    // displayed one.
    const char* t = DisplayTextFor(value);
    if (*t) {
      CopyField(out, capacity, t);
      return;
    }
  }
  if (mNegateDisplay) value = -value;
  if (mDisplayPrecision > 0) {
    std::snprintf(out, capacity, "%.*f", mDisplayPrecision, value);
  } else {
    double t = std::trunc(value);
    // Out-of-range values print as the nearest int rather than wrapping.
    int v = std::isnan(t) ? 0 : int(std::clamp(t, -2147483648.0, 2147483647.0));
    std::snprintf(out, capacity, "%d", v);
  }
}

double IParam::ToNormalized(double value) const {
  double v = std::min(std::max(value, mMin), mMax);
  double n = (v - mMin) / (mMax - mMin);
  if (mMapFn) return mMapFn(n, false);
  // Undoes the power in FromNormalizedRaw: for range 0 to 10 and shape 2, 2.5 gives 0.25, then
  // 0.5, and 0.5 maps back to 2.5.
  return std::pow(n, 1.0 / mShape);
}

double IParam::FromNormalizedRaw(double v) const {
  // The input is not clamped, nor is the result rounded to the step.
  double r = mMapFn ? mMapFn(v, true) : std::pow(v, mShape);
  return mMin + (mMax - mMin) * r;
}
