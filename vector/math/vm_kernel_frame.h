#pragma once
// Per-level vector layer and loop frame of the vector-math kernels. Included
// only by *.levels.cpp files: everything lives in vp::VP_NS::vm, compiled once
// per processor level with that level's vector width (2, 2, 4, 4, 8 doubles).
//
// A kernel supplies a vector body that computes every lane and marks the
// lanes its vector result cannot serve; the frame checks the arguments, runs
// the floating-point guard, walks the array in blocks with masked tails
// (lanes past the end hold 0.75), hands marked lanes in ascending order to a
// scalar routine, reports non-zero statuses through vpErrorHook and returns
// the status of the last report.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "vector/frame/level.h"
#include "vector/frame/start_estimate.h"
#include "vector/math/error_hook.h"
#include "vector/math/vm_fp_guard.h"
#include "vector/math/vm_records.h"

namespace vp::VP_NS::vm {

inline constexpr int W = kLevel <= 1 ? 2 : (kLevel <= 3 ? 4 : 8);
inline constexpr bool kFused = kLevel >= 3;

typedef double VD __attribute__((vector_size(W * 8)));
typedef int64_t VI __attribute__((vector_size(W * 8)));
typedef uint64_t VU __attribute__((vector_size(W * 8)));
typedef float VF __attribute__((vector_size(W * 4)));
typedef int32_t VI32 __attribute__((vector_size(W * 4)));

inline constexpr double kFiller = 0.75;

inline VD splat(double v) {
  VD r;
  for (int i = 0; i < W; ++i) r[i] = v;
  return r;
}
inline VU splatU(uint64_t v) {
  VU r;
  for (int i = 0; i < W; ++i) r[i] = v;
  return r;
}
inline VU bits(VD v) { return __builtin_bit_cast(VU, v); }
// A double from its bit pattern (constants are written this way).
inline constexpr double dbl(uint64_t b) { return __builtin_bit_cast(double, b); }
inline uint64_t asBits(double d) { return __builtin_bit_cast(uint64_t, d); }
inline constexpr uint64_t kDefaultNaNBits = 0xFFF8000000000000u;

// a*b + c: one rounding where Fused, two otherwise.
template <bool Fused>
inline double mulAddS(double a, double b, double c) {
  if constexpr (Fused) return __builtin_fma(a, b, c);
  else return a * b + c;
}
inline VD fromBits(VU v) { return __builtin_bit_cast(VD, v); }
inline VD fromBits(VI v) { return __builtin_bit_cast(VD, v); }

inline VD loadu(const double* p) {
  VD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storeu(double* p, VD v) { std::memcpy(p, &v, sizeof v); }
// Bit select: m ? a : b per lane (m all ones or zero).
inline VD select(VI m, VD a, VD b) {
  return fromBits((bits(a) & (VU)m) | (bits(b) & ~(VU)m));
}

// Vector register views of the lane vectors, by level.
#if VP_LEVEL <= 1
using MD = __m128d;
#elif VP_LEVEL <= 3
using MD = __m256d;
#else
using MD = __m512d;
#endif
inline MD asM(VD v) { return __builtin_bit_cast(MD, v); }
inline VD asV(MD v) { return __builtin_bit_cast(VD, v); }

// Range tests of the kernels' vector paths: the lanes whose upper 32-bit
// word, read as an unsigned number, lies outside [Lo, Hi] (all ones there).
// Written plainly as a 64-bit unsigned compare, the test has no instruction
// below Avx512, and the compiler moves every lane through a general register
// and back. As the bound makes both ends positive finite doubles, whose
// patterns are ordered as their values, two compares of the doubles answer
// it instead: negative values fall below Lo, and a NaN compares unordered.
// The SSE levels' compares raise the invalid flag on a NaN, which the
// kernel's exit clears; Avx's are quiet.
namespace range {
#if VP_LEVEL <= 3
// Lanes above the largest double with upper word Hi, and NaN.
template <uint32_t Hi>
inline VI aboveOrdered(VD x) {
  static_assert(Hi < 0x7FF00000u);
  const double top = dbl(uint64_t{Hi} << 32 | 0xFFFFFFFFu);
#if VP_LEVEL <= 1
  return __builtin_bit_cast(VI, _mm_cmpnle_pd(asM(x), _mm_set1_pd(top)));
#else
  return __builtin_bit_cast(VI, _mm256_cmp_pd(asM(x), _mm256_set1_pd(top), _CMP_NLE_UQ));
#endif
}
#endif
template <uint32_t Lo, uint32_t Hi>
inline VI outsideOrdered(VD x) {
  static_assert(Lo <= Hi && Hi < 0x7FF00000u);
#if VP_LEVEL <= 1
  const __m128d v = asM(x);
  const __m128d below = _mm_cmpnle_pd(_mm_set1_pd(dbl(uint64_t{Lo} << 32)), v);  // not lo <= x
  const __m128d above = _mm_cmpnle_pd(v, _mm_set1_pd(dbl(uint64_t{Hi} << 32 | 0xFFFFFFFFu)));
  return __builtin_bit_cast(VI, _mm_or_pd(below, above));
#elif VP_LEVEL <= 3
  const __m256d v = asM(x);
  const __m256d below = _mm256_cmp_pd(v, _mm256_set1_pd(dbl(uint64_t{Lo} << 32)), _CMP_NGE_UQ);
  const __m256d above = _mm256_cmp_pd(v, _mm256_set1_pd(dbl(uint64_t{Hi} << 32 | 0xFFFFFFFFu)), _CMP_NLE_UQ);
  return __builtin_bit_cast(VI, _mm256_or_pd(below, above));
#else
  const VU h = bits(x) >> 32;
  return (VI)((h - Lo) > (Hi - Lo));
#endif
}
}  // namespace range

// Lanes whose upper word lies outside [Lo, Hi]; Lo at least 1, so that -0
// (and every negative value) falls outside.
template <uint32_t Lo, uint32_t Hi>
inline VI highWordOutside(VD x) {
  static_assert(Lo >= 1);
  return range::outsideOrdered<Lo, Hi>(x);
}
// Lanes whose upper word with the sign cleared lies outside [Lo, Hi].
template <uint32_t Lo, uint32_t Hi>
inline VI magnitudeWordOutside(VD x) {
  const VD magnitude = fromBits(bits(x) & 0x7FFFFFFFFFFFFFFFu);
#if VP_LEVEL <= 3
  // A magnitude is never below zero, and the compare above the bound
  // already takes NaN: one compare answers.
  if constexpr (Lo == 0) return range::aboveOrdered<Hi>(magnitude);
#endif
  return range::outsideOrdered<Lo, Hi>(magnitude);
}

// k valid lanes (1..W); the others get the filler. Reads nothing past p[k-1].
// The vector levels mask the load and the store instead of moving lanes one
// by one.
#if VP_LEVEL >= 2 && VP_LEVEL <= 3
// Row k: the first k of four 64-bit lanes all ones.
alignas(32) inline constexpr int64_t kLeadingLaneMasks[5][4] = {
    {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
inline __m256i leadingLanes(int k) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeadingLaneMasks[k]));
}
#endif
inline VD loadPartial(const double* p, int k, double filler = kFiller) {
  if (k == W) return loadu(p);
#if VP_LEVEL == 4
  return asV(_mm512_mask_loadu_pd(_mm512_set1_pd(filler), static_cast<__mmask8>((1u << k) - 1u), p));
#elif VP_LEVEL >= 2
  __m256i m = leadingLanes(k);
  return asV(_mm256_blendv_pd(_mm256_set1_pd(filler), _mm256_maskload_pd(p, m),
                              _mm256_castsi256_pd(m)));
#else
  VD v = splat(filler);
  for (int i = 0; i < k; ++i) v[i] = p[i];
  return v;
#endif
}
inline void storePartial(double* p, VD v, int k) {
  if (k == W) return storeu(p, v);
#if VP_LEVEL == 4
  _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << k) - 1u), asM(v));
#elif VP_LEVEL >= 2
  _mm256_maskstore_pd(p, leadingLanes(k), asM(v));
#else
  for (int i = 0; i < k; ++i) p[i] = v[i];
#endif
}

inline unsigned laneMask(VI m) {
#if VP_LEVEL <= 1
  return static_cast<unsigned>(_mm_movemask_pd(__builtin_bit_cast(__m128d, m)));
#elif VP_LEVEL <= 3
  return static_cast<unsigned>(_mm256_movemask_pd(__builtin_bit_cast(__m256d, m)));
#else
  return static_cast<unsigned>(_mm512_movepi64_mask(__builtin_bit_cast(__m512i, m)));
#endif
}

// How a kernel body marks the lanes its vector result cannot serve: by the
// type of its second parameter. A lane vector (VI) marks by the sign bits.
// At Avx512 the marks can stay in the mask registers: a lane mask of the
// marked lanes (__mmask8, from a class test), a lane mask of the lanes the
// vector result serves (OrdinaryLanes, from compares), or the NaN lanes of
// a value the body computes on the way (NanLanes). The block's test of the
// last two takes no mask instruction per vector: compares that take the
// previous result as their mask chain through the block (two NaN probes to
// one compare), and a block is clear when the chain ends all ones.
#if VP_LEVEL == 4
struct OrdinaryLanes {
  __mmask8 mask;
};
struct NanLanes {
  VD probe;
};
#endif
template <class S>
struct Marks;
template <>
struct Marks<VI> {
  static unsigned lanes(VI s) { return laneMask(s); }
  template <int U>
  static bool any(const VI (&s)[U]) {
    VI all = s[0];
    for (int u = 1; u < U; ++u) all |= s[u];
    return laneMask(all) != 0;
  }
};
#if VP_LEVEL == 4
template <>
struct Marks<__mmask8> {
  static unsigned lanes(__mmask8 s) { return s; }
  template <int U>
  static bool any(const __mmask8 (&s)[U]) {
    if constexpr (U == 1) return s[0] != 0;
    // The test ors the last two masks itself.
    __mmask8 all = s[0];
    for (int u = 1; u + 1 < U; ++u) all = _kor_mask8(all, s[u]);
    return !_kortestz_mask8_u8(all, s[U - 1]);
  }
};
template <>
struct Marks<OrdinaryLanes> {
  static unsigned lanes(OrdinaryLanes s) { return static_cast<uint8_t>(~s.mask); }
  template <int U>
  static bool any(const OrdinaryLanes (&s)[U]) {
    __mmask8 all = s[0].mask;
    for (int u = 1; u < U; ++u) all = _kand_mask8(all, s[u].mask);
    return all != 0xFF;
  }
};
template <>
struct Marks<NanLanes> {
  // Quiet compares: a NaN raises no flag.
  static unsigned lanes(NanLanes s) {
    return _mm512_cmp_round_pd_mask(asM(s.probe), asM(s.probe), _CMP_UNORD_Q, _MM_FROUND_NO_EXC);
  }
  template <int U>
  static bool any(const NanLanes (&s)[U]) {
    __mmask8 all = 0xFF;
    for (int u = 0; u < U; u += 2) {
      const VD other = s[u + 1 < U ? u + 1 : u].probe;
      all = _mm512_mask_cmp_round_pd_mask(all, asM(s[u].probe), asM(other), _CMP_ORD_Q, _MM_FROUND_NO_EXC);
    }
    return all != 0xFF;
  }
};
#endif
// The marks' type of a body VD (VD, S&): a function or a lambda.
template <class Body>
struct MarksOf : MarksOf<decltype(&Body::operator())> {};
template <class S>
struct MarksOf<VD (*)(VD, S&)> {
  using type = S;
};
template <class C, class S>
struct MarksOf<VD (C::*)(VD, S&) const> {
  using type = S;
};

#if VP_LEVEL == 3
// One fused multiply-add a*b + c (levels 3 and 4 only).
inline VD fma(VD a, VD b, VD c) { return asV(_mm256_fmadd_pd(asM(a), asM(b), asM(c))); }
#elif VP_LEVEL == 4
inline VD fma(VD a, VD b, VD c) { return asV(_mm512_fmadd_pd(asM(a), asM(b), asM(c))); }
#else
// Named only in discarded branches of levels without the instruction.
VD fma(VD a, VD b, VD c);
#endif

// Accuracy mode of a kernel body.
enum class Mode { Medium, High, Fast };

#if VP_LEVEL == 4
// a*b + c with a and c broadcast.
inline VD fmaS(double a, VD b, double c) { return fma(splat(a), b, splat(c)); }
// t[i] per lane for lane indices i in [0, 8) and [0, 16); t aligned to 64.
inline VD pick8(const double* t, __m512i i) {
  return asV(_mm512_permutexvar_pd(i, _mm512_load_pd(t)));
}
inline VD pick16(const double* t, __m512i k) {
  return asV(_mm512_permutex2var_pd(_mm512_load_pd(t), k, _mm512_load_pd(t + 8)));
}
#endif

// Round toward zero and to the nearest integer (ties to even) by the round
// instruction (levels 1 to 4). Quiet: the Avx512 form that never raises the
// precision flag.
#if VP_LEVEL == 1
template <bool Quiet = false>
inline VD truncRound(VD v) { return asV(_mm_round_pd(asM(v), _MM_FROUND_TO_ZERO)); }
inline VD roundNearest(VD v) { return asV(_mm_round_pd(asM(v), _MM_FROUND_TO_NEAREST_INT)); }
#elif VP_LEVEL <= 3 && VP_LEVEL >= 2
template <bool Quiet = false>
inline VD truncRound(VD v) { return asV(_mm256_round_pd(asM(v), _MM_FROUND_TO_ZERO)); }
inline VD roundNearest(VD v) { return asV(_mm256_round_pd(asM(v), _MM_FROUND_TO_NEAREST_INT)); }
#elif VP_LEVEL == 4
template <bool Quiet = false>
inline VD truncRound(VD v) {
  return asV(_mm512_roundscale_pd(asM(v), _MM_FROUND_TO_ZERO | (Quiet ? _MM_FROUND_NO_EXC : 0)));
}
inline VD roundNearest(VD v) {
  return asV(_mm512_roundscale_pd(asM(v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}
#else
template <bool Quiet = false>
VD truncRound(VD v);
VD roundNearest(VD v);
#endif

// `op` (a single-precision estimate of vector/frame/start_estimate.h, passed as
// a lambda: `[](auto v) { return start::estimate::recip(v); }`) of each lane of
// m narrowed to single precision (rounded to nearest), widened back to double.
// Register to register at every level: with two lanes (levels 0 and 1) the
// floats fill half a register, and filling the other half through memory made
// every vector wait for a failed store forward, which kept the loop's
// iterations from overlapping (the estimate kernels ran four to six times
// slower there).
template <class Op>
inline VD floatEstimate(VD m, Op op) {
#if VP_LEVEL <= 1
  return __builtin_bit_cast(VD, _mm_cvtps_pd(op(_mm_cvtpd_ps(__builtin_bit_cast(__m128d, m)))));
#elif VP_LEVEL <= 3
  return __builtin_bit_cast(VD, _mm256_cvtps_pd(op(_mm256_cvtpd_ps(__builtin_bit_cast(__m256d, m)))));
#else
  return __builtin_bit_cast(VD, _mm512_cvtps_pd(op(_mm512_cvtpd_ps(__builtin_bit_cast(__m512d, m)))));
#endif
}

// The integer nearest to 1/mf, for m in [2^-10, 2^-9) taken to single
// precision (mf): 512 to 1024, the same on every processor. The estimate of
// 1/mf (`est` on the floats; the processor's, within 1.5 * 2^-12, so off by
// at most 0.375) rounded down (by the round instruction; at level 0, less
// one half and rounded to nearest by the shifter) gives f with 1/mf in
// (f - 1/2, f + 3/2); the product (f + 1/2) mf is exact in double precision
// (11 and 24 bits), and its side of 1 says whether 1/mf is nearer f or
// f + 1. 1/mf is never f + 1/2 (mf would be 2 over an odd number above one).
// mf is taken register to register, as the estimate is (a plain conversion
// of the float vector back to doubles went through memory in halves).
template <class Estimate>
inline VD nearestIntegerRecipWith(VD m, Estimate est) {
#if VP_LEVEL == 3
  // Settled in single precision: c and mf have 11 and 24 bits, the fused
  // c mf - 1 is rounded once, so its sign is exact in floats as well, and
  // the integer result widens exactly; one conversion fewer than settling
  // the widened estimate against the widened mf.
  const __m128 mf = _mm256_cvtpd_ps(asM(m));
  const __m128 c = _mm_add_ps(_mm_round_ps(est(mf), _MM_FROUND_TO_ZERO), _mm_set1_ps(0.5f));
  const __m128 s = _mm_fmadd_ps(c, mf, _mm_set1_ps(-1.0f));
  return asV(_mm256_cvtps_pd(_mm_add_ps(c, _mm_blendv_ps(_mm_set1_ps(-0.5f), _mm_set1_ps(0.5f), s))));
#else
  const VD mf = floatEstimate(m, [](auto v) { return v; });
  VD f;
#if VP_LEVEL == 0
  f = ((floatEstimate(m, est) - splat(0.5)) + splat(6755399441055744.0)) - splat(6755399441055744.0);
#else
  f = truncRound(floatEstimate(m, est));
#endif
  const VI beyond = (VI)((f + splat(0.5)) * mf < splat(1.0));
  return f + fromBits((VU)beyond & bits(splat(1.0)));
#endif
}
inline VD nearestIntegerRecip(VD m) {
  return nearestIntegerRecipWith(m, [](auto v) { return start::estimate::recip(v); });
}

// --- The loop frame ----------------------------------------------------------

inline constexpr char kNoName[4] = {0, 0, 0, 0};

struct VmRun {
  VmFpGuard guard;
  VectorStatus status = 0;
  bool scalarRan = false;  // a special lane went through scalar code
  uint16_t x87Status = 0;  // x87 status word read at entry

  void enter() {
    if constexpr (kLevel == 4) vmFpGuardEnterSse(guard);
    else vmFpGuardEnter(guard);
    x87Status = vmReadX87Status();
  }
  // Avx512 defers the x87 half of the guard to the first special lane.
  void beforeScalar() {
    if (!scalarRan) {
      scalarRan = true;
      if constexpr (kLevel == 4)
        if (vmDeferredX87Guard(&guard.savedX87, &guard.newX87)) guard.changed |= 1;
    }
  }
  void leave() {
    if (scalarRan) vmFpGuardExit(guard);
    else vmFpGuardExitUntouched(guard, x87Status);
  }
};

// The frames are forced inline into each kernel so that the body becomes a
// direct call the compiler can inline, and the guard runs without a call.
#define VM_FRAME_INLINE inline __attribute__((always_inline))
// A kernel body, inlined into its frame so that a pass stays in registers.
#define VM_BODY inline __attribute__((always_inline))
// The special-lane path stays out of line and out of the hot loop's way.
#define VM_COLD_PATH __attribute__((noinline, cold))

// Replaces the marked lanes of y (bits of `mask`, lane 0 = element `base`)
// by the scalar routine's results and reports non-zero statuses. A routine
// that leaves its result slot alone keeps the vector lane.
template <class Routine>
VM_COLD_PATH VD fixLanes(VmRun& run, unsigned mask, VD x, VD y, int64_t base, const double* src,
                   double* dst, Routine routine, const char* name) {
  run.beforeScalar();
  double xs[W], ys[W];
  std::memcpy(xs, &x, sizeof xs);
  std::memcpy(ys, &y, sizeof ys);
  for (int lane = 0; lane < W; ++lane) {
    if (!(mask >> lane & 1u)) continue;
    double arg = xs[lane];
    double r = ys[lane];
    int32_t st = routine(&arg, &r);
    if (st != 0) {
      int64_t index = base + lane;
      dst[index] = r;
      vpErrorHook(st, static_cast<int32_t>(index), src, src, dst, dst, name);
      r = dst[index];
      run.status = st;
    }
    ys[lane] = r;
  }
  std::memcpy(&y, ys, sizeof y);
  return y;
}

// Runs body(x, special) -> y over src[0, n) into dst. `U` vectors per main
// turn; all loads of a turn precede its stores, so dst may equal src.
// `filler` goes into the lanes past the end of the tail chunk.
template <int U, class Body, class Routine>
VM_FRAME_INLINE VectorStatus runUnary(const double* src, double* dst, int32_t n, Body body,
                             Routine routine, const char* name = kNoName,
                             double filler = kFiller) {
  if (n < 1) return status::kSizeError;
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  VmRun run;
  run.enter();
  const int64_t count = n;
  int64_t i = 0;
  constexpr int64_t B = int64_t{U} * W;
  using S = typename MarksOf<Body>::type;
  for (; i + B <= count; i += B) {
    VD x[U], y[U];
    S sp[U];
    for (int u = 0; u < U; ++u) x[u] = loadu(src + i + int64_t{u} * W);
    for (int u = 0; u < U; ++u) y[u] = body(x[u], sp[u]);
    if (Marks<S>::any(sp)) [[unlikely]] {
      for (int u = 0; u < U; ++u) {
        unsigned m = Marks<S>::lanes(sp[u]);
        if (m) y[u] = fixLanes(run, m, x[u], y[u], i + int64_t{u} * W, src, dst, routine, name);
      }
    }
    for (int u = 0; u < U; ++u) storeu(dst + i + int64_t{u} * W, y[u]);
  }
  for (; i < count; i += W) {
    int k = static_cast<int>(count - i < W ? count - i : W);
    VD x = loadPartial(src + i, k, filler);
    S sp;
    VD y = body(x, sp);
    unsigned m = Marks<S>::lanes(sp) & ((1u << k) - 1u);
    if (m) [[unlikely]]
      y = fixLanes(run, m, x, y, i, src, dst, routine, name);
    storePartial(dst + i, y, k);
  }
  run.leave();
  return run.status;
}

}  // namespace vp::VP_NS::vm
