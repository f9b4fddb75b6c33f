// Double-precision per-sample steps of the other sample types (levels 0 and
// 1): the same delay lines as the level's F64 step, the conversions of each
// output type, and the complex members against a plain model and an
// extended-precision reference.
#include <cmath>
#include <type_traits>
#include <vector>

#include "iir_other_util.h"
#include "iir_test_util.h"
#include "vector/signal/iir.h"

using namespace othertest;
namespace build = vp::iirbuild;

namespace {

using C = ComplexF64;

// Calls a member whatever its form (plain, scaled, with a double copy).
template <class S, class D, class Fn>
void call(Fn fn, const S* x, S* y, D* copy, IirState* st, int32_t s) {
  // The first matching signature wins, so a member gets just the arguments it takes; copy and s go
  // unused for the plain forms. The last branch is the form with both.
  if constexpr (std::is_invocable_v<Fn, const S*, S*, IirState*>) fn(x, y, st);
  else if constexpr (std::is_invocable_v<Fn, const S*, S*, D*, IirState*>) fn(x, y, copy, st);
  else if constexpr (std::is_invocable_v<Fn, const S*, S*, IirState*, int32_t>) fn(x, y, st, s);
  else fn(x, y, copy, st, s);
}
// True for a member that also writes y as a double. The checks read copy only then, since the
// other forms are not given it.
template <class Fn, class S, class D>
constexpr bool kHasCopy = std::is_invocable_v<Fn, const S*, S*, D*, IirState*> ||
                          std::is_invocable_v<Fn, const S*, S*, D*, IirState*, int32_t>;

// These conversions are exact, so the F64 filter gets the very value the typed member reads.
double widen(float v) { return v; }
double widen(int32_t v) { return v; }
double widen(int16_t v) { return v; }

float convert(double y, float*, int32_t) { return static_cast<float>(y); }
int32_t convert(double y, int32_t*, int32_t s) { return scaledI32(y, factor(s)); }
int16_t convert(double y, int16_t*, int32_t s) { return scaledI16(y, factor(s)); }

template <class S>
S randomSample(Random& r) {
  if constexpr (std::is_same_v<S, float>) return static_cast<float>(3.0 * r.uniform());
  else if constexpr (std::is_same_v<S, int32_t>) return r.i32() / 65536;
  else return static_cast<int16_t>(r.i16() / 8);
}

// Random taps b0..bN, a0..aN (or six per section), none zero.
std::vector<double> randomTaps(size_t n, Random& r) {
  std::vector<double> t(n);
  for (double& v : t) v = r.uniform() + (r.uniform() > 0 ? 0.5 : -0.5);
  return t;
}

std::vector<double> delayOf(const IirState* s) {
  return std::vector<double>(s->delayLine, s->delayLine + s->delayLength);
}

// Every real member leaves the delay line bit for bit where the level's F64
// step leaves it on an equal state and input, whatever the scale; its
// outputs are that step's result, converted.
template <class S, class Fn>
void checkRealMember(const vp::LevelTable<Fn>& table, bool cascade) {
  eachLevel(table, [&](int level, Fn fn) {
    // Puts the reference call at the level of fn, so that both sides can be held to the same bits.
    vpkit::ScopedLevel forced(level);
    const int maxOrder = cascade ? 6 : 12;
    for (int order = 1; order <= maxOrder; ++order) {
      Random r(17 * order + cascade);
      const auto taps = randomTaps(cascade ? 6 * order : 2 * order + 2, r);
      // Two states in two buffers, built from the same taps: ref advances through vpIirFilterF64
      // and st through the member under test. Neither is reset between the twelve steps, so each
      // step also starts from what the earlier ones left.
      iirtest::Buffer b1(16800), b2(16800);
      IirState *ref = nullptr, *st = nullptr;
      if (cascade) {
        ASSERT_EQ(vpIirInitCascadeF64(&ref, taps.data(), order, nullptr, b1.data()), 0);
        ASSERT_EQ(vpIirInitCascadeF64(&st, taps.data(), order, nullptr, b2.data()), 0);
      } else {
        ASSERT_EQ(vpIirInitDirectF64(&ref, taps.data(), order, nullptr, b1.data()), 0);
        ASSERT_EQ(vpIirInitDirectF64(&st, taps.data(), order, nullptr, b2.data()), 0);
      }
      for (int step = 0; step < 12; ++step) {
        const S x = randomSample<S>(r);
        // Gives scales from -4 to 4. The scale may change the output alone: the delay line is
        // compared with a reference that is not given it.
        const int32_t s = static_cast<int32_t>(r.next() % 9) - 4;
        const double xd = widen(x);
        double yd = 0;
        // A one-sample call is below the per-sample threshold, so yd comes from the level's step
        // and not from a block path.
        ASSERT_EQ(vpIirFilterF64(&xd, &yd, 1, ref), 0);
        Guarded<S> in(1), out(1);
        Guarded<double> copy(1);
        in[0] = x;
        call<S, double>(fn, in.data(), out.data(), copy.data(), st, s);
        ASSERT_TRUE(sameBits(delayOf(st).data(), delayOf(ref).data(), st->delayLength))
            << "order " << order << " step " << step;
        EXPECT_TRUE(vpkit::bitEqual(out[0], convert(yd, out.data(), s))) << yd << " s " << s;
        if constexpr (kHasCopy<Fn, S, double>) {
          EXPECT_TRUE(vpkit::bitEqual(copy[0], yd));
        }
      }
    }
  });
}

TEST(IirOtherSteps, RealMembersShareTheF64Recurrence) {
  // The last argument must match the member's family: it picks the init call, the tap count (six
  // per section or 2 * order + 2 in all) and the range of orders.
  checkRealMember<float>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepF32), false);
  checkRealMember<float>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepF32WithF64), false);
  checkRealMember<int32_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI32Scaled), false);
  checkRealMember<int32_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI32ScaledWithF64), false);
  checkRealMember<int16_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16Scaled), false);
  checkRealMember<int16_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16ScaledWithF64), false);
  checkRealMember<float>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepF32), true);
  checkRealMember<int32_t>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepI32Scaled), true);
  checkRealMember<int16_t>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepI16Scaled), true);
}

// A Direct state of order 0 with tap b0 (the delay line holds a marker the
// step must not touch).
struct OrderZero {
  // With order 0 the output is just b0 * x, so a test can choose the double that reaches the
  // conversion. st works on these two arrays in place, so they must live as long as it does.
  IirState st{};
  Guarded<double> taps{1}, delay{2};
  explicit OrderZero(double b0) {
    const double t[2] = {b0, 1.0};
    build::directStateF64(&st, t, 0, taps.data(), delay.data());
    delay[0] = 12345.0;
  }
};

template <class S, class Fn>
S runOrderZero(const vp::LevelTable<Fn>& table, int level, double b0, S x, int32_t s,
               double* copyOut = nullptr) {
  // Each call builds its own state, so cases don't affect each other. Pass copyOut just for the
  // WithF64 members; the others don't write copy.
  OrderZero z(b0);
  Guarded<S> in(1), out(1);
  Guarded<double> copy(1);
  in[0] = x;
  call<S, double>(table[level], in.data(), out.data(), copy.data(), &z.st, s);
  EXPECT_EQ(z.delay[0], 12345.0);
  if (copyOut) *copyOut = copy[0];
  return out[0];
}

TEST(IirOtherSteps, IntegerOutputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto i16 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16Scaled);
  const auto i32 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepI32Scaled);
  // y is b0 * x, and the stored value is y / 2^s, rounded to nearest with ties to even and clamped
  // to the type: 0.5 * 5 = 2.5 stores 2, 0.5 * 7 = 3.5 stores 4, and 12 with s = -2 stores 48.
  // 1000 * 100 = 100000 clamps to 32767 but fits int32_t. NaN gives the largest value.
  struct Case { double b0; int32_t x; int32_t s; int16_t want16; int32_t want32; };
  const Case cases[] = {
      {1000.0, 100, 0, 32767, 100000},            {1000.0, -100, 0, -32768, -100000},
      {1099511627776.0, 1, 0, 32767, INT32_MAX},  {-1099511627776.0, 1, 0, -32768, INT32_MIN},
      {nan, 1, 0, 32767, INT32_MAX},              {inf, 1, 0, 32767, INT32_MAX},
      {-inf, 1, 0, -32768, INT32_MIN},            {0.5, 5, 0, 2, 2},
      {0.5, 7, 0, 4, 4},                          {0.5, -5, 0, -2, -2},
      {1.0, 12, 1, 6, 6},                         {1.0, 12, -2, 48, 48},
      {1.0, 5, 1, 2, 2},
  };
  eachLevel(i16, [&](int level, auto) {
    for (const Case& c : cases) {
      EXPECT_EQ(runOrderZero<int16_t>(i16, level, c.b0, static_cast<int16_t>(c.x), c.s), c.want16)
          << c.b0 << " " << c.x;
      EXPECT_EQ(runOrderZero<int32_t>(i32, level, c.b0, c.x, c.s), c.want32) << c.b0 << " " << c.x;
    }
    // The double copy gets y before scaling: 5.0 beside the stored 2.
    double copy = 0;
    EXPECT_EQ(runOrderZero<int16_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16ScaledWithF64), level,
                                    1.0, int16_t{5}, 1, &copy), 2);
    EXPECT_EQ(copy, 5.0);
    // y is 3.5 and s = -1 doubles it to 7. Rounding before scaling would give 4 and then 8, so
    // this case fixes the order of the two.
    EXPECT_EQ(runOrderZero<int32_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI32ScaledWithF64), level,
                                    0.5, 7, -1, &copy), 7);
    EXPECT_EQ(copy, 3.5);
  });
}

// Float results beyond the float range become infinities; the delay line
// and the double copy keep the doubles.
TEST(IirOtherSteps, FloatOutputs) {
  const auto f32 = VP_LEVEL_TABLE(0, 1, vpIirDirectStepF32WithF64);
  eachLevel(f32, [&](int level, auto fn) {
    double copy = 0;
    EXPECT_EQ(runOrderZero<float>(f32, level, 1e300, 1.0f, 0, &copy), INFINITY);
    EXPECT_EQ(copy, 1e300);
    EXPECT_EQ(runOrderZero<float>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepF32), level, -1e300, 1.0f, 0),
              -INFINITY);
    // Order 1 with b0 = 1e300, b1 = 1, a0 = 1 and a1 = 0.5. For x = 1 the new delay[0] is 1 - 0.5
    // * 1e300, which is finite: the feedback has to use the double y, as the stored float infinity
    // would make it minus infinity. delay[1] is the extra zero behind the line.
    IirState st{};
    Guarded<double> taps(3), delay(2);
    const double t[4] = {1e300, 1.0, 1.0, 0.5};
    build::directStateF64(&st, t, 1, taps.data(), delay.data());
    const float x = 1.0f;
    float y = 0;
    fn(&x, &y, &copy, &st);
    EXPECT_EQ(y, INFINITY);
    EXPECT_EQ(delay[0], 1.0 - 0.5 * 1e300);
    EXPECT_EQ(delay[1], 0.0);
  });
}

// ---- complex members ----------------------------------------------------------------

C P(C x, const double* w) { return {x.re * w[0] - x.im * w[2], x.re * w[1] + x.im * w[3]}; }
C operator+(C a, C b) { return {a.re + b.re, a.im + b.im}; }

// The recurrences as stated, on a copy of the delay line.
struct ComplexModel {
  const IirState* st;
  std::vector<C> d;
  // Starts from zeros like a newly built state and takes only taps and counts from st, so it
  // doesn't matter that the member under test advances st's own delay line.
  ComplexModel(const IirState* s, size_t n) : st(s), d(n, C{0.0, 0.0}) {}
  C direct(C x) {
    const int N = st->delayLength;
    // Each weight takes four doubles, as P reads them. After the one for the current input comes a
    // pair for each delay element, one for x and one for y. The y weights are added here, so they
    // hold the negated feedback taps that the reference subtracts.
    const double* h = st->stepTaps;
    // Returns before d[0] is added: adding a zero could turn a negative zero into a positive one
    // and change the bits.
    if (N == 0) return P(x, h);
    const C y = d[0] + P(x, h);
    // Going upwards keeps d[k + 1] at its old value until it is used. d[N] is read at the last k
    // but not written, so it stays zero.
    for (int k = 0; k < N; ++k) d[k] = d[k + 1] + (P(x, h + 4 + 8 * k) + P(y, h + 8 + 8 * k));
    return y;
  }
  C cascade(C x) {
    for (int s = 0; s < st->sectionCount; ++s) {
      // Twenty doubles per section: four for each x weight at offsets 0, 4 and 8, and four for
      // each y weight at 12 and 16.
      const double* t = st->stepTaps + 20 * s;
      C& d0 = d[2 * s];
      C& d1 = d[2 * s + 1];
      // d0 goes in between the two products of each part, unlike the direct form, which finishes P
      // first. The order matters because the outputs are compared by bits.
      const C y{(t[0] * x.re + d0.re) - t[2] * x.im, (t[1] * x.re + d0.im) + t[3] * x.im};
      d0 = P(y, t + 12) + (d1 + P(x, t + 4));
      d1 = P(y, t + 16) + P(x, t + 8);
      x = y;
    }
    return x;
  }
};

// Extended-precision reference of the same filter.
struct ComplexReference {
  using LC = std::complex<long double>;
  std::vector<LC> b, a, d;  // Direct: b0..bN, a1..aN; Cascade: per section
  bool cascade;
  int order;
  // Divides by a0 up front, so step needs no division. a leaves a0 out: a[0] is the first feedback
  // tap, and in a cascade a[2 * s] and a[2 * s + 1] belong to section s.
  ComplexReference(const std::vector<Cplx>& taps, int n, bool casc) : cascade(casc), order(n) {
    auto L = [](Cplx v) { return LC(v.real(), v.imag()); };
    if (cascade) {
      for (int s = 0; s < n; ++s) {
        const LC a0 = L(taps[6 * s + 3]);
        for (int i : {0, 1, 2}) b.push_back(L(taps[6 * s + i]) / a0);
        for (int i : {4, 5}) a.push_back(L(taps[6 * s + i]) / a0);
      }
      d.assign(2 * n, 0);
    } else {
      const LC a0 = L(taps[n + 1]);
      for (int k = 0; k <= n; ++k) b.push_back(L(taps[k]) / a0);
      for (int k = 1; k <= n; ++k) a.push_back(L(taps[n + 1 + k]) / a0);
      d.assign(n + 1, 0);
    }
  }
  LC step(LC x) {
    if (!cascade) {
      const LC y = b[0] * x + d[0];
      for (int k = 0; k < order; ++k) d[k] = b[k + 1] * x - a[k] * y + d[k + 1];
      return y;
    }
    for (int s = 0; s < order; ++s) {
      const LC y = b[3 * s] * x + d[2 * s];
      d[2 * s] = b[3 * s + 1] * x - a[2 * s] * y + d[2 * s + 1];
      d[2 * s + 1] = b[3 * s + 2] * x - a[2 * s + 1] * y;
      x = y;
    }
    return x;
  }
};

C widenC(const ComplexF64& v) { return v; }
C widenC(const ComplexF32& v) { return {v.re, v.im}; }
C widenC(const ComplexI32& v) { return {double(v.re), double(v.im)}; }
C widenC(const ComplexI16& v) { return {double(v.re), double(v.im)}; }

template <class S>
S randomComplex(Random& r) {
  if constexpr (std::is_same_v<S, ComplexF64>) return {r.uniform(), r.uniform()};
  else if constexpr (std::is_same_v<S, ComplexF32>)
    return {static_cast<float>(r.uniform()), static_cast<float>(r.uniform())};
  else if constexpr (std::is_same_v<S, ComplexI32>) return {r.i32() / 65536, r.i32() / 65536};
  else return {static_cast<int16_t>(r.i16() / 8), static_cast<int16_t>(r.i16() / 8)};
}

template <class S>
S convertC(C y, int32_t s) {
  if constexpr (std::is_same_v<S, ComplexF64>) return y;
  else if constexpr (std::is_same_v<S, ComplexF32>)
    return {static_cast<float>(y.re), static_cast<float>(y.im)};
  else if constexpr (std::is_same_v<S, ComplexI32>)
    return {scaledI32(y.re, factor(s)), scaledI32(y.im, factor(s))};
  else return {scaledI16(y.re, factor(s)), scaledI16(y.im, factor(s))};
}

// Complex members: the model bit for bit (outputs, double copies and delay
// lines), and the extended reference within rounding.
template <class S, class Fn>
void checkComplexMember(const vp::LevelTable<Fn>& table, bool cascade) {
  eachLevel(table, [&](int, Fn fn) {
    for (int order = cascade ? 1 : 0; order <= (cascade ? 4 : 7); ++order) {
      Random r(31 * order + cascade);
      std::vector<Cplx> taps(cascade ? 6 * order : 2 * order + 2);
      // The factor shrinks with the order, from 0.6 at order 0 to 0.075 at order 7, so the total
      // feedback doesn't grow in step with the number of taps.
      for (Cplx& t : taps) t = r.complex() * (0.6 / (order + 1));
      // Sets a complex a0 other than 1, at index 3 of each section or at order + 1, so that
      // building the state has to normalise the taps by it, as the reference does.
      if (cascade)
        for (int s = 0; s < order; ++s) taps[6 * s + 3] = {1.25, -0.5};
      else
        taps[order + 1] = {1.25, -0.5};
      IirState st{};
      const size_t tapN = cascade ? build::complexCascadeTapDoubles(order) : build::complexDirectTapDoubles(order);
      const size_t delayN = cascade ? build::complexCascadeDelayDoubles(order) : build::complexDirectDelayDoubles(order);
      Guarded<double> tapArea(tapN), delayArea(delayN);
      if (cascade) build::complexCascadeStateF64(&st, taps.data(), order, tapArea.data(), delayArea.data());
      else build::complexDirectStateF64(&st, taps.data(), order, tapArea.data(), delayArea.data());
      ComplexModel model(&st, delayN / 2);
      ComplexReference ref(taps, order, cascade);
      for (int step = 0; step < 10; ++step) {
        Guarded<S> in(1), out(1);
        Guarded<C> copy(1);
        in[0] = randomComplex<S>(r);
        const int32_t s = static_cast<int32_t>(r.next() % 5) - 2;
        call<S, C>(fn, in.data(), out.data(), copy.data(), &st, s);
        // The models widen the sample the kernel read, from memory: GCC's
        // optimiser has been seen to widen a float sample from the double
        // it was rounded from, keeping bits a float does not have.
        const C x = widenC(in[0]);
        const C y = cascade ? model.cascade(x) : model.direct(x);
        const auto yl = ref.step({x.re, x.im});
        SCOPED_TRACE("order " + std::to_string(order) + " step " + std::to_string(step));
        EXPECT_TRUE(vpkit::bitEqual(out[0], convertC<S>(y, s)));
        if constexpr (kHasCopy<Fn, S, C>) {
          EXPECT_TRUE(vpkit::bitEqual(copy[0], y));
        }
        EXPECT_TRUE(sameBits(reinterpret_cast<const C*>(st.delayLine), model.d.data(), model.d.size()));
        // The bound grows with the output: 1e-13 near zero, about 1e-10 at a magnitude of 1000. It
        // is the model that is checked against the reference; the member is tied to the model by
        // the bit comparisons above.
        const double tol = 1e-13 * (1.0 + std::abs(yl));
        EXPECT_NEAR(y.re, static_cast<double>(yl.real()), tol);
        EXPECT_NEAR(y.im, static_cast<double>(yl.imag()), tol);
      }
      if (!cascade) {
        // The model's element past the last delay value must still be zero; with the comparison in
        // the loop, the same holds for the state.
        EXPECT_TRUE(vpkit::bitEqual(model.d[order], C{0.0, 0.0}));
      }
    }
  });
}

TEST(IirOtherSteps, ComplexMembersMatchModel) {
  checkComplexMember<ComplexF64>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexF64), false);
  checkComplexMember<ComplexF64>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepComplexF64), true);
  checkComplexMember<ComplexI32>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexI32Scaled), false);
  checkComplexMember<ComplexI32>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexI32ScaledWithF64), false);
  checkComplexMember<ComplexI32>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepComplexI32Scaled), true);
  checkComplexMember<ComplexI16>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexI16Scaled), false);
  checkComplexMember<ComplexI16>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexI16ScaledWithF64), false);
  checkComplexMember<ComplexI16>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepComplexI16Scaled), true);
  checkComplexMember<ComplexF32>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexF32), false);
  checkComplexMember<ComplexF32>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepComplexF32WithF64), false);
  checkComplexMember<ComplexF32>(VP_LEVEL_TABLE(0, 1, vpIirCascadeStepComplexF32), true);
}

// Conversions follow the caller's rounding mode; no control bit changes.
TEST(IirOtherSteps, ConversionsFollowRoundTowardZero) {
  RoundTowardZero rz;
  // Read after the mode is switched, so the comparison at the end shows whether a step changed the
  // control bits.
  const uint32_t control = mxcsrControl();
  eachLevel(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16Scaled), [&](int level, auto fn) {
    // 0.9 * 3 is about 2.7 and is cut to 2, where rounding to nearest would give 3. The negative
    // case gives -2 in place of -3.
    EXPECT_EQ(runOrderZero<int16_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI16Scaled), level, 0.9,
                                    int16_t{3}, 0), 2);
    EXPECT_EQ(runOrderZero<int32_t>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepI32Scaled), level, -0.9, 3, 0),
              -2);
    // Floats just above 1 are 2^-23 apart. Three quarters of that gap would round up to the next
    // float in nearest mode, but is cut back to 1.0 here.
    EXPECT_EQ(runOrderZero<float>(VP_LEVEL_TABLE(0, 1, vpIirDirectStepF32), level,
                                  1.0 + 0.75 * std::ldexp(1.0, -23), 1.0f, 0), 1.0f);
  });
  EXPECT_EQ(mxcsrControl(), control);
}

}  // namespace
