// Single-precision per-sample steps (levels 0 and 1): every path against a
// plain float model of its stated operations, bytes that are never read, the
// guard value never written, the 16-bit conversions and in-place calls.
#include <cmath>
#include <type_traits>
#include <vector>

#include "iir_other_util.h"

using namespace othertest;
namespace build = vp::iirbuild;

namespace {

// Poison for floats that a kernel must not read: arithmetic on it would turn the compared output
// or delay line into NaN.
const float kNaNf = std::numeric_limits<float>::quiet_NaN();

// ---- float models ------------------------------------------------------------

float modelRealDirect(float x, const IirStateF32& st, std::vector<float>& d) {
  // taps holds b0..bN followed by a1..aN. There is no a0 and no division by it, so the stored
  // values count as already normalised; a + k is therefore the address of ak for k from 1.
  const int N = st.delayLength;
  const float* b = st.taps;
  const float* a = st.taps + N;
  if (N == 0) return x * b[0];
  const float y = b[0] * x + d[0];
  // Transposed direct form II. Going up in k reads d[k + 1] before it is overwritten, and the last
  // pass reads d[N], which has to stay 0. The brackets fix the order of the float operations, and
  // regrouping them could change the last bit.
  for (int k = 0; k < N; ++k) d[k] = (b[k + 1] * x - a[k + 1] * y) + d[k + 1];
  return y;
}

float modelRealCascade(float x, const IirStateF32& st, std::vector<float>& d) {
  for (int s = 0; s < st.sectionCount; ++s) {
    // A section record spans 8 floats, with b0, b1, b2 at 0 to 2 and the feedback at 4 and 5. The
    // feedback is added here, so it is stored with its sign already reversed, unlike in the direct
    // form.
    const float* t = st.expandedTaps + 8 * s;
    const float y = t[0] * x + d[2 * s];
    const float d1 = d[2 * s + 1];
    d[2 * s] = (t[1] * x + d1) + t[4] * y;
    d[2 * s + 1] = t[2] * x + t[5] * y;
    x = y;
  }
  return x;
}

struct CF { float r, i; };

CF modelComplexDirect(CF x, const IirStateF32& st, std::vector<float>& d) {
  const int N = st.delayLength;
  const float* t = st.taps;
  // Subtracting from 0.0f turns an input of +0 into +0, where a unary minus would give -0. The
  // results are compared bit for bit, so the difference matters.
  const float nx = 0.0f - x.i;
  if (N == 0) return {t[0] * x.r + nx * t[1], t[0] * x.i + t[1] * x.r};
  if (N <= 3) {
    const CF y{(t[0] * x.r + t[1] * nx) + d[0], (t[0] * x.i + t[1] * x.r) + d[1]};
    const float ny = 0.0f - y.i;
    for (int k = 0; k < N; ++k) {
      const float* p = t + 2 * (k + 1);
      const float* q = t + 2 * (N + k + 1);
      d[2 * k] = ((p[0] * x.r + p[1] * nx) - (q[0] * y.r + q[1] * ny)) + d[2 * k + 2];
      d[2 * k + 1] = ((p[0] * x.i + p[1] * x.r) - (q[0] * y.i + q[1] * y.r)) + d[2 * k + 3];
    }
    return y;
  }
  // From order 4 on, the model reads the expanded taps. The first four floats are b0 arranged as
  // re, re, -im, im, so that y needs additions alone.
  const float* h = st.expandedTaps;
  const CF y{(d[0] + h[0] * x.r) + h[2] * x.i, (d[1] + h[1] * x.i) + h[3] * x.r};
  const float X[4] = {x.r, x.i, x.r, x.i}, Xs[4] = {x.i, x.r, x.i, x.r};
  for (int k = 0; k < N; k += 2) {
    const float* B = h + 4 + 8 * k;
    // One block of 16 floats serves two delay entries, each a complex value. Order 5 takes two
    // full blocks and then one with two lanes, which adds no older delay value; at even orders the
    // last block does read the guard entry.
    const int lanes = k + 1 < N ? 4 : 2;
    float out[4];
    for (int l = 0; l < lanes; ++l) {
      const float v = (B[l] * X[l] + B[4 + l] * Xs[l]) + (B[8 + l] * y.r + B[12 + l] * y.i);
      out[l] = lanes == 4 ? v + d[2 * k + 2 + l] : v;
    }
    for (int l = 0; l < lanes; ++l) d[2 * k + l] = out[l];
  }
  return y;
}

CF modelComplexCascade(CF x, const IirStateF32& st, std::vector<float>& d) {
  const int S = st.sectionCount;
  if (S >= 5) {
    for (int s = 0; s < S; ++s) {
      // Each section has 20 floats: four for b0, then four groups of four lanes for x.r, x.i, y.r
      // and y.i. One pass over the lanes updates both delay entries, and the zeros in d1 stand in
      // for the older value that the second entry lacks.
      const float* e = st.expandedTaps + 20 * s;
      float* ds = d.data() + 4 * s;
      const CF y{(e[0] * x.r + e[2] * x.i) + ds[0], (e[1] * x.r + e[3] * x.i) + ds[1]};
      const float d1[4] = {ds[2], ds[3], 0.0f, 0.0f};
      for (int l = 0; l < 4; ++l)
        ds[l] = (d1[l] + (e[4 + l] * x.r + e[8 + l] * x.i)) + (e[12 + l] * y.r + e[16 + l] * y.i);
      x = y;
    }
    return x;
  }
  // Below five sections the plain taps are used, ten floats per section: b0, b1, b2, a1, a2 as
  // complex pairs. Feedback is subtracted on this path and added on the other.
  for (int s = 0; s < st.delayLength / 2; ++s) {
    const float* t = st.taps + 10 * s;
    float* ds = d.data() + 4 * s;
    const float nx = 0.0f - x.i;
    const CF y{(t[0] * x.r + ds[0]) + t[1] * nx, (t[0] * x.i + ds[1]) + t[1] * x.r};
    const float d1r = ds[2], d1i = ds[3];
    ds[0] = ((t[2] * x.r + d1r) + t[3] * nx) - (t[6] * y.r - t[7] * y.i);
    ds[1] = ((t[2] * x.i + d1i) + t[3] * x.r) - (t[7] * y.r + t[6] * y.i);
    ds[2] = (t[4] * x.r + t[5] * nx) - (t[8] * y.r - t[9] * y.i);
    ds[3] = (t[4] * x.i + t[5] * x.r) - (t[9] * y.r + t[8] * y.i);
    x = y;
  }
  return x;
}

// The two 16-bit conversions, with the processor's out-of-range results.
int16_t modelConvert64(float v) {
  // NaN and values outside the 64-bit range become INT64_MIN, which then clamps to -32768 even for
  // large positive input. The range test must come before the cast, which is undefined for such
  // values. nearbyint follows the current rounding mode.
  const int64_t i = std::isnan(v) || v >= 0x1p63f || v < -0x1p63f
                        ? INT64_MIN
                        : static_cast<int64_t>(std::nearbyint(v));
  return static_cast<int16_t>(std::clamp<int64_t>(i, -32768, 32767));
}
int16_t modelConvert32(float v) {
  // The narrower range shows from 2^31 on: this conversion gives -32768 there, the 64-bit one
  // 32767.
  const int32_t i = std::isnan(v) || v >= 0x1p31f || v < -0x1p31f
                        ? INT32_MIN
                        : static_cast<int32_t>(std::nearbyint(v));
  return static_cast<int16_t>(std::clamp<int32_t>(i, -32768, 32767));
}
// Builds 2^-s by lowering the exponent field of 1.0f. s = 1 gives 0x3F000000, which is 0.5; s = -1
// wraps in unsigned arithmetic to 0x40000000, which is 2.
float factorF32(int32_t s) { return std::bit_cast<float>(0x3F800000u - (static_cast<uint32_t>(s) << 23)); }

// ---- states in guarded areas ----------------------------------------------------

struct RealDirect {
  IirStateF32 st{};
  Guarded<float> taps, delay;
  RealDirect(int N, Random& r) : taps(build::directF32TapFloats(N)), delay(build::directF32DelayFloats(N)) {
    std::vector<double> t(2 * N + 2);
    // The scale shrinks with the order so that the feedback sum does not grow with it. An a0 of
    // 1.25 makes the builder's normalisation count, because the model never sees a0.
    for (double& v : t) v = r.uniform() * (0.9 / (N + 1));
    t[0] = 0.75;
    t[N + 1] = 1.25;
    build::directStateF32(&st, t.data(), N, taps.data(), delay.data());
  }
};

struct RealCascade {
  IirStateF32 st{};
  Guarded<IirStepSectionF32> sections;
  Guarded<float> delay;
  RealCascade(int S, Random& r) : sections(S), delay(build::cascadeF32DelayFloats(S)) {
    std::vector<double> t(6 * S);
    for (double& v : t) v = 0.4 * r.uniform();
    // a0 differs from section to section, 1.0, 1.1, 1.2 and so on, so normalising all sections by
    // the first one's a0 would not go unnoticed.
    for (int s = 0; s < S; ++s) t[6 * s + 3] = 1.0 + 0.1 * s;
    // The build has to come before the poisoning below, as it fills the records.
    build::cascadeStateF32(&st, t.data(), S, sections.data(), delay.data());
    // Floats 3, 6 and 7 of a record are never read.
    for (int s = 0; s < S; ++s) sections[s].t[3] = sections[s].t[6] = sections[s].t[7] = kNaNf;
  }
};

struct ComplexDirect {
  IirStateF32 st{};
  Guarded<float> taps, expanded, delay;
  ComplexDirect(int N, Random& r)
      : taps(build::complexDirectF32TapFloats(N)),
        expanded(build::complexDirectF32ExpandedFloats(N)),
        delay(build::complexDirectF32DelayFloats(N)) {
    std::vector<Cplx> t(2 * N + 2);
    for (Cplx& v : t) v = r.complex() * (0.9 / (N + 1));
    t[0] = {0.75, -0.25};
    t[N + 1] = {1.25, 0.5};
    build::complexDirectStateF32(&st, t.data(), N, taps.data(), expanded.data(), delay.data());
    if (N >= 5 && N % 2) {
      // The four-lane path of an odd order reads neither dN nor the upper
      // lanes of its last block.
      delay[2 * N] = delay[2 * N + 1] = kNaNf;
      // For order 5 the last block starts at float 36 and holds the fifth coefficients alone. They
      // use lanes 0 and 1 of each group of four, and the other two lanes are poisoned.
      float* last = expanded.data() + 4 + 8 * (N - 1);
      for (int l : {2, 3, 6, 7, 10, 11, 14, 15}) last[l] = kNaNf;
    }
  }
};

struct ComplexCascade {
  IirStateF32 st{};
  Guarded<float> taps, delay;
  Guarded<IirStepSectionComplexF32> sections;
  ComplexCascade(int S, Random& r)
      : taps(build::complexCascadeF32TapFloats(S)), delay(build::complexCascadeF32DelayFloats(S)),
        sections(S) {
    std::vector<Cplx> t(6 * S);
    for (Cplx& v : t) v = r.complex() * 0.4;
    for (int s = 0; s < S; ++s) t[6 * s + 3] = {1.0, 0.25};
    build::complexCascadeStateF32(&st, t.data(), S, taps.data(), sections.data(), delay.data());
  }
};

std::vector<float> delayCopy(const Guarded<float>& d) { return copyOut(d, 0, d.size()); }

// ---- real steps -------------------------------------------------------------------

const auto kDirectF32 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepF32Kernel);
// These tables cover levels 0 and 1 and are indexed by the level number.
const auto kDirectI16 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16ScaledKernel);
const auto kDirectDual = VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16ScaledDualOutKernel);
const auto kCascadeF32 = VP_LEVEL_TABLE(0, 1, vpIirCascadeStepF32Kernel);
const auto kCascadeI16 = VP_LEVEL_TABLE(0, 1, vpIirCascadeStepI16ScaledKernel);
const auto kCDirectF32 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexF32Kernel);
const auto kCDirectI16 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexI16ScaledKernel);
const auto kCDirectDual = VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexI16ScaledDualOutKernel);
const auto kCCascadeF32 = VP_LEVEL_TABLE(0, 1, vpIirCascadeStepComplexF32Kernel);
const auto kCCascadeI16 = VP_LEVEL_TABLE(0, 1, vpIirCascadeStepComplexI16ScaledKernel);

// Direct orders 0-12 and Cascade 1-7, each kernel against the model, the
// delay lines bit for bit; dN stays +0; in place equals out of place.
TEST(IirF32Steps, RealStepsMatchModel) {
  eachLevel(kDirectF32, [&](int level, auto) {
    for (int N = 0; N <= 12; ++N) {
      // r1 and r2 start from the same seed, which gives i and dual equal taps and lets one model
      // line, di, stand for both. r goes on to supply the inputs.
      Random r(N + 1), r1(N), r2(N);
      RealDirect f(N, r), i(N, r1), dual(N, r2);  // i and dual: the same taps
      std::vector<float> df(N + 1, 0.0f), di(N + 1, 0.0f);
      for (int step = 0; step < 12; ++step) {
        const float x = static_cast<float>(r.uniform());
        // Dividing by 4 leaves headroom for the scale factor, which reaches 4 at s = -2.
        const int16_t xi = static_cast<int16_t>(r.i16() / 4);
        const int32_t s = static_cast<int32_t>(r.next() % 5) - 2;
        float y = x;  // in place
        kDirectF32[level](&y, &y, &f.st);
        EXPECT_TRUE(vpkit::bitEqual(y, modelRealDirect(x, f.st, df))) << N << " " << step;
        // The model's delay line takes the unscaled float values. Scale and conversion touch the
        // output alone, so s may change from sample to sample without disturbing the filter.
        const float yi = modelRealDirect(static_cast<float>(xi), i.st, di);
        int16_t out16 = 0, outDual = 0;
        float outF = 0;
        kDirectI16[level](&xi, &out16, &i.st, s);
        kDirectDual[level](&xi, &outDual, &outF, &dual.st, s);
        EXPECT_EQ(out16, modelConvert64(yi * factorF32(s)));
        EXPECT_EQ(outDual, out16);
        EXPECT_TRUE(vpkit::bitEqual(outF, yi));
        EXPECT_TRUE(sameBits(delayCopy(f.delay).data(), df.data(), N + 1)) << N;
        EXPECT_TRUE(sameBits(delayCopy(i.delay).data(), di.data(), N + 1)) << N;
        EXPECT_TRUE(sameBits(delayCopy(dual.delay).data(), di.data(), N + 1)) << N;
      }
      EXPECT_TRUE(vpkit::bitEqual(f.delay[N], 0.0f) && f.delay.canariesIntact());
    }
    for (int S = 1; S <= 7; ++S) {
      Random r(S + 40);
      // f and i draw from one generator in turn and so have different taps; each is followed by
      // its own model line.
      RealCascade f(S, r), i(S, r);
      std::vector<float> df(2 * S, 0.0f), di(2 * S, 0.0f);
      for (int step = 0; step < 12; ++step) {
        const float x = static_cast<float>(r.uniform());
        const int16_t xi = static_cast<int16_t>(r.i16() / 4);
        const int32_t s = static_cast<int32_t>(r.next() % 5) - 2;
        float y = x;
        kCascadeF32[level](&y, &y, &f.st);
        EXPECT_TRUE(vpkit::bitEqual(y, modelRealCascade(x, f.st, df))) << S;
        int16_t out16 = xi;
        kCascadeI16[level](&out16, &out16, &i.st, s);
        EXPECT_EQ(out16, modelConvert32(modelRealCascade(static_cast<float>(xi), i.st, di) * factorF32(s)));
        EXPECT_TRUE(sameBits(delayCopy(f.delay).data(), df.data(), 2 * S)) << S;
        EXPECT_TRUE(sameBits(delayCopy(i.delay).data(), di.data(), 2 * S)) << S;
      }
    }
  });
}

// ---- complex steps -----------------------------------------------------------------

template <class State, class Model, class FnF, class FnI>
void checkComplexState(int order, FnF fF, FnI fI, Model model, bool wide, const char* what) {
  Random r(order * 13 + 5);
  State f(order, r), i(order, r);
  // Copying the initial lines, where the real test starts from zeros, brings the NaN placed in dN
  // at odd orders into the model. The bitwise comparison below then also shows that the kernel
  // left that entry alone.
  std::vector<float> df = delayCopy(f.delay), di = delayCopy(i.delay);
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE(std::string(what) + " order " + std::to_string(order) + " step " + std::to_string(step));
    const ComplexF32 x{static_cast<float>(r.uniform()), static_cast<float>(r.uniform())};
    const ComplexI16 xi{static_cast<int16_t>(r.i16() / 4), static_cast<int16_t>(r.i16() / 4)};
    const int32_t s = static_cast<int32_t>(r.next() % 5) - 2;
    ComplexF32 y = x;  // in place
    fF(&y, &y, &f.st);
    const CF want = model({x.re, x.im}, f.st, df);
    EXPECT_TRUE(vpkit::bitEqual(y.re, want.r) && vpkit::bitEqual(y.im, want.i));
    ComplexI16 yi = xi;
    fI(&yi, &yi, &i.st, s);
    const CF wi = model({static_cast<float>(xi.re), static_cast<float>(xi.im)}, i.st, di);
    // wide means the four-lane path, which has the narrower 32-bit conversion.
    auto conv = wide ? modelConvert32 : modelConvert64;
    EXPECT_EQ(yi.re, conv(wi.r * factorF32(s)));
    EXPECT_EQ(yi.im, conv(wi.i * factorF32(s)));
    EXPECT_TRUE(sameBits(delayCopy(f.delay).data(), df.data(), df.size()));
    EXPECT_TRUE(sameBits(delayCopy(i.delay).data(), di.data(), di.size()));
  }
  EXPECT_TRUE(f.delay.canariesIntact() && i.delay.canariesIntact());
}

// Direct orders 0-12 (scalar path to 3, four-lane from 4) and Cascade 1-7
// (scalar path to 4 sections, four-lane from 5), each against its own path's
// model; for odd orders from 5 the NaN in dN and in the unread lanes changes
// nothing.
TEST(IirF32Steps, ComplexStepsMatchModel) {
  eachLevel(kCDirectF32, [&](int level, auto) {
    // The limits 4 and 5 must agree with the branches in the two models, otherwise the wrong
    // conversion is expected.
    for (int N = 0; N <= 12; ++N)
      checkComplexState<ComplexDirect>(N, kCDirectF32[level], kCDirectI16[level], modelComplexDirect,
                                       N >= 4, "direct");
    for (int S = 1; S <= 7; ++S)
      checkComplexState<ComplexCascade>(S, kCCascadeF32[level], kCCascadeI16[level],
                                        modelComplexCascade, S >= 5, "cascade");
  });
}

// The dual-output step writes the unscaled float first, on both paths.
TEST(IirF32Steps, ComplexDualOutput) {
  eachLevel(kCDirectDual, [&](int level, auto dualFn) {
    for (int N : {2, 5}) {
      // Equal seeds give a and b the same taps, so the single-output kernel running on b can check
      // the dual one running on a.
      Random r(N), r2(N);
      ComplexDirect a(N, r), b(N, r2);
      for (int step = 0; step < 6; ++step) {
        const ComplexI16 x{static_cast<int16_t>(100 * step - 200), 37};
        ComplexI16 y16{}, y16b{};
        ComplexF32 yf{};
        dualFn(&x, &y16, &yf, &a.st, 1);
        // The copy has to be taken before b is stepped. a has already moved on, so b's line is the
        // one that still holds the state before this sample, which the model needs.
        std::vector<float> dm = delayCopy(b.delay);
        kCDirectI16[level](&x, &y16b, &b.st, 1);
        EXPECT_EQ(y16.re, y16b.re);
        EXPECT_EQ(y16.im, y16b.im);
        EXPECT_TRUE(sameBits(delayCopy(a.delay).data(), delayCopy(b.delay).data(), a.delay.size()));
        const auto want = modelComplexDirect({float(x.re), float(x.im)}, a.st, dm);
        EXPECT_TRUE(vpkit::bitEqual(yf.re, want.r) && vpkit::bitEqual(yf.im, want.i));
      }
    }
  });
}

// ---- conversions ----------------------------------------------------------------------

// Order-0 Direct and one-section Cascade states with b0 = v give y = v x.
struct Unit {
  IirStateF32 direct{}, cascade{};
  Guarded<float> taps{1}, delay{2}, cdelay{2};
  Guarded<IirStepSectionF32> section{1};
  explicit Unit(double b0) {
    // With order 0 there is no feedback, and the cascade section below has zeros everywhere but in
    // b0 and a0. Both thus pass the chosen value straight to the conversion.
    const double t[2] = {b0, 1.0};
    build::directStateF32(&direct, t, 0, taps.data(), delay.data());
    const double c[6] = {b0, 0.0, 0.0, 1.0, 0.0, 0.0};
    build::cascadeStateF32(&cascade, c, 1, section.data(), cdelay.data());
  }
};

TEST(IirF32Steps, SixteenBitConversions) {
  struct Case { float b0; int16_t x; int32_t s; int16_t direct, cascade; };
  // Columns are b0, input, s and the two expected outputs. 0.5 * 5 = 2.5 goes to 2 and 3.5 to 4,
  // ties to even. At 2^31 and 2^62 the direct step clamps to 32767 while the cascade gives -32768;
  // at 2^63 both do. Scaling comes before rounding: 7 with s = 1 is 3.5, hence 4.
  const Case cases[] = {
      {0.5f, 5, 0, 2, 2},          {0.5f, 7, 0, 4, 4},          {0.5f, -5, 0, -2, -2},
      {kNaNf, 1, 0, -32768, -32768}, {40000.0f, 1, 0, 32767, 32767}, {-40000.0f, 1, 0, -32768, -32768},
      {0x1p31f, 1, 0, 32767, -32768}, {0x1p62f, 1, 0, 32767, -32768}, {0x1p63f, 1, 0, -32768, -32768},
      {-0x1p40f, 1, 0, -32768, -32768}, {7.0f, 1, 1, 4, 4},         {7.0f, 1, -1, 14, 14},
      {INFINITY, 1, 0, -32768, -32768},
  };
  eachLevel(kDirectI16, [&](int level, auto) {
    for (const Case& c : cases) {
      Unit u(c.b0);
      int16_t d = 0, cs = 0;
      kDirectI16[level](&c.x, &d, &u.direct, c.s);
      kCascadeI16[level](&c.x, &cs, &u.cascade, c.s);
      EXPECT_EQ(d, c.direct) << c.b0;
      EXPECT_EQ(cs, c.cascade) << c.b0;
      EXPECT_EQ(u.delay[0], 0.0f);  // an order-0 state's delay line is not touched
    }
    // Dual output: y = 3.75 with s = 1 stores 3.75 and 2.
    Unit u(3.75);
    const int16_t one = 1;
    int16_t d = 0;
    float f = 0;
    kDirectDual[level](&one, &d, &f, &u.direct, 1);
    EXPECT_EQ(f, 3.75f);
    EXPECT_EQ(d, 2);
  });
}

// Complex 16-bit outputs: the four-lane paths use the 32-bit conversion, the
// scalar paths the 64-bit one.
TEST(IirF32Steps, ComplexConversionByPath) {
  eachLevel(kCDirectI16, [&](int level, auto fn) {
    for (int N : {0, 4}) {
      Random r(1);
      ComplexDirect z(N, r);
      std::vector<Cplx> t(2 * N + 2, Cplx{0.0, 0.0});
      // With b0 = 2^31 and x = 1 - i the output is 2^31 - 2^31 i. The real part is one past the
      // 32-bit range, so order 4 gives -32768 and order 0 gives 32767. The imaginary part is
      // exactly INT32_MIN, which both conversions can hold.
      t[0] = {0x1p31, 0.0};
      t[N + 1] = {1.0, 0.0};
      build::complexDirectStateF32(&z.st, t.data(), N, z.taps.data(), z.expanded.data(), z.delay.data());
      const ComplexI16 x{1, -1};
      ComplexI16 y{};
      fn(&x, &y, &z.st, 0);
      EXPECT_EQ(y.re, N >= 4 ? -32768 : 32767) << N;
      EXPECT_EQ(y.im, N >= 4 ? -32768 : -32768) << N;
    }
  });
}

// Conversions follow the caller's rounding mode; no control bit changes.
TEST(IirF32Steps, ConversionsFollowRoundTowardZero) {
  RoundTowardZero rz;
  // Read after rz is in place, so the later comparison is against the word with the changed
  // rounding mode.
  const uint32_t control = mxcsrControl();
  eachLevel(kDirectI16, [&](int level, auto) {
    Unit u(0.9);
    // 0.9 * 3 is 2.7, which rounds to 3 in the default mode and to 2 toward zero, so a kernel that
    // forced its own mode would fail here.
    const int16_t x = 3;
    int16_t d = 0, c = 0;
    kDirectI16[level](&x, &d, &u.direct, 0);
    kCascadeI16[level](&x, &c, &u.cascade, 0);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(c, 2);
  });
  EXPECT_EQ(mxcsrControl(), control);
}

}  // namespace
