// Threshold kernels of the other sample types: every kernel against a
// per-element model of its instructions (bit for bit) at each level that
// has it, every length, offset and guard side; the 16-bit kernels over all
// 65536 values; in-place kernels that must not store unchanged data, on
// read-only buffers; and the worked values of the texts.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vector/kit/start_table.h"
#include "vector/kit/kit.h"
#include "vector/signal/arith_support.h"
#include "vector/signal/other_types.h"

namespace {

using arithtest::dbl;
using arithtest::flt;

// ---- instruction semantics for the models ----

// minps/minpd: the first operand when a < b, else the second (equal or
// unordered); under denormals-are-zero a denormal operand comes out as zero.
float minOp(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
// The maximum forms mirror this: the first operand wins only when a > b, so equal or unordered
// operands return the second. That makes argument order part of the model: maxOp(NaN, 2) is 2,
// maxOp(2, NaN) is NaN, and maxOp(-0.0, 0.0) is 0.0. Swapping the arguments in a model would
// change which inputs match bit for bit.
float maxOp(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
double minOp(double a, double b) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b))); }
double maxOp(double a, double b) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b))); }
template <class T, class U>
T bitsAs(U x) { return std::bit_cast<T>(x); }
// Uses the scalar instruction so that the root follows the rounding mode currently set in MXCSR,
// which the main test changes before it runs a model.
double sqrtsd(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }
// The approximate start value comes from the shared start table rather than from an exact 1/sqrt.
// The complex-float model refines it only once, so a different start could change the last bits of
// the factor and break the bitwise comparison.
float rsqrtss(float x) { return starttest::plainStarts().recipSqrtQuad(x); }

// Elements are read with memcpy because the tests place data at odd byte offsets, where
// dereferencing a typed pointer would be undefined. The index i counts values of type T, not
// bytes, so part 1 of a complex float lies 4 bytes in.
template <class T>
T rd(const uint8_t* p, int i = 0) {
  T v;
  std::memcpy(&v, p + i * sizeof(T), sizeof(T));
  return v;
}
// T is deduced from the value, and its size decides how many bytes are stored. Integer expressions
// promote to int, so callers that write 16-bit parts name the type, as in wr<int16_t>(out, 0, 1);
// otherwise four bytes would be written at index 1 times four.
template <class T>
void wr(uint8_t* p, T v, int i = 0) {
  std::memcpy(p + i * sizeof(T), &v, sizeof(T));
}

// Per call: four scalars (level(s) and value(s), in the order of the
// kernel's arguments) and the relation.
struct Params {
  // Doubles hold any int16, int32 or float value exactly, so one array serves all sample types.
  // The kernel adapter and the model must narrow an entry in the same way, or they would test
  // different levels.
  std::array<double, 4> v;
  // The models read values other than 0 and 1 differently. ClipI16, ClipF64, ClipComplexI16 and
  // ClipComplexF64 take any nonzero relation as the above form, while the float clips take only 1
  // as above. Relation 4 is therefore above for ClipI16 but below for ClipF32.
  int32_t relation = 0;
};

// One row of the test table: a kernel at up to five levels behind one common signature, the model
// that predicts a single element, a generator for its input and the parameter sets to run. The
// tests loop over these rows, so a kernel added to the table is picked up by the general tests
// without further code.
struct TKernel {
  std::string name;
  // A complex element counts as one, with both parts included: 4 bytes for complex 16-bit, 8 for
  // complex float and 16 for complex double. The length n passed to a kernel counts these
  // elements.
  size_t elem;       // bytes per element
  // When set, the adapter ignores src, so a test has to copy the input into dst before the call.
  bool oneVector;    // in place only: (x, n, ...)
  // Indexed by level 0 to 4. A level without a kernel holds an empty function, and calling that
  // would throw, so the loops test the slot first.
  std::array<std::function<void(const void* src, void* dst, int n, const Params&)>, 5> at;
  // Must depend on its one input element and the parameters alone; that is what lets the tests
  // check a vector at any length, offset or position by calling it element by element.
  std::function<void(const uint8_t* in, uint8_t* out, const Params&)> one;  // the model, one element
  std::function<void(uint8_t* elem, std::mt19937_64&)> gen;
  std::vector<Params> params;
  // Kernels that compute with their elements: a NaN made from two NaN
  // operands may carry the payload of either, so NaN parts of this size
  // compare as NaN; everything else bit for bit.
  size_t nanPart = 0;
};

// Accepts identical bytes first, so the slower part-by-part look is needed only on a mismatch.
// Kernels that just select or copy leave nanPart at 0, and for them even a different NaN payload
// counts as a failure.
bool sameElement(const TKernel& k, const uint8_t* got, const uint8_t* want) {
  if (std::memcmp(got, want, k.elem) == 0) return true;
  if (!k.nanPart) return false;
  // The parts are judged separately so that a NaN in one does not excuse the other: for a complex
  // float, (NaN, 2) against (NaN, 3) still fails on the second part.
  for (size_t q = 0; q < k.elem; q += k.nanPart) {
    const bool gotNaN = k.nanPart == 4 ? std::isnan(rd<float>(got + q)) : std::isnan(rd<double>(got + q));
    const bool wantNaN = k.nanPart == 4 ? std::isnan(rd<float>(want + q)) : std::isnan(rd<double>(want + q));
    if (!(gotNaN && wantNaN) && std::memcmp(got + q, want + q, k.nanPart) != 0) return false;
  }
  return true;
}

// Turns a table of typed function pointers into uniform callables. The adapter passed as call
// knows the real argument order and casts the untyped pointers. Null entries are skipped and stay
// empty, which the tests read as no kernel at that level. The pointer and the adapter are captured
// by value, so the callables do not depend on the table's lifetime.
template <class Fn, class Call>
std::array<std::function<void(const void*, void*, int, const Params&)>, 5> levels(const vp::LevelTable<Fn>& t, Call call) {
  std::array<std::function<void(const void*, void*, int, const Params&)>, 5> out;
  for (int l = 0; l < 5; ++l)
    if (t[l]) out[l] = [fn = t[l], call](const void* s, void* d, int n, const Params& p) { call(fn, s, d, n, p); };
  return out;
}

// ---- element generators ----

void genF64(uint8_t* e, std::mt19937_64& rng) { wr(e, arithtest::randomDouble(rng) * (rng() % 3 ? 1.0 : 1e-3)); }
void genF32(uint8_t* e, std::mt19937_64& rng) { wr(e, arithtest::randomFloat(rng)); }
// About a third of the values come from the special list, which holds the extremes, zero and
// neighbours of tested levels such as 99, 100 and 101. Of the rest, three quarters lie in
// -200..200, so that both sides of small levels are hit often, and one quarter takes any 16-bit
// pattern.
int16_t randI16(std::mt19937_64& rng) {
  static const int16_t sp[] = {0, 1, -1, 100, -100, 99, 101, -32768, 32767, 5, -5, 3, 4, 10};
  if (rng() % 3 == 0) return sp[rng() % std::size(sp)];
  return static_cast<int16_t>(rng() % 4 ? static_cast<int>(rng() % 401) - 200 : static_cast<int>(rng()));
}
void genI16(uint8_t* e, std::mt19937_64& rng) { wr(e, randI16(rng)); }
// Same mix as the 16-bit generator: special values for a third, then mostly -200..200, else the
// low 32 bits of the random number. The arithmetic is done in 64 bits so that subtracting 200 is
// not done on an unsigned value.
void genI32(uint8_t* e, std::mt19937_64& rng) {
  static const int32_t sp[] = {0, 1, -1, 10, 11, -5, 5, 6, -6, INT32_MIN, INT32_MAX, 100, -100};
  wr(e, rng() % 3 == 0 ? sp[rng() % std::size(sp)] : static_cast<int32_t>(rng() % 4 ? static_cast<int64_t>(rng() % 401) - 200 : static_cast<int64_t>(rng())));
}
void genCI16(uint8_t* e, std::mt19937_64& rng) {
  int16_t re = randI16(rng), im = randI16(rng);
  // One element in eight gets equal extreme parts. Zero reaches the special case for a zero
  // magnitude, and (-32768, -32768) gives the largest squared magnitude, 2 * 2^30 = 2147483648,
  // one more than a signed 32-bit sum can hold.
  if (rng() % 8 == 0) re = im = rng() % 2 ? 0 : -32768;
  wr(e, re, 0), wr(e, im, 1);
}
void genCF64(uint8_t* e, std::mt19937_64& rng) {
  double re = arithtest::randomDouble(rng) * 1e-12, im = arithtest::randomDouble(rng) * 1e-12;
  // A real part of zero with either sign of imaginary zero makes the squared magnitude exactly
  // zero while leaving a sign bit that the below form has to preserve.
  if (rng() % 8 == 0) re = 0.0, im = rng() % 2 ? -0.0 : 0.0;
  // (3, 4) has a squared magnitude of exactly 25, so with a level of 5 it sits on the boundary and
  // shows whether a comparison is strict.
  if (rng() % 16 == 0) re = 3, im = 4;
  wr(e, re, 0), wr(e, im, 1);
}
void genCF32(uint8_t* e, std::mt19937_64& rng) {
  float re = arithtest::randomFloat(rng) * 1e-5f, im = arithtest::randomFloat(rng) * 1e-5f;
  // Both parts draw their sign independently, so all four combinations of signed zero can occur.
  if (rng() % 8 == 0) re = rng() % 2 ? -0.0f : 0.0f, im = rng() % 2 ? -0.0f : 0.0f;
  if (rng() % 16 == 0) re = 3, im = 4;
  wr(e, re, 0), wr(e, im, 1);
}

// ---- per-element models ----

template <class T, class B>
B outsideBits(T x, T lo, T vlo, T hi, T vhi, bool below, bool above) {
  // Builds all-ones or all-zeros masks and combines bit patterns instead of branching. If lo lies
  // above hi, an element can be both below and above, and the two replacement values are then
  // ORed: with lo 10, vlo 1, hi 0, vhi 2, the input 5 gives 1 | 2 = 3. The input's own bits
  // survive only when neither mask is set.
  const B m = bitsAs<B>(x), bl = below ? ~B(0) : 0, ab = above ? ~B(0) : 0;
  return (bitsAs<B>(vlo) & bl) | (bitsAs<B>(vhi) & ab) | (m & ~(bl | ab));
}
// Floats: below = not (lo <= x), above = hi < x.
template <class T, class B>
void modelOutsideFloat(const uint8_t* in, uint8_t* out, const Params& p) {
  // A NaN element fails lo <= x and also hi < x, so it counts as below and becomes vlo. A NaN lo
  // makes every element count as below, and those above hi as well get vlo ORed with vhi. A NaN hi
  // means that nothing counts as above.
  const T x = rd<T>(in), lo = T(p.v[0]), vlo = T(p.v[1]), hi = T(p.v[2]), vhi = T(p.v[3]);
  wr(out, outsideBits<T, B>(x, lo, vlo, hi, vhi, !(lo <= x), hi < x));
}
void modelOutsideI16(const uint8_t* in, uint8_t* out, const Params& p) {
  // Levels and values are cut to their low 16 bits by way of int32, and the comparison is then
  // signed. Elements equal to lo or hi are kept.
  const int16_t x = rd<int16_t>(in), lo = int16_t(int32_t(p.v[0])), vlo = int16_t(int32_t(p.v[1])),
                hi = int16_t(int32_t(p.v[2])), vhi = int16_t(int32_t(p.v[3]));
  wr(out, outsideBits<int16_t, uint16_t>(x, lo, vlo, hi, vhi, lo > x, x > hi));
}
void modelOutsideI32(const uint8_t* in, uint8_t* out, const Params& p) {
  const int32_t x = rd<int32_t>(in), lo = int32_t(p.v[0]), vlo = int32_t(p.v[1]), hi = int32_t(p.v[2]), vhi = int32_t(p.v[3]);
  wr(out, outsideBits<int32_t, uint32_t>(x, lo, vlo, hi, vhi, lo > x, x > hi));
}

// Complex 16-bit clip: exact m; sqrt(L^2 / m) in double; |p| s + bias,
// truncated, at most 32767, with p's sign.
void modelClipComplexI16(const uint8_t* in, uint8_t* out, const Params& p) {
  // Only the low 16 bits of the level count: 0x10003 acts as level 3.
  const int16_t level = static_cast<int16_t>(static_cast<int32_t>(p.v[0]));
  const bool above = p.relation != 0;
  // The sums are 64-bit because two parts of -32768 give 2^31, which overflows int32. Squaring the
  // level drops its sign, so -7 and 7 select the same elements.
  const int64_t re = rd<int16_t>(in, 0), im = rd<int16_t>(in, 1), m = re * re + im * im, l2 = int64_t(level) * level;
  std::memcpy(out, in, 4);
  // Both comparisons are strict, so an element exactly on the level keeps its bits: (3, 4) at
  // level 5 has m = 25 = l2 and returns unchanged. This also means that a zero element at level 0
  // never gets as far as the division.
  if (above ? !(m > l2) : !(m < l2)) return;
  // A zero element has no direction to scale and would divide by zero. It becomes the level itself
  // as a real number, sign included, so level -7 turns (0, 0) into (-7, 0).
  if (!above && m == 0) {
    wr<int16_t>(out, level, 0), wr<int16_t>(out, 0, 1);
    return;
  }
  // The factor comes from one division and one root: at level 5 the element (6, 8) gives 25 / 100,
  // s = 0.5 and the result (3, 4).
  const double s = sqrtsd(static_cast<double>(l2) / static_cast<double>(m));
  // The two forms round their parts in different directions. Above, (10, 10) at level 10 scales to
  // about 7.07 and comes out as (7, 7). Below, (1, 2) at level 5 scales to about 2.236 and 4.472
  // and comes out as (3, 5), while a product that is already whole stays put, as in (3, 4) at
  // level 10 giving (6, 8).
  const double bias = above ? dbl(0x3DAB7CDFD9D7BDBBull) : dbl(0x3FEFFFFFFFFA4190ull);
  for (int k = 0; k < 2; ++k) {
    // Scaling works on the absolute value and the sign is put back last, so truncation acts the
    // same way on both signs: (1, 2) and (-2, 1) at level 5 give (3, 5) and (-5, 3).
    const int64_t part = k ? im : re;
    double a = static_cast<double>(part < 0 ? -part : part) * s;
    a = a + bias;
    int64_t q = static_cast<int64_t>(a);  // toward zero
    // The cap is needed for level -32768, whose square gives (1, 0) a factor of 32768, one more
    // than int16 can hold. The result is 32767, and for (-1, 0) it is -32767, so a scaled part
    // never becomes -32768.
    if (q > 32767) q = 32767;
    wr<int16_t>(out, static_cast<int16_t>(part >= 0 ? q : -q), k);
  }
}

// Complex-double clip: ordered flags; f = sqrt(L / m); below and m == 0:
// the level as the real part.
void modelClipComplexF64(const uint8_t* in, uint8_t* out, const Params& p) {
  // As in the integer model the level acts through its square, so -10 and 10 give the same factor.
  const double level = p.v[0], l2 = level * level;
  const double re = rd<double>(in, 0), im = rd<double>(in, 1), m = re * re + im * im;
  std::memcpy(out, in, 16);
  const bool above = p.relation != 0;
  // An ordered comparison with NaN is false, so a NaN in the element or in the level leaves the
  // element untouched, payload included.
  if (!(above ? l2 < m : m < l2)) return;
  // Only the real part is stored here; the copy made above already carries the imaginary bits, so
  // (0, -0.0) at level 2 becomes (2, -0.0).
  if (!above && m == 0) {
    wr(out, level, 0);
    return;
  }
  // At level 2.5 the element (3, 4) gives 6.25 / 25, so f = 0.5 and the result is (1.5, 2). A
  // square that overflows is followed as it stands: (1e200, 5) at level 1 has an infinite m, a
  // factor of 0 and the result (0, 0).
  const double f = sqrtsd(l2 / m);
  wr(out, re * f, 0), wr(out, im * f, 1);
}

// One model covers float and double in both directions. The level is narrowed to T before
// squaring, so the float form rounds as a float kernel would rather than using a double square.
template <class T, bool Above>
void modelReplaceComplex(const uint8_t* in, uint8_t* out, const Params& p) {
  const T l = T(p.v[0]), l2 = l * l;
  const T re = rd<T>(in, 0), im = rd<T>(in, 1), s = re * re + im * im;
  // Doubles: below m < L, above not (m <= L). Floats: below keeps
  // not (s < L2), above keeps s <= L2: the same selections.
  const bool replace = Above ? !(s <= l2) : s < l2;
  std::memcpy(out, in, 2 * sizeof(T));
  // The two forms treat NaN in opposite ways. With a NaN magnitude or level, s < l2 is false and
  // the below form keeps the element, while !(s <= l2) is true and the above form replaces it.
  // Both parts are replaced together.
  if (replace) wr(out, T(p.v[1]), 0), wr(out, T(p.v[2]), 1);
}

// Exact integer counterpart of the floating replace. The level is cut to 16 bits first: 65539 acts
// as 3, so with l2 = 9 the below form replaces (2, 2), whose m is 8, and keeps (3, 0), whose m
// equals 9.
template <bool Above>
void modelReplaceComplexI16(const uint8_t* in, uint8_t* out, const Params& p) {
  const int64_t l = static_cast<int16_t>(static_cast<int32_t>(p.v[0])), l2 = l * l;
  const int64_t re = rd<int16_t>(in, 0), im = rd<int16_t>(in, 1), m = re * re + im * im;
  std::memcpy(out, in, 4);
  if (Above ? m > l2 : m < l2)
    wr<int16_t>(out, static_cast<int16_t>(int32_t(p.v[1])), 0), wr<int16_t>(out, static_cast<int16_t>(int32_t(p.v[2])), 1);
}

// Complex-float clip: selected above when L2 < s, below when not L2 <= s;
// a selected element times f = (y h)(3 - (s y) y), y = rsqrt(s); a selected
// zero in the below form gets re + (h + h) and the factor of L2. Others keep
// their bits.
void modelClipComplexF32(const uint8_t* in, uint8_t* out, const Params& p) {
  // The factor is level times one refinement step of y towards 1/sqrt(s), with the step's one half
  // folded into h. With an exact y for (3, 4) at level 2.5 the numbers are s = 25, y = 0.2, h =
  // 1.25 and f = 0.25 * (3 - 1) = 0.5, giving (1.5, 2).
  const float level = static_cast<float>(p.v[0]), l2 = level * level, h = level * 0.5f, three = 3.0f;
  const bool above = p.relation == 1;
  float re = rd<float>(in, 0), im = rd<float>(in, 1);
  float s = re * re + im * im;
  std::memcpy(out, in, 8);
  // The below test is written as a negation, so a NaN magnitude or level selects the element and
  // sends it through the arithmetic. In the above form NaN is not selected and the bits stay.
  if (!(above ? l2 < s : !(l2 <= s))) return;
  // This has to come before the start value is taken, because the reciprocal root of zero is
  // infinite. With re set to the level and s to its square, the factor comes out near 1 and the
  // element ends up as about (level, im).
  if (!above && s == 0.0f) re = re + (h + h), s = l2;
  const float y = rsqrtss(s);
  // The grouping of the products is part of the model: each one rounds, so regrouping them would
  // change the last bits and fail the exact comparison.
  const float f = (y * h) * (three - (s * y) * y);
  wr(out, re * f, 0), wr(out, im * f, 1);
}

template <class T>
void modelClipBelowAbs(const uint8_t* in, uint8_t* out, const Params& p) {
  using B = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  const T level = T(p.v[0]);
  // For an ordinary level, negation flips just the sign, so m is the sign bit. Level +0.0 is
  // different: 0 - 0 is +0.0 again, m is empty and the signs are not set apart, so -1 becomes 0.
  // Level -0.0 does give the sign bit, and -5 stays -5. A NaN level also leaves m empty.
  const B m = bitsAs<B>(T(T(0) - level)) ^ bitsAs<B>(level);
  const B x = rd<B>(in);
  // The maximum is taken on the magnitude and the sign is ORed back: -0.5 at level 2 gives 0.5,
  // then 2, then -2. A NaN element loses to the level but keeps its sign, so a negative NaN
  // becomes -2.
  wr(out, bitsAs<B>(maxOp(bitsAs<T>(B(x & ~m)), level)) | (x & m));
}
template <class T>
void modelClipAboveAbs(const uint8_t* in, uint8_t* out, const Params& p) {
  // The minimum runs before the maximum, and the order shows at the edges. A NaN takes the level
  // in the first step and keeps it, so even a negative NaN gives +2 at level 2. With level -3 the
  // lower bound is 3, and all inputs end at 3.
  const T level = T(p.v[0]), nl = T(0) - level;
  wr(out, maxOp(minOp(rd<T>(in), level), nl));
}

// Goes through int64 because converting a double straight to a type too small for it is undefined.
// The second cast then keeps the low bits, so 0x1FFFF as int16 is -1. NaN must not reach this
// function.
template <class T>
T intLevel(const Params& p, int k = 0) { return static_cast<T>(static_cast<int64_t>(p.v[k])); }

const double kNaN = std::nan("");

// Builds the table once, on first use, and never changes it afterwards, so references to its rows
// stay valid for the whole run. Rows differ mostly in the adapter, which matches the kernel's
// signature, and share a model wherever an in-place and a copying kernel follow the same rule.
const std::vector<TKernel>& tkernels() {
  using namespace vp;
  static const std::vector<TKernel> all = [] {
    std::vector<TKernel> v;
    // The entries are lo, vlo, hi, vhi. The sets cover equal bounds, signed zeros, a NaN on either
    // end and, last, a lo above hi; narrowed to float, both bounds of that last set become zero.
    const std::vector<Params> fLevels = {{{-0.5, -7.0, 0.5, 7.0}}, {{0.0, -1.0, 0.0, 1.0}}, {{-0.0, 2.0, -0.0, 3.0}},
                                         {{kNaN, dbl(0x4000000000000001ull), 1.0, 5.0}}, {{-1.0, -2.0, kNaN, 2.0}},
                                         {{1e-300, 9.0, 1e-310, 4.0}}};
    // The sets with lo above hi exercise the overlap: with 5, 0x5555, -5 and 0x2AAA, the input 0
    // is on both sides and becomes 0x5555 | 0x2AAA = 0x7FFF. The set from -32768 to 32767 must
    // leave all values alone.
    const std::vector<Params> iOutside = {{{-100, -1, 100, 1}}, {{10, 1, 0, 2}}, {{0, -1, 0, 1}}, {{-32768, 7, 32767, 9}},
                                          {{5, 0x5555, -5, 0x2AAA}}};
    v.push_back({"ReplaceOutsideF64", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   // The floating-point kernels take their levels and values by address, so these
                   // are laid out in a local array that lives for the duration of the call. The
                   // integer kernels take theirs by value.
                   const double a[4] = {p.v[0], p.v[1], p.v[2], p.v[3]};
                   fn(static_cast<const double*>(s), static_cast<double*>(d), n, a, a + 1, a + 2, a + 3);
                 }),
                 modelOutsideFloat<double, uint64_t>, genF64, fLevels});
    v.push_back({"ReplaceOutsideF32InPlace", 4, true,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideF32InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   const float a[4] = {float(p.v[0]), float(p.v[1]), float(p.v[2]), float(p.v[3])};
                   fn(static_cast<float*>(d), n, a, a + 1, a + 2, a + 3);
                 }),
                 modelOutsideFloat<float, uint32_t>, genF32, fLevels});
    v.push_back({"ReplaceOutsideF32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float a[4] = {float(p.v[0]), float(p.v[1]), float(p.v[2]), float(p.v[3])};
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, a, a + 1, a + 2, a + 3);
                 }),
                 modelOutsideFloat<float, uint32_t>, genF32, fLevels});
    v.push_back({"ReplaceOutsideI16InPlace", 2, true,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideI16InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   fn(static_cast<int16_t*>(d), n, intLevel<int32_t>(p, 0), intLevel<int32_t>(p, 1), intLevel<int32_t>(p, 2), intLevel<int32_t>(p, 3));
                 }),
                 modelOutsideI16, genI16, iOutside});
    v.push_back({"ReplaceOutsideI16", 2, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p, 0), intLevel<int32_t>(p, 1),
                      intLevel<int32_t>(p, 2), intLevel<int32_t>(p, 3));
                 }),
                 modelOutsideI16, genI16, iOutside});
    // The two extremes make one direction a no-op and the other a constant: clipping below at
    // INT32_MIN changes nothing, while clipping above at INT32_MIN turns everything into
    // INT32_MIN.
    const std::vector<Params> i32Levels = {{{0}}, {{10}}, {{-5}}, {{INT32_MIN}}, {{INT32_MAX}}, {{100}}};
    auto clipBelowI32 = [](const uint8_t* in, uint8_t* out, const Params& p) {
      const int32_t x = rd<int32_t>(in), l = intLevel<int32_t>(p);
      wr(out, x < l ? l : x);
    };
    auto clipAboveI32 = [](const uint8_t* in, uint8_t* out, const Params& p) {
      const int32_t x = rd<int32_t>(in), l = intLevel<int32_t>(p);
      wr(out, x > l ? l : x);
    };
    v.push_back({"ClipBelowI32InPlace", 4, true,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipBelowI32InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   fn(static_cast<int32_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 clipBelowI32, genI32, i32Levels});
    v.push_back({"ClipBelowI32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipBelowI32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int32_t*>(s), static_cast<int32_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 clipBelowI32, genI32, i32Levels});
    // The last set has bits above the low 16 in both entries, so a kernel has to cut them itself:
    // the level acts as 3 and the value as -1.
    const std::vector<Params> i16Replace = {{{0, 9}}, {{-32768, 7}}, {{32767, 7}}, {{100, -1}}, {{-5, 0x7FFF}}, {{0x10003, 0x1FFFF}}};
    v.push_back({"ReplaceBelowI16", 2, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceBelowI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p, 0), intLevel<int32_t>(p, 1));
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const int16_t x = rd<int16_t>(in), l = intLevel<int16_t>(p, 0);
                   wr(out, x < l ? intLevel<int16_t>(p, 1) : x);
                 },
                 genI16, i16Replace});
    v.push_back({"ReplaceAboveI16", 2, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceAboveI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p, 0), intLevel<int32_t>(p, 1));
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const int16_t x = rd<int16_t>(in), l = intLevel<int16_t>(p, 0);
                   wr(out, x > l ? intLevel<int16_t>(p, 1) : x);
                 },
                 genI16, i16Replace});
    // Relations 4 and -1 are there to pin down that any nonzero relation selects the above form in
    // this kernel.
    const std::vector<Params> cLevels = {{{5}, 1}, {{5}, 0}, {{10}, 0}, {{-7}, 0}, {{0}, 1}, {{0}, 0}, {{-32768}, 0},
                                         {{32767}, 1}, {{-32768}, 4}, {{100}, -1}, {{0x10003}, 0}};
    v.push_back({"ClipComplexI16", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipComplexI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(intLevel<int32_t>(p), static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, p.relation);
                 }),
                 modelClipComplexI16, genCI16, cLevels});
    const std::vector<Params> fClip = {{{1.0}, 1}, {{0.0}, 0}, {{-0.0}, 1}, {{kNaN}, 1}, {{kNaN}, 0}, {{0.5}, 4}, {{-2.0}, 0}};
    auto clipF32 = [](const uint8_t* in, uint8_t* out, const Params& p) {
      const float x = rd<float>(in), l = float(p.v[0]);
      // The element is the first operand, so a NaN element becomes the level, a NaN level turns
      // all elements into NaN, and a zero equal to the level takes the level's sign: -0.0 at level
      // 0.0 gives 0.0.
      wr(out, p.relation == 1 ? minOp(x, l) : maxOp(x, l));
    };
    v.push_back({"ClipF32InPlace", 4, true,
                 levels(VP_LEVEL_TABLE(0, 1, vpClipF32InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]);
                   fn(&l, static_cast<float*>(d), n, p.relation);
                 }),
                 clipF32, genF32, fClip});
    v.push_back({"ClipF32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 1, vpClipF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]);
                   fn(&l, static_cast<const float*>(s), static_cast<float*>(d), n, p.relation);
                 }),
                 clipF32, genF32, fClip});
    v.push_back({"ClipI16", 2, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(intLevel<int32_t>(p), static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, p.relation);
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const int16_t x = rd<int16_t>(in), l = intLevel<int16_t>(p);
                   // Here 0 alone means below, unlike the float clip; relation 4 at level 100
                   // brings 150 down to 100.
                   wr(out, p.relation == 0 ? std::max(x, l) : std::min(x, l));
                 },
                 genI16, {{{-1}, 1}, {{100}, 0}, {{0}, 4}, {{-32768}, 0}, {{32767}, 1}}});
    const std::vector<Params> fReplace = {{{0.0, 9.0}}, {{1.0, -0.0}}, {{kNaN, 9.0}}, {{-0.0, kNaN}}, {{1e-40, 2.0}}};
    v.push_back({"ReplaceBelowF32", 4, false,
                 levels(VP_LEVEL_TABLE(1, 4, vpReplaceBelowF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float a[2] = {float(p.v[0]), float(p.v[1])};
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, a, a + 1);
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const float x = rd<float>(in), l = float(p.v[0]);
                   // NaN fails l <= x, so the below form replaces it, and a NaN level replaces all
                   // elements. An element equal to the level keeps its bits, so -0.0 survives
                   // level 0.0.
                   wr(out, l <= x ? x : float(p.v[1]));
                 },
                 genF32, fReplace});
    v.push_back({"ReplaceAboveF32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 1, vpReplaceAboveF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float a[2] = {float(p.v[0]), float(p.v[1])};
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, a, a + 1);
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const float x = rd<float>(in), l = float(p.v[0]);
                   // The above form uses the opposite test: l < x is false for NaN, so a NaN
                   // element stays, and a NaN level replaces nothing.
                   wr(out, !(l < x) ? x : float(p.v[1]));
                 },
                 genF32, fReplace});
    const std::vector<Params> cfLevels = {{{2.5}, 1}, {{10.0}, 0}, {{2.0}, 0}, {{-2.0}, 0}, {{0.0}, 1}, {{0.0}, 0},
                                          {{kNaN}, 0}, {{kNaN}, 1}, {{1e-6}, 4}, {{1e-6}, 0}, {{-10.0}, 1}};
    // The closing 8 in this row is nanPart: the kernel multiplies its elements, so NaN doubles are
    // compared as NaN rather than by payload. The complex-float clips use 4 for the same reason,
    // and the replace rows leave it out because they only copy.
    v.push_back({"ClipComplexF64", 16, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipComplexF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const double l = p.v[0];
                   fn(&l, static_cast<const double*>(s), static_cast<double*>(d), n, p.relation);
                 }),
                 modelClipComplexF64, genCF64, cfLevels, 8});
    const std::vector<Params> crLevels = {{{5, 9, -9}}, {{-5, 1, 2}}, {{0, 7, 8}}, {{kNaN, 7, 8}}, {{1e-6, -0.0, kNaN}}};
    auto cf64Replace = [&](const char* name, auto table, auto model, bool inPlace) {
      v.push_back({name, 16, inPlace, levels(table, [](auto fn, const void* s, void* d, int n, const Params& p) {
                     const double l = p.v[0], val[2] = {p.v[1], p.v[2]};
                     // Picks the call by what the kernel accepts. In-place kernels take one data
                     // pointer and copying kernels two, and the untaken branch must not be
                     // compiled since its argument list would not match.
                     if constexpr (std::is_invocable_v<decltype(fn), double*, int, const double*, const double*>) {
                       fn(static_cast<double*>(d), n, &l, val);
                     } else {
                       fn(static_cast<const double*>(s), static_cast<double*>(d), n, &l, val);
                     }
                   }),
                   model, genCF64, crLevels});
    };
    cf64Replace("ReplaceBelowComplexF64InPlace", VP_LEVEL_TABLE(0, 4, vpReplaceBelowComplexF64InPlaceKernel),
                modelReplaceComplex<double, false>, true);
    cf64Replace("ReplaceBelowComplexF64", VP_LEVEL_TABLE(0, 4, vpReplaceBelowComplexF64Kernel), modelReplaceComplex<double, false>, false);
    cf64Replace("ReplaceAboveComplexF64InPlace", VP_LEVEL_TABLE(0, 4, vpReplaceAboveComplexF64InPlaceKernel),
                modelReplaceComplex<double, true>, true);
    cf64Replace("ReplaceAboveComplexF64", VP_LEVEL_TABLE(0, 4, vpReplaceAboveComplexF64Kernel), modelReplaceComplex<double, true>, false);
    const std::vector<Params> ciReplace = {{{5, 9, 9}}, {{0, 1, -1}}, {{-32768, 7, 7}}, {{0x10003, 2, 3}}, {{-5, -32768, 32767}}};
    v.push_back({"ReplaceBelowComplexI16", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceBelowComplexI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const int16_t val[2] = {intLevel<int16_t>(p, 1), intLevel<int16_t>(p, 2)};
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p), val);
                 }),
                 modelReplaceComplexI16<false>, genCI16, ciReplace});
    v.push_back({"ReplaceAboveComplexI16", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceAboveComplexI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const int16_t val[2] = {intLevel<int16_t>(p, 1), intLevel<int16_t>(p, 2)};
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p), val);
                 }),
                 modelReplaceComplexI16<true>, genCI16, ciReplace});
    v.push_back({"ClipF64", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const double l = p.v[0];
                   fn(&l, static_cast<const double*>(s), static_cast<double*>(d), n, p.relation);
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const double x = rd<double>(in), l = p.v[0];
                   wr(out, p.relation == 0 ? maxOp(x, l) : minOp(x, l));
                 },
                 genF64, {{{1.0}, 1}, {{0.0}, 0}, {{-0.0}, 1}, {{kNaN}, 0}, {{kNaN}, 7}, {{1e-310}, 0}}});
    const std::vector<Params> dReplace = {{{1.0, 9.0}}, {{0.0, -0.0}}, {{kNaN, 9.0}}, {{-0.0, kNaN}}, {{1e-310, 2.0}}};
    v.push_back({"ReplaceBelowF64", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceBelowF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const double a[2] = {p.v[0], p.v[1]};
                   fn(static_cast<const double*>(s), static_cast<double*>(d), n, a, a + 1);
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const double x = rd<double>(in);
                   wr(out, p.v[0] <= x ? x : p.v[1]);
                 },
                 genF64, dReplace});
    v.push_back({"ReplaceAboveF64", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceAboveF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const double a[2] = {p.v[0], p.v[1]};
                   fn(static_cast<const double*>(s), static_cast<double*>(d), n, a, a + 1);
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const double x = rd<double>(in);
                   wr(out, !(p.v[0] < x) ? x : p.v[1]);
                 },
                 genF64, dReplace});
    const std::vector<Params> cf32Levels = {{{2.5}, 1}, {{10.0}, 0}, {{2.0}, 0}, {{1e-5}, 0}, {{1e-5}, 1}, {{kNaN}, 0},
                                            {{kNaN}, 1}, {{0.0}, 1}, {{0.0}, 0}, {{-2.0}, 4}, {{-2.0}, 1}};
    v.push_back({"ClipComplexF32InPlace", 8, true,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipComplexF32InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]);
                   fn(&l, static_cast<float*>(d), n, p.relation);
                 }),
                 modelClipComplexF32, genCF32, cf32Levels, 4});
    v.push_back({"ClipComplexF32", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipComplexF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]);
                   fn(&l, static_cast<const float*>(s), static_cast<float*>(d), n, p.relation);
                 }),
                 modelClipComplexF32, genCF32, cf32Levels, 4});
    const std::vector<Params> cf32Replace = {{{5, 9, 9}}, {{-5, 1, kNaN}}, {{kNaN, 7, 8}}, {{0.0, -0.0, 3}}, {{1e-5, 2, 3}}};
    v.push_back({"ReplaceBelowComplexF32", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceBelowComplexF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]), val[2] = {float(p.v[1]), float(p.v[2])};
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, &l, val);
                 }),
                 modelReplaceComplex<float, false>, genCF32, cf32Replace});
    v.push_back({"ReplaceAboveComplexF32", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceAboveComplexF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]), val[2] = {float(p.v[1]), float(p.v[2])};
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, &l, val);
                 }),
                 modelReplaceComplex<float, true>, genCF32, cf32Replace});
    v.push_back({"ClipAboveI32InPlace", 4, true,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipAboveI32InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   fn(static_cast<int32_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 clipAboveI32, genI32, i32Levels});
    v.push_back({"ClipAboveI32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipAboveI32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int32_t*>(s), static_cast<int32_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 clipAboveI32, genI32, i32Levels});
    // In the last set the bounds span the whole int32 range, so no element may be replaced by 3 or
    // 4.
    const std::vector<Params> i32Outside = {{{-5, -100, 5, 100}}, {{0, -1, 0, 1}}, {{10, 1, 0, 2}}, {{INT32_MIN, 3, INT32_MAX, 4}}};
    v.push_back({"ReplaceOutsideI32InPlace", 4, true,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideI32InPlaceKernel), [](auto fn, const void*, void* d, int n, const Params& p) {
                   fn(static_cast<int32_t*>(d), n, intLevel<int32_t>(p, 0), intLevel<int32_t>(p, 1), intLevel<int32_t>(p, 2), intLevel<int32_t>(p, 3));
                 }),
                 modelOutsideI32, genI32, i32Outside});
    v.push_back({"ReplaceOutsideI32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpReplaceOutsideI32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int32_t*>(s), static_cast<int32_t*>(d), n, intLevel<int32_t>(p, 0), intLevel<int32_t>(p, 1),
                      intLevel<int32_t>(p, 2), intLevel<int32_t>(p, 3));
                 }),
                 modelOutsideI32, genI32, i32Outside});
    const std::vector<Params> absLevels = {{{2.0}}, {{0.0}}, {{-0.0}}, {{-3.0}}, {{kNaN}}, {{INFINITY}}, {{1e-310}}};
    v.push_back({"ClipBelowAbsF32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipBelowAbsF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]);
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, &l);
                 }),
                 modelClipBelowAbs<float>, genF32, absLevels});
    v.push_back({"ClipBelowAbsF64", 8, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipBelowAbsF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const double l = p.v[0];
                   fn(static_cast<const double*>(s), static_cast<double*>(d), n, &l);
                 }),
                 modelClipBelowAbs<double>, genF64, absLevels});
    v.push_back({"ClipAboveAbsF32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 1, vpClipAboveAbsF32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const float l = float(p.v[0]);
                   fn(static_cast<const float*>(s), static_cast<float*>(d), n, &l);
                 }),
                 modelClipAboveAbs<float>, genF32, absLevels});
    v.push_back({"ClipAboveAbsF64", 8, false,
                 levels(VP_LEVEL_TABLE(0, 1, vpClipAboveAbsF64Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   const double l = p.v[0];
                   fn(static_cast<const double*>(s), static_cast<double*>(d), n, &l);
                 }),
                 modelClipAboveAbs<double>, genF64, absLevels});
    const std::vector<Params> i16Abs = {{{100}}, {{32767}}, {{0}}, {{1}}, {{-5}}, {{-32768}}};
    v.push_back({"ClipAboveAbsI16", 2, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipAboveAbsI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   // Negating happens in int and is then cut to 16 bits, so for level -32768 the
                   // lower bound wraps back to -32768.
                   const int16_t l = intLevel<int16_t>(p), nl = static_cast<int16_t>(-l);
                   wr(out, std::max<int16_t>(std::min<int16_t>(rd<int16_t>(in), l), nl));
                 },
                 genI16, i16Abs});
    v.push_back({"ClipBelowAbsI16", 2, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipBelowAbsI16Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int16_t*>(s), static_cast<int16_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   // On the unsigned patterns: t = max(u, level), then min(t, -level).
                   const uint16_t u = rd<uint16_t>(in), l = static_cast<uint16_t>(intLevel<int16_t>(p)), k = static_cast<uint16_t>(-l);
                   // Seen as unsigned numbers, negative inputs are the large ones. At level 100,
                   // -50 is 65486, passes the maximum and is cut to 65436, which is -100; 50 is
                   // raised to 100. At level 0 the upper limit is 0 as well, so every input gives
                   // 0.
                   const uint16_t t = std::max(u, l);
                   wr(out, std::min(t, k));
                 },
                 genI16, i16Abs});
    const std::vector<Params> i32Abs = {{{100}}, {{0}}, {{INT32_MAX}}, {{-5}}, {{INT32_MIN}}, {{1}}};
    v.push_back({"ClipAboveAbsI32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipAboveAbsI32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int32_t*>(s), static_cast<int32_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   // Subtracting in unsigned arithmetic lets INT32_MIN wrap to itself; a plain
                   // signed negation would overflow.
                   const int32_t x = rd<int32_t>(in), l = intLevel<int32_t>(p), nl = static_cast<int32_t>(0u - static_cast<uint32_t>(l));
                   const int32_t a = l > x ? x : l;
                   wr(out, a > nl ? a : nl);
                 },
                 genI32, i32Abs});
    v.push_back({"ClipBelowAbsI32", 4, false,
                 levels(VP_LEVEL_TABLE(0, 4, vpClipBelowAbsI32Kernel), [](auto fn, const void* s, void* d, int n, const Params& p) {
                   fn(static_cast<const int32_t*>(s), static_cast<int32_t*>(d), n, intLevel<int32_t>(p));
                 }),
                 [](const uint8_t* in, uint8_t* out, const Params& p) {
                   const int32_t x = rd<int32_t>(in), l = intLevel<int32_t>(p), nl = static_cast<int32_t>(0u - static_cast<uint32_t>(l));
                   // Splits on the sign instead of using unsigned order, so level 0 behaves
                   // differently from the 16-bit form: 5 and -5 both stay as they are. An input of
                   // 0 counts as positive and rises to the level.
                   wr(out, x > -1 ? (x > l ? x : l) : (nl > x ? x : nl));
                 },
                 genI32, i32Abs});
    return v;
  }();
  return all;
}

// Looks a row up by its exact name. An unknown name throws, so a misspelt case fails loudly
// instead of testing nothing.
const TKernel& tkernel(const std::string& name) {
  for (const TKernel& k : tkernels())
    if (k.name == name) return k;
  throw std::runtime_error(name);
}

constexpr uint32_t kModes[] = {0x1F80, 0x1F80 | 0x8040, 0x1F80 | 0x6000};  // default, DAZ+FTZ, toward zero

// ---- every kernel against its model ----

TEST(ThresholdKernels, MatchTheirModelsAtEveryLengthOffsetAndMode) {
  // The fixed seed makes a failure repeat with the same data on the next run.
  std::mt19937_64 rng(10);
  for (const TKernel& k : tkernels()) {
    SCOPED_TRACE(k.name);
    // Beyond two main-loop turns plus the longest head and tail.
    const int maxN = k.elem == 2 ? 56 : 40;
    // Counts length and offset combinations to rotate through the parameter sets, since running
    // all sets for each combination would multiply the work. All levels and modes of one
    // combination share the same set and input.
    int round = 0;
    for (int n = 1; n <= maxN; ++n) {
      // Steps through all 16 offsets up to length 40. Longer vectors, which occur only for 2-byte
      // elements, use a thinner pattern that alternates steps of 1 and 3: 0, 1, 4, 5, 8, 9, 12,
      // 13.
      for (size_t off = 0; off < 16; off += n <= 40 || off % 4 == 0 ? 1 : 3, ++round) {
        // The parity of n + off alternates the guarded side, so for a given length, overruns are
        // looked for at the front at some offsets and at the back at others.
        const auto side = (n + off) % 2 ? vpkit::GuardSide::Front : vpkit::GuardSide::Back;
        const size_t bytes = n * k.elem;
        // The source offset is shifted against the destination by 0, 4, 8 or 12 bytes depending on
        // n: by 12 for n = 1, by 8 for n = 2 and by 0 for n = 6. This covers pairs that share an
        // alignment as well as pairs that do not.
        vpkit::GuardedBytes src(bytes, (off + 8 * (n % 2) + 4 * (n % 3)) % 16, side), dst(bytes, off, side);
        std::vector<uint8_t> in(bytes), want(bytes);
        for (int i = 0; i < n; ++i) k.gen(in.data() + i * k.elem, rng);
        const Params& p = k.params[round % k.params.size()];
        for (int level = 0; level < 5; ++level) {
          if (!k.at[level] || !vpkit::levelSupported(level)) continue;
          for (uint32_t mode : kModes) {
            // The rounding mode matters only to kernels that compute.
            if ((mode & 0x6000) && !k.nanPart && k.name != "ClipComplexI16") continue;
            vpkit::MxcsrGuard guard;
            // The mode is set before the model runs as well as the kernel, because the models
            // execute real minimum, maximum and root instructions, and their results depend on the
            // denormal and rounding bits.
            vpkit::writeMxcsr(mode);
            for (int i = 0; i < n; ++i) k.one(in.data() + i * k.elem, want.data() + i * k.elem, p);
            std::memcpy(src.bytes(), in.data(), bytes);
            // The fill pattern makes a skipped element stand out, since a destination that still
            // held an earlier result could hide a missing store. In-place kernels get the input
            // copied over it, as they read from dst.
            std::memset(dst.bytes(), 0x5A, bytes);
            if (k.oneVector) std::memcpy(dst.bytes(), in.data(), bytes);
            k.at[level](src.bytes(), dst.bytes(), n, p);
            // The control word is read right after the kernel and the saved one restored before
            // any assertion, so the comparison and the printing run in the normal mode.
            const uint32_t after = vpkit::readMxcsr();
            vpkit::writeMxcsr(guard.saved());
            // The low six bits are sticky exception flags that arithmetic may set, so they are
            // masked out. Everything else, such as rounding and denormal control, must be as it
            // was before the call.
            ASSERT_EQ(after & ~0x3Fu, mode) << "level " << level;
            for (int i = 0; i < n; ++i)
              ASSERT_TRUE(sameElement(k, dst.bytes() + i * k.elem, want.data() + i * k.elem))
                  << "level " << level << " n " << n << " dst offset " << off << " element " << i << " level param "
                  << p.v[0] << " relation " << p.relation << " mode " << std::hex << mode;
            // Even for in-place kernels the source has to stay the same, because they are not
            // meant to touch that pointer.
            ASSERT_EQ(std::memcmp(src.bytes(), in.data(), bytes), 0) << "source changed, level " << level;
            ASSERT_TRUE(src.canariesIntact() && dst.canariesIntact()) << "level " << level << " n " << n;
          }
        }
      }
    }
  }
}

// Out-of-place kernels called with dst equal to src.
TEST(ThresholdKernels, SourceAsDestinationGivesTheSameResults) {
  std::mt19937_64 rng(11);
  for (const TKernel& k : tkernels()) {
    if (k.oneVector) continue;
    SCOPED_TRACE(k.name);
    for (int n : {1, 2, 5, 9, 17, 33}) {
      // An offset of 2 leaves elements of 4 bytes and more off their natural alignment, so the
      // kernels have to cope with data that no whole-element head loop can align.
      for (size_t off : {0, 4, 8, 12, 2}) {
        std::vector<uint8_t> buf(n * k.elem + 16), want(n * k.elem);
        for (int i = 0; i < n; ++i) k.gen(buf.data() + off + i * k.elem, rng);
        for (const Params& p : k.params) {
          for (int level = 0; level < 5; ++level) {
            if (!k.at[level] || !vpkit::levelSupported(level)) continue;
            // A fresh copy is needed for each run because the kernel overwrites its own input. The
            // model reads from the untouched buffer, so its result does not depend on what the
            // kernel has stored.
            std::vector<uint8_t> work = buf;
            for (int i = 0; i < n; ++i) k.one(buf.data() + off + i * k.elem, want.data() + i * k.elem, p);
            k.at[level](work.data() + off, work.data() + off, n, p);
            for (int i = 0; i < n; ++i)
              ASSERT_TRUE(sameElement(k, work.data() + off + i * k.elem, want.data() + i * k.elem)) << "level " << level << " n " << n;
          }
        }
      }
    }
  }
}

// ---- stores skipped for data on the kept side ----

struct SkipCase {
  // Names the row to look up. Copying kernels may appear here too; the test calls them with the
  // same pointer for source and destination.
  const char* kernel;
  Params p;
  std::function<void(uint8_t*, std::mt19937_64&)> kept;  // an element that stays
  std::vector<int> counts;  // counts that leave no always-written element
};

// Comparing bytes cannot tell a skipped store from a store of the same value. The buffer is
// therefore made read-only during the call, and the data is chosen so that no element needs
// changing.
TEST(ThresholdKernels, InPlaceKernelsWriteNothingOnTheKeptSide) {
  auto i32In = [](int32_t lo, int32_t hi) {
    return [lo, hi](uint8_t* e, std::mt19937_64& r) {
      // The span is computed in 64 bits: from INT32_MIN to 10 it holds 2147483659 values, more
      // than int32 can count. Both ends are included, so elements equal to the level occur.
      wr(e, static_cast<int32_t>(lo + static_cast<int64_t>(r() % static_cast<uint64_t>(int64_t(hi) - int64_t(lo) + 1))));
    };
  };
  // Parts lie in -3..3, so the squared magnitude is at most 18, under the 25 of level 5. The large
  // variant has a real part of at least 100 and is far above it.
  auto ci16Small = [](uint8_t* e, std::mt19937_64& r) { wr<int16_t>(e, int16_t(r() % 7) - 3, 0), wr<int16_t>(e, int16_t(r() % 7) - 3, 1); };
  auto ci16Large = [](uint8_t* e, std::mt19937_64& r) { wr<int16_t>(e, int16_t(100 + r() % 50), 0), wr<int16_t>(e, -int16_t(r() % 90), 1); };
  // Parts stay below 1 in size, so the squared magnitude is under 2 and clearly inside level 2,
  // whose square is 4. The large variants start at 10 in the real part, which gives at least 100.
  auto cf64Small = [](uint8_t* e, std::mt19937_64& r) { wr(e, double(r() % 100) * 0.01, 0), wr(e, -double(r() % 100) * 0.01, 1); };
  auto cf64Large = [](uint8_t* e, std::mt19937_64& r) { wr(e, 10.0 + double(r() % 100), 0), wr(e, double(r() % 100), 1); };
  auto cf32Small = [](uint8_t* e, std::mt19937_64& r) { wr(e, float(r() % 100) * 0.01f, 0), wr(e, -float(r() % 100) * 0.01f, 1); };
  auto cf32Large = [](uint8_t* e, std::mt19937_64& r) { wr(e, 10.0f + float(r() % 100), 0), wr(e, float(r() % 100), 1); };
  const std::vector<int> any = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33};
  const std::vector<SkipCase> cases = {
      {"ClipBelowI32InPlace", {{0}}, i32In(0, 1000), {8, 16, 24, 40}},
      {"ClipComplexI16", {{5}, 1}, ci16Small, {4, 8, 12, 36}},
      {"ClipComplexI16", {{5}, 0}, ci16Large, {4, 8, 12, 36}},
      {"ClipComplexF64", {{2.0}, 1}, cf64Small, {2, 4, 6, 18}},
      {"ClipComplexF64", {{2.0}, 0}, cf64Large, {2, 4, 6, 18}},
      {"ReplaceBelowComplexF64InPlace", {{2.0, 9, 9}}, cf64Large, any},
      {"ReplaceAboveComplexF64InPlace", {{2.0, 9, 9}}, cf64Small, any},
      {"ClipComplexF32InPlace", {{2.0}, 1}, cf32Small, any},
      {"ClipComplexF32InPlace", {{2.0}, 0}, cf32Large, any},
      {"ClipAboveI32InPlace", {{10}}, i32In(INT32_MIN, 10), {2, 4, 6, 8, 10, 12, 14, 16, 22, 34}},
      {"ReplaceOutsideI32InPlace", {{-5, -100, 5, 100}}, i32In(-5, 5), any},
  };
  std::mt19937_64 rng(12);
  for (const SkipCase& c : cases) {
    const TKernel& k = tkernel(c.kernel);
    for (int n : c.counts) {
      vpkit::GuardedBytes buf(n * k.elem, 0);
      std::vector<uint8_t> in(n * k.elem);
      for (int i = 0; i < n; ++i) c.kept(in.data() + i * k.elem, rng);
      // The data has to be in place before the buffer is made read-only, and one copy serves all
      // levels since a passing kernel leaves it as it was.
      std::memcpy(buf.bytes(), in.data(), in.size());
      for (int level = 0; level < 5; ++level) {
        if (!k.at[level] || !vpkit::levelSupported(level)) continue;
        buf.readOnly();  // a store faults
        k.at[level](buf.bytes(), buf.bytes(), n, c.p);
        buf.writable();
        ASSERT_EQ(std::memcmp(buf.bytes(), in.data(), in.size()), 0) << c.kernel << " level " << level;
      }
    }
  }
}

// ---- the 16-bit kernels over every value ----

TEST(ThresholdKernels, SixteenBitKernelsOverEveryValue) {
  std::vector<int16_t> all(65536), got(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<int16_t>(i - 32768);
  const int16_t levelTable[] = {-32768, -32767, -100, -1, 0, 1, 2, 100, 32766, 32767};
  // Runs one kernel at its available levels over all 65536 inputs against a plain scalar rule. The
  // rules are written here independently of the table's models, so an error shared by kernel and
  // model can still show.
  auto run = [&](const char* name, const Params& p, const std::function<int16_t(int16_t)>& rule) {
    const TKernel& k = tkernel(name);
    for (int level = 0; level < 5; ++level) {
      if (!k.at[level] || !vpkit::levelSupported(level)) continue;
      // In-place kernels work on got, so it has to hold the inputs before each call.
      if (k.oneVector) got = all;
      k.at[level](all.data(), got.data(), 65536, p);
      // FAIL() returns from this lambda only, so the first wrong value ends this kernel's run
      // while the remaining levels and kernels are still tried.
      for (int i = 0; i < 65536; ++i)
        if (got[i] != rule(all[i])) FAIL() << name << " level " << level << " param " << p.v[0] << " x " << all[i] << ": " << got[i];
    }
  };
  for (int16_t l : levelTable) {
    run("ClipI16", {{double(l)}, 0}, [&](int16_t x) { return x > l ? x : l; });
    run("ClipI16", {{double(l)}, 1}, [&](int16_t x) { return x < l ? x : l; });
    run("ReplaceBelowI16", {{double(l), 77}}, [&](int16_t x) { return x < l ? int16_t(77) : x; });
    run("ReplaceAboveI16", {{double(l), -77}}, [&](int16_t x) { return x > l ? int16_t(-77) : x; });
    // Varies how the bounds relate. Up to l = 2 the upper bound lies above l, at l = 100 both are
    // 100, and at l = 32767 it is 16433, so the two sides overlap.
    const int16_t hi = static_cast<int16_t>(l / 2 + 50);
    for (const char* outside : {"ReplaceOutsideI16", "ReplaceOutsideI16InPlace"})
      run(outside, {{double(l), 0x1111, double(hi), 0x2222}}, [&](int16_t x) -> int16_t {
        // In the overlap the values are ORed: with l = 32767, the input 20000 is below lo and
        // above hi, which gives 0x1111 | 0x2222 = 0x3333.
        return (x < l ? 0x1111 : 0) | (x > hi ? 0x2222 : 0) | (x >= l && x <= hi ? x : 0);
      });
    // The clamp to [-level, level] (for the smallest level -level wraps).
    const int16_t nl = static_cast<int16_t>(-l);
    run("ClipAboveAbsI16", {{double(l)}}, [&](int16_t x) { return std::max(std::min(x, l), nl); });
    // Clip below keeps the sign: at least level for x >= 0, at most -level
    // for x < 0, in the range it serves.
    if (l >= 1)
      run("ClipBelowAbsI16", {{double(l)}}, [&](int16_t x) { return x >= 0 ? std::max(x, l) : std::min(x, nl); });
  }
}

// ---- the values the texts work through ----

struct Example {
  const char* kernel;
  Params p;
  // Complex elements take two entries in a row, real part first. in and want must have the same
  // length, since the number of compared elements is taken from in.
  std::vector<double> in, want;  // flattened parts, in the kernel's element type
};

template <class T>
std::vector<uint8_t> asBytes(const std::vector<double>& v) {
  std::vector<uint8_t> out(v.size() * sizeof(T));
  for (size_t i = 0; i < v.size(); ++i) {
    T x;
    // Integer values pass through int64 before narrowing, the same route that intLevel takes for
    // the parameters.
    if constexpr (std::is_integral_v<T>) x = static_cast<T>(static_cast<int64_t>(v[i]));
    else x = static_cast<T>(v[i]);
    std::memcpy(out.data() + i * sizeof(T), &x, sizeof(T));
  }
  return out;
}

TEST(ThresholdExamples, ValuesOfTheTextsAtEveryLevelAndPosition) {
  const double inf = INFINITY, nan = kNaN;
  const std::vector<Example> examples = {
      // Complex 16-bit clip.
      {"ClipComplexI16", {{5}, 1}, {6, 8, -6, 8, 7, -1, 3, 4}, {3, 4, -3, 4, 4, 0, 3, 4}},
      {"ClipComplexI16", {{10}, 1}, {10, 10}, {7, 7}},
      {"ClipComplexI16", {{10}, 0}, {3, 4, 1, 1, 0, 0}, {6, 8, 8, 8, 10, 0}},
      {"ClipComplexI16", {{5}, 0}, {1, 2, -2, 1, 3, 0, 3, 4}, {3, 5, -5, 3, 5, 0, 3, 4}},
      {"ClipComplexI16", {{-7}, 0}, {0, 0}, {-7, 0}},
      {"ClipComplexI16", {{0}, 1}, {3, -4, 0, 0, -32768, 1}, {0, 0, 0, 0, 0, 0}},
      {"ClipComplexI16", {{0}, 0}, {3, -4, 0, 0}, {3, -4, 0, 0}},
      {"ClipComplexI16", {{-32768}, 0}, {1, 0, -1, 0, 1, 1}, {32767, 0, -32767, 0, 23171, 23171}},
      {"ClipComplexI16", {{32767}, 1}, {-32768, -32768}, {-23169, -23169}},
      {"ClipComplexI16", {{-32768}, -1}, {-32768, -32768}, {-23170, -23170}},
      {"ClipComplexI16", {{100}, 0}, {-32768, -32768}, {-32768, -32768}},
      {"ClipComplexI16", {{5}, 4}, {6, 8}, {3, 4}},
      // Complex-double clip.
      {"ClipComplexF64", {{2.5}, 1}, {3, 4}, {1.5, 2}},
      {"ClipComplexF64", {{10}, 0}, {3, 4}, {6, 8}},
      {"ClipComplexF64", {{2}, 0}, {0, 0, 0, -0.0}, {2, 0, 2, -0.0}},
      {"ClipComplexF64", {{-2}, 0}, {0, 0}, {-2, 0}},
      {"ClipComplexF64", {{-10}, 0}, {3, 4}, {6, 8}},
      {"ClipComplexF64", {{5}, 1}, {3, 4, -3, 4}, {3, 4, -3, 4}},
      {"ClipComplexF64", {{0}, 1}, {3, -4, 0, 0}, {0, -0.0, 0, 0}},
      {"ClipComplexF64", {{0}, 0}, {3, -4, 0, 0}, {3, -4, 0, 0}},
      {"ClipComplexF64", {{1}, 1}, {1e200, 5}, {0, 0}},
      {"ClipComplexF64", {{1}, 1}, {nan, 5, 2, nan}, {nan, 5, 2, nan}},
      {"ClipComplexF64", {{nan}, 0}, {1, 5, 0, 0}, {1, 5, 0, 0}},
      // Complex-double and complex-float replace.
      {"ReplaceBelowComplexF64", {{5, 9, -9}}, {3, 4, 3, 3, 4, 4, nan, 0}, {3, 4, 9, -9, 4, 4, nan, 0}},
      {"ReplaceAboveComplexF64", {{-5, 9, -9}}, {3, 4, 3, 3, 4, 4, nan, 0}, {3, 4, 3, 3, 9, -9, 9, -9}},
      {"ReplaceBelowComplexF64InPlace", {{0, 9, 9}}, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"ReplaceAboveComplexF64InPlace", {{0, 9, 9}}, {0, 0, 1, 1}, {0, 0, 9, 9}},
      {"ReplaceBelowComplexF64", {{nan, 9, 9}}, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"ReplaceAboveComplexF64", {{nan, 9, 9}}, {0, 0, 1, 1}, {9, 9, 9, 9}},
      {"ReplaceBelowComplexF32", {{5, 9, 9}}, {3, 4, 3, 3, 4, 4, nan, 1}, {3, 4, 9, 9, 4, 4, nan, 1}},
      {"ReplaceAboveComplexF32", {{-5, 9, 9}}, {3, 4, 3, 3, 4, 4, nan, 1}, {3, 4, 3, 3, 9, 9, 9, 9}},
      {"ReplaceBelowComplexF32", {{0, 9, 9}}, {0, -0.0}, {0, -0.0}},
      {"ReplaceAboveComplexF32", {{0, 9, 9}}, {0, -0.0}, {0, -0.0}},
      {"ReplaceAboveComplexF32", {{nan, 9, 8}}, {0, 0}, {9, 8}},
      // Complex 16-bit replace.
      {"ReplaceBelowComplexI16", {{5, 9, 9}}, {3, 4, 3, 3, -32768, -32768}, {3, 4, 9, 9, -32768, -32768}},
      {"ReplaceAboveComplexI16", {{5, 9, 9}}, {3, 4, 4, 4, -32768, -32768}, {3, 4, 9, 9, 9, 9}},
      {"ReplaceBelowComplexI16", {{0, 9, 9}}, {0, 0, 1, 0}, {0, 0, 1, 0}},
      {"ReplaceAboveComplexI16", {{0, 9, 9}}, {0, 0, 1, 0}, {0, 0, 9, 9}},
      {"ReplaceBelowComplexI16", {{-32768, 9, 9}}, {-32768, 0, -32768, 1}, {-32768, 0, -32768, 1}},
      {"ReplaceAboveComplexI16", {{-32768, 9, 9}}, {-32768, 0, -32768, 1}, {-32768, 0, 9, 9}},
      {"ReplaceBelowComplexI16", {{65539, 9, 9}}, {2, 2, 3, 0}, {9, 9, 3, 0}},
      {"ReplaceAboveComplexI16", {{65539, 9, 9}}, {2, 2, 3, 1}, {2, 2, 9, 9}},
      // Replace outside.
      {"ReplaceOutsideI16", {{-100, -1, 100, 1}}, {-32768, 32767, -100, 100, 0}, {-1, 1, -100, 100, 0}},
      {"ReplaceOutsideI16", {{10, 1, 0, 2}}, {5, -1, 11}, {3, 1, 2}},
      {"ReplaceOutsideF32", {{0, -1, 0, 1}}, {-3, 4, nan, -0.0}, {-1, 1, -1, -0.0}},
      {"ReplaceOutsideF64", {{-1, -2, 1, 2}}, {-3, 4, nan, 1}, {-2, 2, -2, 1}},
      {"ReplaceOutsideI32", {{-5, -100, 5, 100}}, {-6, 6, -5, 0, 5}, {-100, 100, -5, 0, 5}},
      {"ReplaceOutsideI32", {{0, -1, 0, 1}}, {-7, 7, 0}, {-1, 1, 0}},
      {"ReplaceOutsideI32InPlace", {{10, 1, 0, 2}}, {5, -1, 11}, {3, 1, 2}},
      // Integer clip and replace.
      {"ClipBelowI32", {{0}}, {-5, 5, INT32_MIN}, {0, 5, 0}},
      {"ClipBelowI32", {{INT32_MIN}}, {INT32_MIN, -1}, {INT32_MIN, -1}},
      {"ReplaceBelowI16", {{-32768, 7}}, {-32768, 0}, {-32768, 0}},
      {"ReplaceBelowI16", {{0, 7}}, {-32768, 0, -1}, {7, 0, 7}},
      {"ReplaceAboveI16", {{32767, 7}}, {32767, 0}, {32767, 0}},
      {"ClipAboveI32", {{10}}, {11, 10, INT32_MIN}, {10, 10, INT32_MIN}},
      {"ClipAboveI32InPlace", {{INT32_MIN}}, {5, -5}, {INT32_MIN, INT32_MIN}},
      {"ClipAboveI32InPlace", {{INT32_MAX}}, {5, INT32_MAX}, {5, INT32_MAX}},
      // Float and 16-bit clips and float replace.
      {"ClipF32", {{1.0}, 1}, {0.5, 2, 1, nan}, {0.5, 1, 1, 1}},
      {"ClipF32", {{0.0}, 1}, {-0.0}, {0.0}},
      {"ClipF32", {{nan}, 1}, {1, -1}, {nan, nan}},
      {"ClipF32", {{0.0}, 0}, {-3, 4, nan}, {0, 4, 0}},
      {"ClipF32InPlace", {{0.0}, 4}, {-3, 4, nan}, {0, 4, 0}},
      {"ClipI16", {{-1}, 1}, {32767, -32768}, {-1, -32768}},
      {"ClipI16", {{100}, 0}, {-32768, 100}, {100, 100}},
      {"ClipI16", {{100}, 4}, {150, 50}, {100, 50}},
      {"ReplaceBelowF32", {{0.0, 9.0}}, {-1, 0, -0.0, nan, 5}, {9, 0, -0.0, 9, 5}},
      {"ReplaceAboveF32", {{0.0, 9.0}}, {1, 0, -0.0, nan, -5}, {9, 0, -0.0, nan, -5}},
      // Doubles into a separate destination.
      {"ClipF64", {{1.0}, 1}, {0.5, 1, 2, nan, -inf, inf}, {0.5, 1, 1, 1, -inf, 1}},
      {"ClipF64", {{0.0}, 0}, {-0.0, 0.0, -1, nan}, {0, 0, 0, 0}},
      {"ClipF64", {{-0.0}, 1}, {0.0}, {-0.0}},
      {"ReplaceBelowF64", {{1.0, 9.0}}, {0.5, 1, 2, nan}, {9, 1, 2, 9}},
      {"ReplaceAboveF64", {{1.0, 9.0}}, {0.5, 1, 2, nan}, {0.5, 1, 9, nan}},
      {"ReplaceBelowF64", {{0.0, 9.0}}, {-0.0}, {-0.0}},
      {"ReplaceAboveF64", {{nan, 9.0}}, {1, -1}, {1, -1}},
      {"ReplaceBelowF64", {{nan, 9.0}}, {1, -1}, {9, 9}},
      // Sign-keeping clips.
      {"ClipBelowAbsF32", {{2}}, {1.5, -0.5, 3, -2, 0.0, -0.0, -nan, inf, -inf}, {2, -2, 3, -2, 2, -2, -2, inf, -inf}},
      {"ClipBelowAbsF64", {{2}}, {1.5, -0.5, 3, -2, 0.0, -0.0, -nan}, {2, -2, 3, -2, 2, -2, -2}},
      {"ClipBelowAbsF64", {{inf}}, {1, -1}, {inf, -inf}},
      {"ClipBelowAbsF64", {{0.0}}, {1, -1, -0.0, nan}, {1, 0, 0, 0}},
      {"ClipBelowAbsF64", {{-0.0}}, {0.0, -0.0, nan, 5, -5}, {-0.0, -0.0, -0.0, 5, -5}},
      {"ClipBelowAbsF64", {{-3}}, {1, -7, nan}, {1, -7, -3}},
      {"ClipAboveAbsF32", {{2}}, {3, -7, 1.5, -2, 0.0, -0.0, -nan, inf, -inf}, {2, -2, 1.5, -2, 0.0, -0.0, 2, 2, -2}},
      {"ClipAboveAbsF64", {{2}}, {3, -7, 1.5, -2, 0.0, -0.0, -nan}, {2, -2, 1.5, -2, 0.0, -0.0, 2}},
      {"ClipAboveAbsF64", {{0.0}}, {3, -7, -0.0}, {0, 0, 0}},
      {"ClipAboveAbsF64", {{-3}}, {1, -7}, {3, 3}},
      {"ClipAboveAbsI16", {{100}}, {150, -150, -100, 0, 99}, {100, -100, -100, 0, 99}},
      {"ClipBelowAbsI16", {{100}}, {0, 50, -50, 150, -150, 100, -100}, {100, 100, -100, 150, -150, 100, -100}},
      {"ClipAboveAbsI32", {{100}}, {150, -150, -100, 0, 99}, {100, -100, -100, 0, 99}},
      {"ClipBelowAbsI32", {{100}}, {0, 50, -50, 150, -150, 100, -100}, {100, 100, -100, 150, -150, 100, -100}},
      {"ClipAboveAbsI16", {{32767}}, {-32768}, {-32767}},
      {"ClipBelowAbsI16", {{32767}}, {0, 32766, -32766, -1, -32768, 32767}, {32767, 32767, -32767, -32767, -32768, 32767}},
      {"ClipAboveAbsI16", {{0}}, {5, -5}, {0, 0}},
      {"ClipAboveAbsI32", {{0}}, {5, -5}, {0, 0}},
      {"ClipBelowAbsI32", {{0}}, {5, -5, 0}, {5, -5, 0}},
      {"ClipBelowAbsI16", {{0}}, {5, -5}, {0, 0}},
  };
  for (const Example& e : examples) {
    const TKernel& k = tkernel(e.kernel);
    // The layout is read from the kernel's name: "Complex" means two parts per element, and for
    // 4-byte parts "I32" separates integers from floats. A new kernel has to follow this naming or
    // its examples would be converted to the wrong type.
    const size_t parts = e.kernel[0] && std::string(e.kernel).find("Complex") != std::string::npos ? 2 : 1;
    const size_t partBytes = k.elem / parts;
    auto conv = [&](const std::vector<double>& v) {
      switch (partBytes) {
        case 2: return asBytes<int16_t>(v);
        case 4: return std::string(e.kernel).find("I32") != std::string::npos ? asBytes<int32_t>(v) : asBytes<float>(v);
        default: return asBytes<double>(v);
      }
    };
    const auto in = conv(e.in), want = conv(e.want);
    const int count = static_cast<int>(in.size() / k.elem);
    for (int level = 0; level < 5; ++level) {
      if (!k.at[level] || !vpkit::levelSupported(level)) continue;
      // The listed elements at every position of a longer vector of copies
      // of the first one.
      for (int pos = 0; pos < 12; ++pos) {
        for (size_t off : {size_t(0), size_t(8), k.elem == 2 ? size_t(2) : size_t(4)}) {
          // Each vector is pos leading copies, the listed elements and three trailing copies.
          // Moving pos from 0 to 11 shifts an example through different places of a kernel's loop,
          // where its result must not change.
          const int len = count + pos + 3;
          std::vector<uint8_t> src(len * k.elem + 32), dst(len * k.elem + 32);
          for (int i = 0; i < len; ++i) std::memcpy(src.data() + off + i * k.elem, in.data(), k.elem);
          // Written over the filler from pos on. The copies around it only supply neighbours and
          // are not compared afterwards.
          std::memcpy(src.data() + off + pos * k.elem, in.data(), in.size());
          if (k.oneVector) dst = src;
          k.at[level](src.data() + off, dst.data() + off, len, e.p);
          for (int i = 0; i < count; ++i) {
            const uint8_t* g = dst.data() + off + (pos + i) * k.elem;
            const uint8_t* w = want.data() + i * k.elem;
            // A NaN is compared by being a NaN; everything else bit for bit.
            bool same = std::memcmp(g, w, k.elem) == 0;
            // Integer kernels get no second chance after a byte mismatch. For floating types each
            // part passes if both sides are NaN or the bytes agree, so a wrong zero sign still
            // fails.
            if (!same && partBytes >= 4 && std::string(e.kernel).find("I32") == std::string::npos) {
              same = true;
              for (size_t q = 0; q < parts; ++q) {
                const double gv = partBytes == 4 ? rd<float>(g, q) : rd<double>(g, q);
                const double wv = partBytes == 4 ? rd<float>(w, q) : rd<double>(w, q);
                same &= (std::isnan(gv) && std::isnan(wv)) || std::memcmp(g + q * partBytes, w + q * partBytes, partBytes) == 0;
              }
            }
            ASSERT_TRUE(same) << e.kernel << " level " << level << " position " << pos << " offset " << off << " element " << i;
          }
        }
      }
    }
  }
}

// Complex-float clip: the refined factor brings a selected element to the
// level to within a few units; elements beside a selected one keep their
// bits; a zero element below the level becomes about (L, im).
TEST(ThresholdExamples, ComplexFloatClipIsPerElement) {
  const TKernel& inPlace = tkernel("ClipComplexF32InPlace");
  const TKernel& copy = tkernel("ClipComplexF32");
  // A relative tolerance of 4e-6 allows for the approximate start value and its single refinement:
  // for 8 it accepts an error of about 3.2e-5. The tiny absolute term keeps the bound above zero
  // when the wanted value is 0.
  auto near = [](float got, float want) { return std::fabs(got - want) <= 4e-6f * std::fabs(want) + 1e-30f; };
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (const TKernel* k : {&inPlace, &copy}) {
      // (3, 4) above 2.5 -> about (1.5, 2); its neighbours (0.1, -0.0),
      // (-0.0, 0.2) and (1, 1) are not selected and keep their bits.
      float x[8] = {3, 4, 0.1f, -0.0f, -0.0f, 0.2f, 1, 1}, y[8];
      // Needed for the in-place kernel, which reads its input from y; the copying kernel reads x
      // and overwrites y.
      std::memcpy(y, x, sizeof x);
      k->at[level](x, y, 4, {{2.5}, 1});  // the in-place kernel works on y
      EXPECT_TRUE(near(y[0], 1.5f) && near(y[1], 2.0f)) << y[0] << " " << y[1];
      // Compares the three neighbours as raw bytes, so a kernel that multiplied unselected
      // elements by 1 or lost the sign of -0.0 during selection would have to reproduce their bits
      // exactly to pass.
      EXPECT_EQ(std::memcmp(y + 2, x + 2, 6 * sizeof(float)), 0) << "level " << level;
      // Below 10: (3, 4) -> about (6, 8); below 2: (0, 0), (-0, 0), (0, -0)
      // -> about (2, 0), (2, 0), (2, -0); a neighbour (-0.0, 50) above the
      // level keeps its -0.0.
      float z[8] = {3, 4, 0, 0, -0.0f, 0, -0.0f, 50}, w[8];
      std::memcpy(w, z, sizeof z);
      // Passing w as both source and destination suits both kernels. The two zero elements are
      // selected as well at this level, but only the scaling of (3, 4) by 2 is checked here; zeros
      // get their own check next.
      k->at[level](w, w, 4, {{10.0}, 0});
      EXPECT_TRUE(near(w[0], 6) && near(w[1], 8));
      float u[8] = {0, 0, -0.0f, 0, 0, -0.0f, -0.0f, 50};
      k->at[level](u, u, 4, {{2.0}, 0});
      // The factor for a replaced zero is positive, so an imaginary -0.0 must keep its sign, which
      // an ordinary comparison with 0 would not notice; hence the sign bit test on u[5].
      EXPECT_TRUE(near(u[0], 2) && u[1] == 0 && near(u[2], 2) && near(u[4], 2) && std::signbit(u[5])) << "level " << level;
      // (-0.0, 50) lies above the level and shares the vector with three replaced zeros, so this
      // catches a kernel that applies the zero rule to a whole group instead of per element.
      EXPECT_TRUE(std::signbit(u[6]) && u[7] == 50) << "level " << level;
    }
  }
}

}  // namespace
