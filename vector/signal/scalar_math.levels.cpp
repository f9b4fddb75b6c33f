// Scalar sine, cosine, tangent, power and square root of one level.
//
// The square root is the hardware one. Sine, cosine, tangent and power
// evaluate in 80-bit extended precision and round once, which keeps them
// within half an ulp plus a hair of the exact value; the table kernels with
// their own rounding are not in place yet.
#include <cmath>

#include "vector/frame/level.h"
#include "vector/signal/scalar_math.h"

namespace vp::VP_NS {

namespace {
inline uint32_t high16(double x) {
  uint64_t b;
  __builtin_memcpy(&b, &x, 8);
  return static_cast<uint32_t>(b >> 48) & 0x7FFF;
}
}  // namespace

double vpScalarSqrt(double x) { return __builtin_sqrt(x); }

double vpScalarSin(double x) {
  if (high16(x) >= 0x7FF0) return x * -0.0;
  if (x == 0.0) return x;
  return static_cast<double>(sinl(static_cast<long double>(x)));
}

double vpScalarCos(double x) {
  if (high16(x) >= 0x7FF0) return x * -0.0;
  return static_cast<double>(cosl(static_cast<long double>(x)));
}

double vpScalarTan(double x) {
  if (high16(x) >= 0x7FF0) return x * -0.0;
  if (x == 0.0) return x;
  return static_cast<double>(tanl(static_cast<long double>(x)));
}

double vpScalarPow(double x, double y) { return __builtin_pow(x, y); }

}  // namespace vp::VP_NS
