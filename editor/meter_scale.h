#pragma once
// The level meters' scale: a block's peak on 60 dB with the top 3.5 dB
// (the factor 1.5) above full scale; 0 below the scale, 1 above it.
#include <cmath>

inline double MeterLevel(double peak) {
  // 20 / ln 10.
  const double m = 8.685889638065037 * std::log(1.5 * peak) / 60.0;
  if (std::isnan(m) || m < -1.0) return 0.0;
  return m > 0.0 ? 1.0 : m + 1.0;
}
