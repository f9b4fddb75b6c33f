// Truncation toward zero and the integer/fraction split.
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_kernels.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

constexpr uint64_t kSign = 0x8000000000000000u;

// Baseline has no round instruction: (2^52 + |x|) - 2^52 rounds to nearest
// (the guard forces that mode), a step down fixes rounding up, and the sign
// of x goes back on. NaN passes as a quiet NaN; |x| > 2^52 is returned as is.
template <bool Quiet = false>
VD truncate(VD x) {
  if constexpr (kLevel == 0) {
    const VD two52 = splat(4503599627370496.0);
    VD a = fromBits(bits(x) & ~kSign);
    VI big = (VI)(two52 < a);
    VD r = (two52 + a) - two52;
    VI up = (VI)(a < r);
    r = r - fromBits(bits(splat(1.0)) & (VU)up);
    r = fromBits(bits(r) | (bits(x) & kSign));
    return select(big, x, r);
  } else {
    return truncRound<Quiet>(x);
  }
}

VM_BODY VD truncBody(VD x, VI& special) {
  special = VI{};
  return truncate(x);
}

int32_t noRoutine(const double*, double* r) {
  *r = 0.0;
  return 0;
}

constexpr double kSignedZero[2] = {0.0, -0.0};

// Infinities and NaNs, which the vector path would give a NaN fraction.
void splitSpecial(double x, double* ip, double* fp) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  if ((b & 0x000FFFFFFFFFFFFFu) == 0) {  // infinity
    *ip = x;
    *fp = kSignedZero[b >> 63];
  } else {
    *ip = x + x;
    *fp = x + x;
  }
}

}  // namespace

VectorStatus vmTruncKernel(const double* src, double* dst, int32_t n) {
  // At AVX-512 the lanes past the end are zero, not the 0.75 placeholder, so
  // an integral tail leaves the precision flag alone.
  constexpr double filler = kLevel == 4 ? 0.0 : kFiller;
  return runUnary<4>(src, dst, n, truncBody, noRoutine, kNoName, filler);
}

VectorStatus vmSplitIntFracKernel(const double* src, double* intDst, double* fracDst,
                                  int32_t n) {
  if (n < 1) return status::kSizeError;
  if (src == nullptr || intDst == nullptr || fracDst == nullptr) return status::kNullPointer;
  VmRun run;
  run.enter();
  const int64_t count = n;
  for (int64_t i = 0; i < count; i += W) {
    int k = static_cast<int>(count - i < W ? count - i : W);
    VD x = loadPartial(src + i, k);
    VD ip = truncate<true>(x);
    VD fp = fromBits(bits(x - ip) | (bits(x) & kSign));
    VU exp = bits(x) & 0x7FF0000000000000u;
    unsigned m = laneMask((VI)(exp == 0x7FF0000000000000u)) & ((1u << k) - 1u);
    if (m) [[unlikely]] {
      run.beforeScalar();
      double xs[W], is[W], fs[W];
      std::memcpy(xs, &x, sizeof xs);
      std::memcpy(is, &ip, sizeof is);
      std::memcpy(fs, &fp, sizeof fs);
      for (int lane = 0; lane < W; ++lane)
        if (m >> lane & 1u) splitSpecial(xs[lane], &is[lane], &fs[lane]);
      std::memcpy(&ip, is, sizeof ip);
      std::memcpy(&fp, fs, sizeof fp);
    }
    // Integer parts first: if both outputs are one array it ends with fractions.
    storePartial(intDst + i, ip, k);
    storePartial(fracDst + i, fp, k);
  }
  run.leave();
  return status::kOk;
}

}  // namespace vp::VP_NS
