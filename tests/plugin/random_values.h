#pragma once
// Random parameter values as a careless host's automation sends them: the
// tests that drive every parameter through the component entry share them.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "plugin/vellumtide.h"

// A parameter's range, read once (the LFO rates change theirs while a test
// runs; the wider hertz range serves).
struct ParamRange {
  double min, max;
  bool whole;
};

inline std::vector<ParamRange> ParamRanges(Vellumtide& plug) {
  std::vector<ParamRange> r;
  for (int32_t i = 0; i < kNumParams; ++i) {
    const IParam& p = *plug.GetParam(i);
    r.push_back({p.mMin, p.mMax, p.mType != IParam::kTypeDouble});
  }
  return r;
}

// A value in a range: mostly inside it, sometimes beyond it or NaN.
inline float RandomValue(const ParamRange& p, std::mt19937& rng) {
  const int32_t kind = std::uniform_int_distribution<int32_t>(0, 19)(rng);
  if (kind == 0) return std::numeric_limits<float>::quiet_NaN();
  const double span = p.max - p.min;
  if (kind == 1) return float(p.max + span * 3.0);
  if (kind == 2) return float(p.min - span - 1.0);
  const double v = std::uniform_real_distribution<double>(p.min, p.max)(rng);
  return float(p.whole ? std::round(v) : v);
}
