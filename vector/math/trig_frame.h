#pragma once
// Frame of the sine-cosine kernels: the unary frame's checks, guard, blocks
// and tails with two results per element. Per group all sines are stored
// before all cosines, so with sinDst == cosDst every element ends up holding
// its cosine.
#include "vector/math/trig_simd.h"

namespace vp::VP_NS::vm {

// Scalar routine of a sine-cosine kernel: (x, sin slot, cos slot) -> status.
template <class Routine>
VM_COLD_PATH void fixLanes2(VmRun& run, unsigned mask, VD x, VD& s, VD& c, int64_t base,
                      const double* src, double* sinDst, double* cosDst, Routine routine,
                      const char* name) {
  run.beforeScalar();
  double xs[W], ss[W], cs[W];
  std::memcpy(xs, &x, sizeof xs);
  std::memcpy(ss, &s, sizeof ss);
  std::memcpy(cs, &c, sizeof cs);
  for (int lane = 0; lane < W; ++lane) {
    if (!(mask >> lane & 1u)) continue;
    double arg = xs[lane];
    int32_t st = routine(&arg, &ss[lane], &cs[lane]);
    if (st != 0) {
      int64_t index = base + lane;
      sinDst[index] = ss[lane];
      cosDst[index] = cs[lane];
      vpErrorHook(st, static_cast<int32_t>(index), src, src, sinDst, cosDst, name);
      ss[lane] = sinDst[index];
      cs[lane] = cosDst[index];
      run.status = st;
    }
  }
  std::memcpy(&s, ss, sizeof s);
  std::memcpy(&c, cs, sizeof c);
}

// body(x, sin&, cos&) -> special lanes.
template <int U, class Body, class Routine>
VM_FRAME_INLINE VectorStatus runSinCos(const double* src, double* sinDst, double* cosDst, int32_t n,
                              Body body, Routine routine, const char* name) {
  if (n < 1) return status::kSizeError;
  if (src == nullptr || sinDst == nullptr || cosDst == nullptr) return status::kNullPointer;
  VmRun run;
  run.enter();
  const int64_t count = n;
  int64_t i = 0;
  constexpr int64_t B = int64_t{U} * W;
  for (; i + B <= count; i += B) {
    VD x[U], s[U], c[U];
    VI sp[U];
    for (int u = 0; u < U; ++u) x[u] = loadu(src + i + int64_t{u} * W);
    VI any = VI{};
    for (int u = 0; u < U; ++u) {
      sp[u] = body(x[u], s[u], c[u]);
      any |= sp[u];
    }
    if (laneMask(any)) [[unlikely]] {
      for (int u = 0; u < U; ++u) {
        unsigned m = laneMask(sp[u]);
        if (m)
          fixLanes2(run, m, x[u], s[u], c[u], i + int64_t{u} * W, src, sinDst, cosDst, routine,
                    name);
      }
    }
    for (int u = 0; u < U; ++u) storeu(sinDst + i + int64_t{u} * W, s[u]);
    for (int u = 0; u < U; ++u) storeu(cosDst + i + int64_t{u} * W, c[u]);
  }
  for (; i < count; i += W) {
    int k = static_cast<int>(count - i < W ? count - i : W);
    VD x = loadPartial(src + i, k);
    VD s, c;
    VI sp = body(x, s, c);
    unsigned m = laneMask(sp) & ((1u << k) - 1u);
    if (m) [[unlikely]]
      fixLanes2(run, m, x, s, c, i, src, sinDst, cosDst, routine, name);
    storePartial(sinDst + i, s, k);
    storePartial(cosDst + i, c, k);
  }
  run.leave();
  return run.status;
}

// Companion of the Medium and High kernels: NaN gives x*x (status 0), an
// infinity the default NaN (status 19); finite lanes keep their result.
inline int32_t trigSpecialArg(const double* x, double* out) {
  uint64_t b = std::bit_cast<uint64_t>(*x);
  if ((b & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) return 0;
  if ((b & 0x000FFFFFFFFFFFFFull) == 0) {
    *out = *x * 0.0;
    return status::kDomain;
  }
  *out = *x * *x;
  return 0;
}

// Its sine-cosine form writes the same value to both slots.
inline int32_t trigSpecialArgSinCos(const double* x, double* s, double* c) {
  double r;
  if ((std::bit_cast<uint64_t>(*x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) return 0;
  int32_t st = trigSpecialArg(x, &r);
  *s = r;
  *c = r;
  return st;
}

}  // namespace vp::VP_NS::vm
