#pragma once
// The exact rules of the scaled integer kernels, in 128-bit integers: a
// value times 2^-s rounded to the nearest integer (an exact half to the
// even neighbour), roots included, then saturated by the caller.
#include <cmath>
#include <cstdint>

namespace introot {

using i128 = __int128;

// Any result this large saturates every destination type.
inline constexpr i128 kHuge = i128{1} << 100;

// round(v * 2^-s), ties to even; magnitudes beyond kHuge come back as
// +-kHuge.
inline i128 scaleRound(i128 v, int64_t s) {
  if (v == 0) return 0;
  if (s <= 0) {
    if (-s > 60) return v > 0 ? kHuge : -kHuge;
    return v * (i128{1} << -s);
  }
  if (s > 120) return 0;
  const i128 half = i128{1} << (s - 1);
  i128 q = v >> s;  // floor
  const i128 r = v - (q << s);
  if (r > half || (r == half && (q & 1))) ++q;
  return q;
}

// floor(sqrt(x)) for 0 <= x < 2^126.
inline i128 isqrt(i128 x) {
  i128 r = static_cast<i128>(std::sqrt(static_cast<long double>(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

// round(sqrt(x) * 2^-s), ties to even, for x >= 0.
inline i128 rootRound(i128 x, int64_t s) {
  if (x == 0) return 0;
  if (s < 0) {
    if (-s > 40) return kHuge;
    const i128 X = x << (-2 * s);
    const i128 r = isqrt(X);
    return 4 * X > (2 * r + 1) * (2 * r + 1) ? r + 1 : r;  // no ties for integers
  }
  if (s > 60) return 0;
  const i128 r = isqrt(x) >> s;
  // Compare sqrt(x) with (r + 1/2) * 2^s, squared and times four.
  const i128 lhs = 4 * x, rhs = (2 * r + 1) * (2 * r + 1) << (2 * s);
  return lhs > rhs || (lhs == rhs && (r & 1)) ? r + 1 : r;
}

template <class T>
inline T saturate(i128 v, i128 lo, i128 hi) {
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace introot
