#pragma once
// One automatable parameter: kind, real value and range, the shape that maps
// it to the normalised 0..1 scale of the host and the editor, texts.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/kit_typedbuf.h"

class IParam {
 public:
  enum Type : int32_t { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

  struct DisplayText {
    int32_t value;
    char text[32];
  };
  // (value, toReal) -> value; replaces the power shape in both directions.
  using MapFn = std::function<double(double, bool)>;

  IParam() = default;

  // Texts longer than 31 characters are cut to fit their fields.
  void DefineDouble(const char* name, const char* label, const char* group, bool keepValue, double defaultValue,
                    double minimum, double maximum, double step, double shape);
  void DefineBool(const char* name);
  void AddDisplayText(int32_t value, const char* text);
  void ClearDisplayTexts() { mDisplayTexts.Resize(0); }

  // Text of the first display text whose value equals trunc(value), or "".
  const char* DisplayTextFor(double value) const;
  int32_t DisplayTextCount() const { return mDisplayTexts.Count(); }
  // Whether any display text is shown: an empty text never is, so a
  // parameter with only empty texts reads as a number.
  bool HasShownTexts() const;
  const DisplayText& DisplayTextAt(int32_t i) const { return mDisplayTexts[i]; }

  // The display form of a value into out (at most capacity bytes with the
  // terminator; longer forms are cut).
  void FormatValue(char* out, size_t capacity, bool useDisplayTexts, double value) const;

  // v held to minimum..maximum; NaN gives the minimum.
  double Clamped(double v) const { return (std::isnan(v) || v < mMin) ? mMin : (v < mMax ? v : mMax); }

  // The value is read by the render path and the editor while host threads
  // set it, so it is one atomic word; a group of values that must agree is
  // the parameter handler's business, not the parameter's.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  void SetValue(double v) { mValue.store(v, std::memory_order_relaxed); }

  double ToNormalized(double value) const;
  // Real value from normalised v: minimum + range x shape(v); not rounded.
  double FromNormalizedRaw(double v) const;

  int32_t mType = kTypeNone;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mShape = 1.0;
  double mDefault = 0.0;
  int32_t mDisplayPrecision = 0;
  char mName[32] = {};
  char mLabel[32] = {};
  char mGroup[32] = {};
  bool mNegateDisplay = false;
  bool mCanAutomate = true;
  bool mIsMeta = false;
  KIT_TypedBuf<DisplayText> mDisplayTexts;
  MapFn mMapFn;
};

// Copies text into a fixed field, cut to fit, always terminated.
void CopyField(char* field, size_t capacity, const char* text);
