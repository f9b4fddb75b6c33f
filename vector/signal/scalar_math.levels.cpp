// Entries of the scalar sine, cosine, tangent and power of one level: the
// table kernel of the level for ordinary arguments (plain at levels 0-2,
// fused at 3-4), NaN for infinities and NaN, the extended-precision path
// for large finite arguments.
#include "vector/frame/level.h"
#include "vector/signal/scalar_bits.h"
#include "vector/signal/scalar_math.h"

namespace vp::VP_NS {
namespace {

inline double sinKernel(double x) {
#if VP_LEVEL >= 3
  return vpScalarSinFmaKernel(x);
#else
  return vpScalarSinKernel(x);
#endif
}
inline double cosKernel(double x) {
#if VP_LEVEL >= 3
  return vpScalarCosFmaKernel(x);
#else
  return vpScalarCosKernel(x);
#endif
}
inline double tanKernel(double x) {
#if VP_LEVEL >= 3
  return vpScalarTanFmaKernel(x);
#else
  return vpScalarTanKernel(x);
#endif
}

inline bool notFinite(double x) { return sbits::expField(x) == 0x7FF; }

}  // namespace

double vpScalarSin(double x) {
  if (sbits::high16(x) <= 0x40f5) return sinKernel(x);
  if (notFinite(x)) return x * sbits::opaque(-0.0);
  double out[2];
  vpScalarSinCosLargeArg(x, out, 2);
  return out[1];
}

double vpScalarCos(double x) {
  if (sbits::high16(x) <= 0x40f5) return cosKernel(x);
  if (notFinite(x)) return x * sbits::opaque(-0.0);
  double out[2] = {x, x};
  vpScalarSinCosLargeArg(x, out, 1);
  return out[0];
}

double vpScalarTan(double x) {
  if (sbits::high16(x) <= 0x40c8) return tanKernel(x);
  if (notFinite(x)) return x * sbits::opaque(-0.0);
  double out[2];
  vpScalarTanLargeArg(x, out, 2);
  return out[0];
}

double vpScalarPow(double x, double y) {
#if VP_LEVEL >= 3
  return vpScalarPowFmaKernel(x, y);
#else
  return vpScalarPowKernel(x, y);
#endif
}

}  // namespace vp::VP_NS
