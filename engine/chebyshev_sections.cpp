#include "engine/chebyshev_sections.h"

#include <cmath>
#include <numbers>

bool ChebyshevSections(bool high, int32_t order, double freq, double ripple, double* sos) {
  if (order != 2 && order != 4) return false;
  if (!(freq > 0.0 && freq < 0.5) || !(ripple > 0.0 && ripple <= 29.0)) return false;
  // 1 + eps^2 = 10^(ripple / 10); expm1 keeps eps exact for a small ripple.
  const double eps2 = std::expm1(ripple * (std::numbers::ln10 / 10.0));
  if (!(eps2 > 0.0)) return false;
  const double mu = std::asinh(1.0 / std::sqrt(eps2)) / double(order);
  const double sh = std::sinh(mu), ch = std::cosh(mu);
  // An even order's response at the untouched end of the band sits at the
  // bottom of the ripple: 1 / sqrt(1 + eps^2).
  const double ripplesGain = 1.0 / std::sqrt(1.0 + eps2);
  const double w = std::tan(std::numbers::pi * freq);
  const double w2 = w * w;
  const int32_t sections = order / 2;
  for (int32_t k = 0; k < sections; ++k) {
    // Prototype pole pair -sigma +- j omega (unit cut-off); k = 0 is the
    // one nearest the imaginary axis.
    const double theta = double(2 * k + 1) * std::numbers::pi / (2.0 * double(order));
    const double sigma = sh * std::sin(theta), omega = ch * std::cos(theta);
    const double r2 = sigma * sigma + omega * omega;
    // H(s) = r2 / (s^2 + 2 sigma s + r2) with s = (1 - 1/z) / (w (1 + 1/z))
    // for the low-pass, s = w (1 + 1/z) / (1 - 1/z) for the high-pass,
    // multiplied through by w^2 (1 + 1/z)^2 or (1 - 1/z)^2.
    double b0, a0, a1, a2;
    if (high) {
      b0 = r2;
      a0 = w2 + 2.0 * sigma * w + r2;
      a1 = 2.0 * (w2 - r2);
      a2 = w2 - 2.0 * sigma * w + r2;
    } else {
      b0 = r2 * w2;
      a0 = 1.0 + 2.0 * sigma * w + b0;
      a1 = 2.0 * (b0 - 1.0);
      a2 = 1.0 - 2.0 * sigma * w + b0;
    }
    const double g = (k == sections - 1 ? ripplesGain : 1.0) / a0;
    double* t = sos + 6 * k;
    t[0] = g * b0, t[1] = (high ? -2.0 : 2.0) * g * b0, t[2] = g * b0;
    t[3] = 1.0, t[4] = a1 / a0, t[5] = a2 / a0;
  }
  return true;
}
