// Sine, cosine, tangent and cotangent of large arguments in x87 extended
// precision, and the reduction by multiples of pi/4 beneath them. Every
// operation on `ext` values is one extended operation rounded to 64 bits;
// the entries force that precision control for their run and put the
// caller's control word back afterwards. All levels compute identically.
#include "vector/frame/level.h"
#include "vector/signal/scalar_bits.h"
#include "vector/signal/scalar_math.h"
#include "vector/signal/scalar_tables.h"
#include "vector/signal/x87_control.h"

namespace vp::VP_NS {
namespace {

using ext = long double;
using namespace vp::scalar;
using sbits::make;

// 4/pi rounded to double.
constexpr double kFop = make(0x3FF45F306DC9C883);
// pi/4 in three parts (below 2^17) and in five parts (2^17 to 2^30).
constexpr double kPi4A1 = make(0x3FE921FB54442D00);
// Trailing zero bits keep the products exact: kPi4A1 has at most 45 significant bits and kPi4A2 at
// most 46, so a k below 2^18 gives at most 64. Only the product with kPi4A3 is rounded.
constexpr double kPi4A2 = make(0x3CE8469898CC5180);
constexpr double kPi4A3 = make(0xB9DFC8F8CBB5BF6C);
constexpr double kPi4B1 = make(0x3FE921FB54400000);
constexpr double kPi4B2 = make(0x3DC0B4611A600000);
constexpr double kPi4B3 = make(0x3B93198A2E000000);
constexpr double kPi4B4 = make(0x396B839A25200000);
constexpr double kPi4B5 = make(0x37027044533E63A0);
// pi/4 in two parts for the table path.
constexpr double kPio4Hi = kPi4B1;
constexpr double kPio4Lo = make(0x3DC0B4611A626331);
// Forming t = kSplit32 * a and then (a + t) - t rounds a to about its leading 32 bits.
constexpr double kSplit32 = 0x1.8p32;
constexpr double kSplit12 = 0x1.8p12;
constexpr double kScale = 0x1p-217;

// The significand and sign/exponent word of an extended value.
struct ExtWords {
  uint64_t sig;
  uint16_t se;
};
inline ExtWords words(ext v) {
  ExtWords w;
  __builtin_memcpy(&w.sig, &v, 8);
  __builtin_memcpy(&w.se, reinterpret_cast<const char*>(&v) + 8, 2);
  return w;
}
// Only the significand is written back, so sign and exponent stand. With n below 64 the leading
// bit survives and the value stays normalized.
inline ext clearLowBits(ext v, int n) {
  ExtWords w = words(v);
  w.sig &= ~((uint64_t{1} << n) - 1);
  __builtin_memcpy(&v, &w.sig, 8);
  return v;
}

inline ext sign(uint32_t s) { return s ? -1.0L : 1.0L; }

// n is the truncated count of pi/4, not the even k that was subtracted; callers derive the
// quadrant k/2 as (n + 1) >> 1.
struct Reduced {
  ext r;
  uint32_t n;
};

// |x| - k*pi/4 with k even: inline below 2^30 (pi/4 to 64 bits only), by
// the table reduction from there on.
Reduced reduceEven(double ax) {
  if (ax < 0x1p30) {
    // For ax = 3, y is about 3.82, so n = 3, k = 4 and r = 3 - pi, about -0.1416. Below 2^30 y
    // stays under 2^31, so the int32_t cast cannot overflow.
    const double y = ax * kFop;
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(y));
    const uint32_t k = n + (n & 1);
    return {ext(ax) + ext(k) * kX87NegPiOver4, n};
  }
  double part[2];
  // Flag 0 makes the reduction choose an even k as well, so n means the same on both paths.
  const uint32_t n = vpReducePiOver4X87(0, part, ext(ax));
  return {ext(part[0]) + ext(part[1]), n};
}

// Kept out of line so that no extended operation is moved across the
// control-word switch around the call.
__attribute__((noinline)) void sinCosExtended(double x, double* out, int32_t which) {
  const uint32_t sx = static_cast<uint32_t>(sbits::of(x) >> 63);
  const Reduced red = reduceEven(__builtin_fabs(x));
  const ext r = red.r;
  const uint32_t m = red.n + 1;
  // An odd quadrant swaps the two series. For x = 3, n = 3 gives m = 4: no swap, ss = 1 and cs =
  // 1, so the sine is -sin(r), about 0.1411, and the cosine is -cos(r), about -0.9900.
  const bool odd = (m >> 1) & 1;
  const uint32_t ss = sx ^ ((m >> 2) & 1);
  const uint32_t cs = ((red.n + 3) >> 2) & 1;
  const ext* S = kX87SinCoef;
  const ext* C = kX87CosCoef;
  const ext z = r * r;
  const bool wantSin = which & 2, wantCos = which & 1;
  const bool needSineForm = odd ? wantCos : wantSin;
  const bool needCosineForm = odd ? wantSin : wantCos;
  ext zs = 0, zc = 0;
  if ((which & 3) == 3) {
    ext ps = S[7], pc = C[7];
    for (int i = 6; i >= 0; --i) {
      ps = ps * z + S[i];
      pc = pc * z + C[i];
    }
    zs = ps * z;
    zc = pc * z;
  } else {
    // A single result splits its polynomial into even and odd terms in z^2 instead of using the
    // plain Horner chain above. The rounding steps differ, so merging the branches could change
    // last bits.
    const ext w = z * z;
    if (needSineForm)
      zs = (z * (((S[6] * w + S[4]) * w + S[2]) * w + S[0])) +
           (w * (((S[7] * w + S[5]) * w + S[3]) * w + S[1]));
    if (needCosineForm)
      zc = (w * (((C[7] * w + C[5]) * w + C[3]) * w + C[1])) +
           (z * (((C[6] * w + C[4]) * w + C[2]) * w + C[0]));
  }
  auto sineForm = [&](uint32_t s) {
    // The sign goes in before the final addition and the conversion to double, so the caller's
    // rounding direction acts on the signed result.
    const ext u = r * sign(s);
    return static_cast<double>(u + (zs * u));
  };
  auto cosineForm = [&](uint32_t s) { return static_cast<double>((zc * sign(s)) + sign(s)); };
  if (wantCos) out[0] = odd ? sineForm(cs) : cosineForm(cs);
  if (wantSin) out[1] = odd ? cosineForm(ss) : sineForm(ss);
}

__attribute__((noinline)) void tanExtended(double x, double* out, int32_t which) {
  const uint32_t sx = static_cast<uint32_t>(sbits::of(x) >> 63);
  const Reduced red = reduceEven(__builtin_fabs(x));
  const ext r = red.r;
  // Tangent has period pi, so only the parity of the quadrant counts. In an odd one tan x = -cot r
  // and cot x = -tan r, hence the flipped sign below; x = 2 gives n = 2, r about 0.4292 and tan x
  // about -2.185.
  const bool odd = ((red.n + 1) >> 1) & 1;
  const ext z = r * r;
  const ext w = z * z;
  auto tanForm = [&](uint32_t s) {
    const ext* N = kX87TanNum;
    const ext* D = kX87TanDen;
    const ext nz = ((N[3] * z + N[2]) * z + N[1]) * z + N[0];
    const ext dz = ((D[3] * z + D[2]) * z + D[1]) * z + D[0];
    return static_cast<double>(r * (((z * (nz / dz)) * sign(s)) + sign(s)));
  };
  auto cotForm = [&](uint32_t s) {
    const ext* A = kX87CotEven;
    const ext* B = kX87CotOdd;
    const ext aw = ((((A[5] * w + A[4]) * w + A[3]) * w + A[2]) * w + A[1]) * w + A[0];
    const ext bw = ((((B[5] * w + B[4]) * w + B[3]) * w + B[2]) * w + B[1]) * w + B[0];
    return static_cast<double>(((1.0L / r) + ((aw + (bw * z)) * r)) * sign(s));
  };
  const uint32_t s = odd ? sx ^ 1 : sx;
  if (which & 2) out[0] = odd ? cotForm(s) : tanForm(s);
  if (which & 1) out[1] = odd ? tanForm(s) : cotForm(s);
}

// Precision control 64 bits for the call; masks, precision and rounding
// control as the caller had them afterwards.
template <class Fn>
void withExtendedPrecision(Fn fn) {
  const int32_t saved = vpGetX87ControlWord();
  vpSetX87ControlWord(0x300, 0x300);
  fn();
  // The mask covers the exception masks, precision and rounding fields, so all three return to
  // their saved state.
  vpSetX87ControlWord(static_cast<uint32_t>(saved), 0x0F3F);
}

}  // namespace

// Returns the count of pi/4 plus flag, and the remainder as out[0] + out[1]. X must be finite and
// not negative, since the count is handled as unsigned.
uint32_t vpReducePiOver4X87(int32_t flag, double* out, long double X) {
  const uint32_t B = words(X).se & 0x7FFF;
  const uint32_t f = static_cast<uint32_t>(flag);
  uint32_t result;
  ext hi, lo;
  if (B < 16413) {
    const ext y = X * ext(kFop);
    const uint32_t n = static_cast<uint32_t>(static_cast<int64_t>(y));
    result = n + f;
    // k gets the parity of flag: with n = 3, flag 0 subtracts 4 * pi/4 and flag 1 subtracts 3 *
    // pi/4.
    const ext kx = ext(n + ((n + f) & 1));
    if (B < 16400) {
      const ext a = X - (ext(kPi4A1) * kx);
      const ext b2 = ext(kPi4A2) * kx;
      const ext b3 = kx * ext(kPi4A3);
      const ext t = ext(kSplit32) * a;
      const ext ah = (a + t) - t;
      const ext w = ah - b2;
      hi = w - b3;
      // Algebraically this is a - b2 - b3 - hi. The bracketing recovers what rounding dropped from
      // w and hi, so the terms must not be reassociated.
      lo = ((((((a - ah) - b2) + ah) - w) + w) - hi) - b3;
    } else {
      const ext a = X - (ext(kPi4B1) * kx);
      const ext d2 = ext(kPi4B2) * kx;
      const ext d3 = ext(kPi4B3) * kx;
      const ext d4 = ext(kPi4B4) * kx;
      const ext d5 = kx * ext(kPi4B5);
      const ext t = ext(kSplit32) * a;
      const ext ah = (a + t) - t;
      const ext w = ah - d2;
      const ext g = (((a - ah) - d2) + ah) - w;
      const ext g2 = (g - d3) + w;
      const ext w3 = w - d3;
      const ext w4 = w3 - d4;
      const ext g3 = ((((g2 - w3) - d4) + w3) - w4) + w4;
      hi = w4 - d5;
      lo = (g3 - hi) - d5;
    }
  } else {
    const ext* T = kFourOverPi;
    const int32_t e = static_cast<int32_t>(B) - 16417;
    // Division truncates toward zero, so the smallest e here, -4, still gives j = 0. The largest
    // finite double gives e = 989, j = 31, m = 28, and the last product then reads T[39].
    const int32_t j = e / 31;
    const int32_t m = e - 31 * j;
    const ext xs = X * ext(kScale);
    const ext xh = clearLowBits(xs, 32);
    const ext xl = xs - xh;
    ext H = 0, e1 = 0;
    int32_t jp = j;
    if (m >= 17) {
      const ext a = T[j] * xl;
      const ext b = T[j + 1] * xh;
      const ext s = a + b;
      // e1 recovers the rounding error of a + b; it rejoins the sum in c0.
      e1 = (a - s) + b;
      const ext t = s + e1;
      H = s - clearLowBits(t, 24);
      jp = j + 1;
    }
    ext p[7], q[7];
    for (int i = 0; i < 7; ++i) {
      p[i] = T[jp + i] * xl;
      q[i] = xh * T[jp + i + 1];
    }
    const ext u = H + p[0];
    const ext v = u + q[0];
    const ext c0 = ((u + e1) - v) + q[0];
    const ext t = ((c0 + v) + p[1]) + q[1];
    const int64_t whole = static_cast<int64_t>(t);
    const ext N = ext(whole);
    result = static_cast<uint32_t>(whole) + f;
    // An odd result takes one more pi/4 off, as in the branches above: with flag 0, a count of
    // 3.82 leaves -0.18.
    const ext adj = (result & 1) ? -1.0L : 0.0L;
    // The whole count is cancelled first, so the smaller products added afterwards keep their low
    // bits.
    ext A = c0 + (v - N);
    A = A + adj;
    A = p[1] + A;
    A = q[1] + A;
    A = A + p[2];
    A = q[2] + A;
    A = A + p[3];
    A = A + q[3];
    A = (p[4] + q[4]) + A;
    A = (p[5] + q[5]) + A;
    const ext g = p[6] + q[6];
    const ext fhi = A + g;
    const ext flo = (A - fhi) + g;
    hi = fhi * ext(kPio4Hi);
    lo = (ext(kPio4Hi) * flo) + ((flo + fhi) * ext(kPio4Lo));
  }
  const ext s = lo + hi;
  const ext t = ext(kSplit12) * s;
  // h keeps at most 52 bits of s, so its conversion to double is exact; out[1] takes the rest.
  const ext h = (s + t) - t;
  out[0] = static_cast<double>(h);
  out[1] = static_cast<double>((hi - h) + lo);
  return result;
}

// Bit 1 of which stores the cosine in out[0], bit 2 the sine in out[1]. A slot not asked for is
// left untouched.
void vpScalarSinCosLargeArg(double x, double* out, int32_t which) {
  withExtendedPrecision([&] { sinCosExtended(x, out, which); });
}

// The slots run the other way here: bit 2 stores the tangent in out[0], bit 1 the cotangent in
// out[1].
void vpScalarTanLargeArg(double x, double* out, int32_t which) {
  withExtendedPrecision([&] { tanExtended(x, out, which); });
}

}  // namespace vp::VP_NS
