// Scaled squares of 16-bit, complex 16-bit, unsigned 8-bit and unsigned
// 16-bit integers: round(square * 2^-s), an exact half to the even
// neighbour, saturated to the sample's range. The square is exact in integer
// lanes, so no floating-point mode plays a part. Each range of s has its own
// conversion, chosen once per call; together they give the exact rule for
// every s, using properties of squares (a tie in a real square always
// rounds down, so for small s a plain shift already rounds correctly).
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
#if VP_LEVEL == 1
namespace {

// ---- signed 16-bit ----

// Eight elements squared into two registers of 32-bit lanes (at most 2^30),
// converted by `conv` and packed back with signed saturation.
template <class Conv>
inline __m128i squareI16(__m128i x, Conv conv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi16(x, zero), hi = _mm_unpackhi_epi16(x, zero);
  return _mm_packs_epi32(conv(_mm_madd_epi16(lo, lo)), conv(_mm_madd_epi16(hi, hi)));
}

// ---- complex 16-bit ----

// Four elements, one per 32-bit lane (re low, im high): v = re^2 - im^2
// (formed as (re^2 + im^2) - im^2 - im^2, which wraps back to the exact
// value also for (-32768, -32768)) and w = re * im.
inline void complexTerms(__m128i x, __m128i& v, __m128i& w) {
  const __m128i sumSq = _mm_madd_epi16(x, x);
  const __m128i imOnly = _mm_srli_epi32(x, 16);
  const __m128i imSq = _mm_madd_epi16(imOnly, imOnly);
  w = _mm_madd_epi16(imOnly, x);
  v = _mm_sub_epi32(_mm_sub_epi32(sumSq, imSq), imSq);
}

// (v + bias + bit `shift` of v) >> shift: round to nearest, ties to even,
// with an arithmetic result shift and a logical shift for the parity bit.
inline __m128i roundShift(__m128i v, int64_t shift, int32_t bias) {
  const __m128i parity = _mm_and_si128(_mm_srl_epi32(v, shiftCount(shift)), _mm_set1_epi32(1));
  return _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(v, _mm_set1_epi32(bias)), parity), shiftCount(shift));
}

// Eight elements in two registers: conv turns (v, w) into 16-bit real and
// imaginary parts (eight each), interleaved back into pairs.
template <class Conv>
inline void squareComplex8(__m128i x0, __m128i x1, __m128i& y0, __m128i& y1, Conv conv) {
  __m128i v0, w0, v1, w1, re, im;
  complexTerms(x0, v0, w0);
  complexTerms(x1, v1, w1);
  conv(v0, v1, w0, w1, re, im);
  y0 = _mm_unpacklo_epi16(re, im);
  y1 = _mm_unpackhi_epi16(re, im);
}

// ---- unsigned 8-bit ----

template <class Conv>
inline __m128i squareU8(__m128i x, Conv conv) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(conv(_mm_unpacklo_epi8(x, zero)), conv(_mm_unpackhi_epi8(x, zero)));
}

// Unsigned 16-bit x > t for every lane.
inline __m128i aboveU16(__m128i x, uint16_t t) {
  return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(static_cast<int16_t>(t))), _mm_setzero_si128()),
                       _mm_set1_epi32(-1));
}

template <class T>
inline void zeroFill(T* dst, int64_t n) {
  __builtin_memset(dst, 0, static_cast<size_t>(n) * sizeof(T));
}

}  // namespace

void vpSquareI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s) {
  if (s == 0) {
    mapTo(src, dst, n, [](__m128i x) { return squareI16(x, [](__m128i p) { return p; }); });
  } else if (s == 1) {
    // An odd square over 2 is a tie whose lower neighbour is even.
    mapTo(src, dst, n, [](__m128i x) { return squareI16(x, [](__m128i p) { return _mm_srli_epi32(p, 1); }); });
  } else if (s > 1) {
    // A shift by 32 or more gives 0 in the lanes: the bias becomes all ones
    // and every result 0, as the rule says for s >= 31.
    const uint32_t bias = s >= 32 ? 0xFFFFFFFFu : (1u << (s - 1)) - 1u;
    const __m128i b = _mm_set1_epi32(static_cast<int32_t>(bias)), c = shiftCount(s), one = _mm_set1_epi32(1);
    mapTo(src, dst, n, [&](__m128i x) {
      return squareI16(x, [&](__m128i p) {
        const __m128i parity = _mm_and_si128(_mm_srl_epi32(p, c), one);
        return _mm_srl_epi32(_mm_add_epi32(_mm_add_epi32(p, b), parity), c);
      });
    });
  } else {
    // Scaling up: the saturated square q (0..32767) shifted left when it
    // stays below 32768, else 32767.
    const int64_t k = -static_cast<int64_t>(s);
    const int16_t limit = static_cast<int16_t>(k >= 16 ? 0 : 32767 >> k);
    const __m128i t = _mm_set1_epi16(limit), c = shiftCount(k < 16 ? k : 16), top = _mm_set1_epi16(32767);
    mapTo(src, dst, n, [&](__m128i x) {
      const __m128i q = squareI16(x, [](__m128i p) { return p; });
      return selectSi(_mm_cmpgt_epi16(q, t), top, _mm_sll_epi16(q, c));
    });
  }
}

void vpSquareComplexI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n32, int32_t s) {
  const int64_t n = n32;
  using Conv = void (*)(__m128i, __m128i, __m128i, __m128i, __m128i&, __m128i&, int64_t);
  // One conversion per range of s; the loop reaches it through a pointer.
  Conv conv;
  if (s == 0) {
    conv = [](__m128i v0, __m128i v1, __m128i w0, __m128i w1, __m128i& re, __m128i& im, int64_t) {
      re = _mm_packs_epi32(v0, v1);
      const __m128i w = _mm_packs_epi32(w0, w1);
      im = _mm_adds_epi16(w, w);
    };
  } else if (s == 1) {
    conv = [](__m128i v0, __m128i v1, __m128i w0, __m128i w1, __m128i& re, __m128i& im, int64_t) {
      re = _mm_packs_epi32(roundShift(v0, 1, 0), roundShift(v1, 1, 0));
      im = _mm_packs_epi32(w0, w1);
    };
  } else if (s == 2) {
    conv = [](__m128i v0, __m128i v1, __m128i w0, __m128i w1, __m128i& re, __m128i& im, int64_t) {
      re = _mm_packs_epi32(roundShift(v0, 2, 1), roundShift(v1, 2, 1));
      im = _mm_packs_epi32(roundShift(w0, 1, 0), roundShift(w1, 1, 0));
    };
  } else if (s >= 3 && s <= 31) {
    conv = [](__m128i v0, __m128i v1, __m128i w0, __m128i w1, __m128i& re, __m128i& im, int64_t sc) {
      const int32_t bv = static_cast<int32_t>((1u << (sc - 1)) - 1u), bw = static_cast<int32_t>((1u << (sc - 2)) - 1u);
      re = _mm_packs_epi32(roundShift(v0, sc, bv), roundShift(v1, sc, bv));
      im = _mm_packs_epi32(roundShift(w0, sc - 1, bw), roundShift(w1, sc - 1, bw));
    };
  } else if (s >= 32) {
    conv = [](__m128i, __m128i, __m128i, __m128i, __m128i& re, __m128i& im, int64_t) {
      re = im = _mm_setzero_si128();
    };
  } else if (s == -1) {
    conv = [](__m128i v0, __m128i v1, __m128i w0, __m128i w1, __m128i& re, __m128i& im, int64_t) {
      const __m128i v = _mm_packs_epi32(v0, v1), w = _mm_packs_epi32(w0, w1);
      re = _mm_adds_epi16(v, v);
      const __m128i w2 = _mm_adds_epi16(w, w);
      im = _mm_adds_epi16(w2, w2);
    };
  } else {
    // s <= -2: the saturated parts (the imaginary one doubled) widened,
    // shifted left by k (at most 16) and narrowed with saturation.
    conv = [](__m128i v0, __m128i v1, __m128i w0, __m128i w1, __m128i& re, __m128i& im, int64_t k) {
      const __m128i v = _mm_packs_epi32(v0, v1), w = _mm_packs_epi32(w0, w1), w2 = _mm_adds_epi16(w, w);
      auto scaleUp = [&](__m128i h) {
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(h, h), 16), hi = _mm_srai_epi32(_mm_unpackhi_epi16(h, h), 16);
        return _mm_packs_epi32(_mm_sll_epi32(lo, shiftCount(k)), _mm_sll_epi32(hi, shiftCount(k)));
      };
      re = scaleUp(v);
      im = scaleUp(w2);
    };
  }
  int64_t param = s;
  if (s < 0) param = -static_cast<int64_t>(s) < 16 ? -static_cast<int64_t>(s) : 16;

  int64_t i = 0;
  // 1, 2 or 4 elements through a local block; the other lanes are zero and
  // their results are dropped.
  auto part = [&](int64_t cnt) {
    int16_t in[16] = {}, out[16];
    __builtin_memcpy(in, src + 2 * i, static_cast<size_t>(cnt) * 4);
    __m128i y0, y1;
    squareComplex8(loadu<__m128i>(in), loadu<__m128i>(in + 8), y0, y1,
                   [&](auto&&... a) { conv(a..., param); });
    storeu(out, y0);
    storeu(out + 8, y1);
    __builtin_memcpy(dst + 2 * i, out, static_cast<size_t>(cnt) * 4);
    i += cnt;
  };
  while (i < n && (addressOf(dst + 2 * i) & 12) != 0) part(1);
  for (; n - i >= 8; i += 8) {
    __m128i y0, y1;
    squareComplex8(loadu<__m128i>(src + 2 * i), loadu<__m128i>(src + 2 * i + 8), y0, y1,
                   [&](auto&&... a) { conv(a..., param); });
    storeu(dst + 2 * i, y0);
    storeu(dst + 2 * i + 8, y1);
  }
  for (int64_t step = 4; step >= 1; step /= 2)
    if (n - i >= step) part(step);
}

void vpSquareU8ScaledKernel(const uint8_t* src, uint8_t* dst, int32_t n, int32_t s) {
  const __m128i zero = _mm_setzero_si128();
  if (s >= 17) {
    zeroFill(dst, n);
  } else if (s == 16) {
    // Rounds to 1 exactly when x * x > 32768.
    const __m128i t = _mm_set1_epi16(181), one = _mm_set1_epi16(1);
    mapTo(src, dst, n, [&](__m128i x) {
      return squareU8(x, [&](__m128i h) { return _mm_and_si128(_mm_cmpgt_epi16(h, t), one); });
    });
  } else if (s <= -8) {
    const __m128i top = _mm_set1_epi8(-1);
    mapTo(src, dst, n, [&](__m128i x) { return _mm_andnot_si128(_mm_cmpeq_epi8(x, zero), top); });
  } else if (s == 0) {
    // Any x above 16 gives 255 anyway, and 16^2 stays inside the lane.
    const __m128i cap = _mm_set1_epi16(16);
    mapTo(src, dst, n, [&](__m128i x) {
      return squareU8(x, [&](__m128i h) {
        h = _mm_min_epi16(h, cap);
        return _mm_mullo_epi16(h, h);
      });
    });
  } else if (s < 0) {
    const int k = -s;
    const __m128i cap = _mm_set1_epi16(k <= 6 ? 16 : 8), c = shiftCount(k);
    mapTo(src, dst, n, [&](__m128i x) {
      return squareU8(x, [&](__m128i h) {
        h = _mm_min_epi16(h, cap);
        return _mm_sll_epi16(_mm_mullo_epi16(h, h), c);
      });
    });
  } else if (s <= 3) {
    // No remainder of a square lies above one half here: a plain shift.
    const __m128i c = shiftCount(s);
    mapTo(src, dst, n, [&](__m128i x) {
      return squareU8(x, [&](__m128i h) { return _mm_srl_epi16(_mm_mullo_epi16(h, h), c); });
    });
  } else {
    // A tie occurs only for odd s and always rounds down: b = 2^(s-1), less
    // one for odd s. From s = 10 on, x^2 + b can pass 65535; the saturated
    // sum then gives one less than the rounded value, for x above t.
    static constexpr int16_t kAbove[6] = {254, 253, 251, 247, 239, 221};
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>((1 << (s - 1)) - (s & 1))), c = shiftCount(s);
    const __m128i t = _mm_set1_epi16(s >= 10 ? kAbove[s - 10] : 255);
    mapTo(src, dst, n, [&](__m128i x) {
      return squareU8(x, [&](__m128i h) {
        const __m128i r = _mm_srl_epi16(_mm_adds_epu16(_mm_mullo_epi16(h, h), b), c);
        return _mm_sub_epi16(r, _mm_cmpgt_epi16(h, t));
      });
    });
  }
}

void vpSquareU16ScaledKernel(const uint16_t* src, uint16_t* dst, int32_t n, int32_t s) {
  const __m128i ones = _mm_set1_epi32(-1), zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  // H and L: the high and the low 16 bits of the 32-bit square.
  auto high = [](__m128i x) { return _mm_mulhi_epu16(x, x); };
  auto low = [](__m128i x) { return _mm_mullo_epi16(x, x); };
  if (s >= 33) {
    zeroFill(dst, n);
  } else if (s == 32) {
    mapTo(src, dst, n, [&](__m128i x) { return _mm_and_si128(aboveU16(x, 46340), one); });
  } else if (s <= -16) {
    mapTo(src, dst, n, [&](__m128i x) { return _mm_andnot_si128(_mm_cmpeq_epi16(x, zero), ones); });
  } else if (s < 0) {
    static constexpr uint16_t kAbove[15] = {181, 127, 90, 63, 45, 31, 22, 15, 11, 7, 5, 3, 2, 1, 1};
    const int k = -s;
    const uint16_t t = kAbove[k - 1];
    const __m128i c = shiftCount(k);
    mapTo(src, dst, n, [&](__m128i x) { return selectSi(aboveU16(x, t), ones, _mm_sll_epi16(low(x), c)); });
  } else if (s == 0) {
    mapTo(src, dst, n, [&](__m128i x) { return selectSi(aboveU16(x, 255), ones, low(x)); });
  } else if (s <= 3) {
    const __m128i c = shiftCount(s), back = shiftCount(16 - s);
    mapTo(src, dst, n, [&](__m128i x) {
      const __m128i h = high(x);
      const __m128i over = _mm_xor_si128(_mm_cmpeq_epi16(_mm_srl_epi16(h, c), zero), ones);
      return selectSi(over, ones, _mm_or_si128(_mm_srl_epi16(low(x), c), _mm_sll_epi16(h, back)));
    });
  } else if (s <= 15) {
    // The carry of L + b into H is 1 exactly when bits s-1..15 of L are all
    // set (true for squares).
    const int16_t bias = static_cast<int16_t>((1 << (s - 1)) - (s & 1));
    const int16_t carryMask = static_cast<int16_t>(static_cast<int16_t>(0xFFFFu << s) >> 1);
    const __m128i b = _mm_set1_epi16(bias), cm = _mm_set1_epi16(carryMask), c = shiftCount(s), back = shiftCount(16 - s);
    mapTo(src, dst, n, [&](__m128i x) {
      const __m128i l = low(x);
      const __m128i h = _mm_sub_epi16(high(x), _mm_cmpeq_epi16(_mm_and_si128(l, cm), cm));
      const __m128i over = _mm_xor_si128(_mm_cmpeq_epi16(_mm_srl_epi16(h, c), zero), ones);
      return selectSi(over, ones, _mm_or_si128(_mm_srl_epi16(_mm_add_epi16(l, b), c), _mm_sll_epi16(h, back)));
    });
  } else if (s == 16) {
    mapTo(src, dst, n, [&](__m128i x) { return _mm_add_epi16(high(x), _mm_srli_epi16(low(x), 15)); });
  } else if (s == 17) {
    mapTo(src, dst, n, [&](__m128i x) {
      const __m128i nonZeroLow = _mm_andnot_si128(_mm_cmpeq_epi16(low(x), zero), one);
      return _mm_srli_epi16(_mm_add_epi16(high(x), nonZeroLow), 1);
    });
  } else if ((s & 1) == 0) {
    // Even s from 18: H + 2^(t-1) saturates for the largest squares; those
    // x (above the threshold) get the missing 1 back.
    static constexpr uint16_t kAbove[7] = {65534, 65531, 65519, 65471, 65279, 64503, 61303};
    const int t = s - 16;
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(1 << (t - 1))), c = shiftCount(t);
    const uint16_t limit = kAbove[(s - 18) / 2];
    mapTo(src, dst, n, [&](__m128i x) {
      const __m128i r = _mm_srl_epi16(_mm_adds_epu16(high(x), b), c);
      return _mm_sub_epi16(r, aboveU16(x, limit));
    });
  } else {
    // Odd s from 19: a tie is possible only when L is 0, that is when the
    // low byte of x is 0, and then rounds down; a saturated sum gets its 1
    // back.
    const int t = s - 16;
    const __m128i c = shiftCount(t), half = _mm_set1_epi16(static_cast<int16_t>(1 << (t - 1)));
    const __m128i lowByte = _mm_set1_epi16(0xFF), top = _mm_set1_epi16(-1);
    mapTo(src, dst, n, [&](__m128i x) {
      const __m128i tie = _mm_cmpeq_epi16(_mm_and_si128(x, lowByte), zero);
      const __m128i r = _mm_adds_epu16(high(x), _mm_add_epi16(half, tie));
      return _mm_sub_epi16(_mm_srl_epi16(r, c), _mm_cmpeq_epi16(r, top));
    });
  }
}

#endif
}  // namespace vp::VP_NS
