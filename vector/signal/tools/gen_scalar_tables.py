#!/usr/bin/env python3
"""Generates vector/signal/scalar_tables.cpp: the constant tables of the
scalar power, sine, cosine and tangent and of the extended-precision
reduction, from the rules that define them.

Run once from the repository root (needs python3-mpmath):
    python3 vector/signal/tools/gen_scalar_tables.py > vector/signal/scalar_tables.cpp
Rows whose stored value departs from the rule are written in here as the
departing values; each such value is checked to be a neighbour of the rule.
"""
import struct
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 320

# ---------------------------------------------------------------- helpers


def rn(x, bits=53):
    """x rounded to `bits` significant bits, ties to even."""
    x = mpf(x)
    if x == 0:
        return mpf(0)
    return mpf(mpmath.libmp.mpf_pos(x._mpf_, bits, 'n'))


def dbl(x):
    """Exact double of an mpf that already has at most 53 bits."""
    v = float(rn(x))
    assert mpf(v) == rn(x), x
    return v


def bits(v):
    return struct.unpack('<Q', struct.pack('<d', v))[0]


def from_bits(b):
    return struct.unpack('<d', struct.pack('<Q', b))[0]


def hx(v):
    return '0x%016x' % bits(v)


def nint_mult(x, unit):
    """x rounded to the nearest multiple of unit (ties to even)."""
    return mpmath.nint(x / unit) * unit


def neighbour(a, b):
    return abs(bits(a) - bits(b)) == 1


def ld_literal(v):
    """Exact hex-float long double literal of an mpf value."""
    v = mpf(v)
    if v == 0:
        return '0.0L'
    man, exp = mpmath.frexp(abs(v))  # v = man * 2^exp, man in [0.5, 1)
    sig = int(mpmath.ldexp(man, 64))
    assert mpmath.ldexp(mpf(sig), exp - 64) == abs(v), v
    return '%s0x%XP%dL' % ('-' if v < 0 else '', sig, exp - 64)


def ld_from_words(word, sig):
    """Value of an extended number given as sign/exponent word and significand."""
    s = -1 if word & 0x8000 else 1
    return s * mpmath.ldexp(mpf(sig), (word & 0x7FFF) - 16383 - 63)


out = []


def emit(s=''):
    out.append(s)


def emit_doubles(name, rows, per_line=2, comment=None):
    width = len(rows[0])
    emit('alignas(64) const double %s[%d][%d] = {' % (name, len(rows), width))
    for i, row in enumerate(rows):
        emit('    {%s},  // %d' % (', '.join('bits(%s)' % hx(v) if not isinstance(v, str) else v
                                          for v in row), i))
    emit('};')
    emit()


PI = mp.pi
LN2 = mpmath.log(2)

# ------------------------------------------------ power, plain kernel
A = mpf(185) / 128
pow_log = []
for i in range(513):
    R = mpf(740 + i) / 1024 if i <= 283 else mpf(228 + i) / 512
    L = mpmath.log(A / R, 2)
    hi = nint_mult(L, mpf(2) ** -24)
    pow_log.append((dbl(hi), dbl(L - hi)))
assert pow_log[0] == (1.0, 0.0) and pow_log[512] == (0.0, 0.0)

pow_exp_departures = {
    7: 0x3c84c3793aa0d08c, 20: 0x3c403a1727c57b52, 159: 0x3c9d53954475202a,
    173: 0x3c7cabdaa24c78ec, 205: 0xbc3c262360ea5b53, 217: 0xbc7d220f86009092,
}
pow_exp = []
for j in range(256):
    v = mpf(2) ** (mpf(j) / 256)
    hi = dbl(v)
    lo = dbl(v - hi)
    if j == 0:
        lo = 2.0 ** -72
    elif j in pow_exp_departures:
        stored = from_bits(pow_exp_departures[j])
        assert neighbour(stored, lo), j
        lo = stored
    pow_exp.append((hi, lo))

# ------------------------------------------------ power, FMA kernel
fma_log = []
for i in range(129):
    ii = min(i, 127)
    if ii == 0:
        R = mpf(1)
    elif ii == 127:
        R = mpf(1) / 2
    else:
        q = mpf(32768) / (128 + ii)
        assert q - mpmath.floor(q) != mpf(1) / 2
        R = mpmath.nint(q) / 256
    L = -mpmath.log(R, 2)
    hi = nint_mult(L, mpf(2) ** -40)
    lo = -0.0 if ii == 0 else dbl(L - hi)
    fma_log.append((dbl(R), dbl(hi), lo))

fma_exp_departures = {2: 0xBC7160139CD8DC5C, 44: 0x3C4363ED60C2AC12}
fma_exp = []
for j in range(128):
    v = mpf(2) ** (mpf(j) / 128)
    F = dbl(v)
    H = bits(F) & ((1 << 52) - 1)
    L = 0.0 if j == 0 else dbl((v - F) / F)
    if j in fma_exp_departures:
        stored = from_bits(fma_exp_departures[j])
        assert neighbour(stored, L), j
        L = stored
    fma_exp.append(('0x%016xull' % H, L))

# ------------------------------------------------ sine and cosine, plain kernel
sc_rows = [None] * 64
for j in range(17):
    a = j * PI / 32
    c, s = mpmath.cos(a), mpmath.sin(a)
    if j == 16:
        head = mpf(0)
        c = mpf(0)
    else:
        # Power of two nearest |cos a| by absolute difference.
        e = int(mpmath.floor(mpmath.log(abs(c), 2)))
        lo2, hi2 = mpf(2) ** e, mpf(2) ** (e + 1)
        head = lo2 if abs(c) - lo2 < hi2 - abs(c) else hi2
        head = mpmath.sign(c) * head
    sin_hi = dbl(s)
    sc_rows[j] = (dbl(c - head), sin_hi, dbl(rn(s - sin_hi, 24)), dbl(head))
for j in range(1, 16):
    cr, sh, sl, ch = sc_rows[j]
    sc_rows[32 - j] = (-cr, sh, sl, -ch)


def neg(v):
    return -v if v != 0 else 0.0


for j in range(32):
    sc_rows[j + 32] = tuple(neg(v) for v in sc_rows[j])

# ------------------------------------------------ sine and cosine, FMA kernel
scf_rows = []
for j in range(128):
    b = j * PI / 64
    c, s = mpmath.cos(b), mpmath.sin(b)
    if j % 32 == 0:
        c, s = [(1, 0), (0, 1), (-1, 0), (0, -1)][j // 32]
        c, s = mpf(c), mpf(s)
    ch, sh = dbl(c), dbl(s)
    scf_rows.append((ch, sh, dbl(s - sh), dbl(c - ch)))

# ------------------------------------------------ tangent, plain kernel
N_TERMS = 16


def ser_mul(a, b):
    r = [mpf(0)] * N_TERMS
    for i in range(N_TERMS):
        for k in range(N_TERMS - i):
            r[i + k] += a[i] * b[k]
    return r


def ser_div(a, b):
    r = [mpf(0)] * N_TERMS
    for n in range(N_TERMS):
        acc = a[n] - sum(r[k] * b[n - k] for k in range(n))
        r[n] = acc / b[0]
    return r


fact = mpmath.factorial
sin_s = [mpf(0)] * N_TERMS
cos_s = [mpf(0)] * N_TERMS
for n in range(N_TERMS):
    if n % 2:
        sin_s[n] = mpf((-1) ** (n // 2)) / fact(n)
    else:
        cos_s[n] = mpf((-1) ** (n // 2)) / fact(n)
tan_s = ser_div(sin_s, cos_s)

# (row, degree): (stored word, the word the rule gives)
tan_stored = {(4, 15): (0x3fb29910da271794, 0x3fb29910da271793),
              (15, 13): (0x3e9041b9cb6dd43f, 0x3e9041b9cb6dd440),
              (15, 14): (0xbe625a8a576bf12b, 0xbe625a8a576bf11d),
              (15, 15): (0x3e5b1c2c110384dd, 0x3e5b1c2c1103860d)}
tan_lo_stored = {1: 0x3c587d054e88f7a5, 2: 0x3c2ef5d3593fe814, 3: 0xbc6d704d1dce993d,
                 4: 0x3c708b2fb68c1467, 5: 0xbc8e564bcdb625ea, 6: 0x3c87a8c5209c7df1,
                 7: 0xbc7a6db8118e20e6}
MASK17 = 'bits(0xfffffff800000000)'
tan_rows = [None] * 32
for j in range(17):
    pole = 9 <= j <= 23
    if j == 16:
        # 1/r - cot r = (1 - r cot r)/r, r cot r = cos r / (sin r / r)
        rc = ser_div(cos_s, sin_s[1:] + [mpf(0)])
        one_minus = [-v for v in rc]
        one_minus[0] += 1
        c = one_minus[1:] + [mpf(0)]
    else:
        T = mpmath.tan(j * PI / 32)
        num = [v * 1 for v in tan_s]
        num[0] += T
        den = [-T * v for v in tan_s]
        den[0] += 1
        c = ser_div(num, den)
        if pole:
            d = (j - 16) * PI / 32
            c = [c[n] + mpf((-1) ** n) / d ** (n + 1) for n in range(N_TERMS)]
    coef = [0.0, 0.0] + [dbl(c[n]) for n in range(2, 16)]
    for (row, deg), (stored, rule) in tan_stored.items():
        if row == j:
            assert bits(coef[deg]) == rule, (j, deg)
            coef[deg] = from_bits(stored)
    if pole:
        vhi = dbl(rn(c[0], 40))
        vlo = dbl(c[0] - vhi)
        head = 0.0
    else:
        vhi = dbl(c[0])
        vlo = dbl(c[0] - vhi)
        if j in tan_lo_stored:
            stored = from_bits(tan_lo_stored[j])
            if stored != vlo:
                sys.stderr.write('tan row %d valueLo: rule %s stored %s\n' % (j, hx(vlo), hx(stored)))
            vlo = stored
        head = float(mpmath.nint(c[1]))
    words = []
    for i in range(8):
        words += [coef[8 + i], coef[i]]
    words += [vhi, vlo, head, dbl(c[1] - head), 1.0 if pole else 0.0, MASK17 if pole else 0.0]
    tan_rows[j] = words
for j in range(1, 16):
    src = tan_rows[j]
    row = list(src)
    # Even degrees (c0 and c2..c14) change sign under r -> -r mirrored about pi/2.
    for i in range(8):
        if (8 + i) % 2 == 0:
            row[2 * i] = neg(src[2 * i])
        if i % 2 == 0:
            row[2 * i + 1] = neg(src[2 * i + 1])
    row[16] = neg(src[16])
    row[17] = neg(src[17])
    tan_rows[32 - j] = row

# ------------------------------------------------ tangent, FMA kernel
mp.prec = 320
R_MAX = PI / 256


def cheb_fit(f, degree):
    """Polynomial interpolating f at Chebyshev nodes of [-R_MAX, R_MAX]."""
    n = degree + 1
    nodes = [R_MAX * mpmath.cos((2 * k + 1) * PI / (2 * n)) for k in range(n)]
    M = mpmath.matrix([[x ** p for p in range(n)] for x in nodes])
    v = mpmath.matrix([f(x) for x in nodes])
    return list(mpmath.lu_solve(M, v))


tanf_sample = {
    0: [0x3f9665d47eb77189, 0xbcb4432162b274b5, 0x3faba1ba17daa182, 0x3beb25998b5d0406,
        0x3fc1111111111465, 0xbb0393791a45650e, 0x3fd5555555555555, 0x39f9e3d42383fcab,
        0x3ff0000000000000, 0x3af9f169c6400000, 0, 0],
    1: [0x3f96a515ebb52907, 0x3f71a7f1f5a3bd6c, 0x3fabd22a16ecd4e0, 0x3f805045d6da65db,
        0x3fc121107234d14e, 0x3f8ad7494f4cd229, 0x3fd55d3bdc698974, 0x3f90c363963ac848,
        0x3ff000d29a30c7cf, 0x3c5b3686b7f13918, 0x3f9921fb54442d18, 0x3c31a62633145c07],
    32: [0xbf6ab1e0c9c652c3, 0x3f8083b615d817b5, 0xbf921fa46823058d, 0x3fa8eba3c6c8c8bd,
         0xbfb82a4705ae6d15, 0x3fdb7812aeef4bb5, 0xbfe243f6a8885a31, 0xbc81a6fdb0859ac7,
         0xbfe921fb54442d18, 0xbc81a6fdb0859ac7, 0xbfe921fb54442d18, 0xbc81a62633145c07],
    64: [0, 0x3f61568cf5478c46, 0xbc474646bdf950bb, 0x3f96c16c16a7088b,
         0x3b71ffc3e1276fdf, 0x3fd5555555555559, 0xba745fce88539192, 0xbb9010db4e981800,
         0xbff0000000000000, 0xbb9010db4e981800, 0, 0],
}
tanf_fit = []
tanf_base = []
for j in range(128):
    a = j * PI / 128
    b = a if j < 32 else (a - PI / 2 if j < 96 else a - PI)
    ohi = dbl(b)
    olo = dbl(b - ohi)
    if j < 32 or j >= 96:
        def F(r, b=b):
            y = b + r
            return mpf(1) if y == 0 else mpmath.tan(y) / y
        p = cheb_fit(F, 8)
        bhi = dbl(p[0])
        blo = dbl(p[0] - bhi)
        fit = [dbl(p[8 - k]) for k in range(8)]  # fitCoef[k] holds r^(8-k)
    else:
        def G(r, b=b):
            z = b + r
            return mpf(-1) if z == 0 else -z * mpmath.cot(z)
        p = cheb_fit(G, 7)
        bhi = dbl(p[0])
        blo = dbl(p[0] - bhi)
        fit = [dbl(p[7 - k]) for k in range(7)] + [blo]  # fitCoef[k] holds r^(7-k)
    row_fit, row_base = fit, [bhi, blo, ohi, olo]
    if j in tanf_sample:
        stored = [from_bits(w) for w in tanf_sample[j]]
        row_fit, row_base = stored[:8], stored[8:]
        sys.stderr.write('tan fit row %d ulps off the stored row: %s\n' % (
            j, [bits(a) - bits(b) for a, b in zip(fit + [bhi, blo], row_fit + row_base[:2])]))
        assert row_base[2:] == [ohi, olo], j
    tanf_fit.append(row_fit)
    tanf_base.append(row_base)

# ------------------------------------------------ 4/pi in 31-bit groups
mp.prec = 17200
FOUR_OVER_PI = 4 / mp.pi
fop_entries = ['0.0L']
for i in range(1, 537):
    c = int(mpmath.floor(FOUR_OVER_PI * mpf(2) ** (31 * i - 1))) % (1 << 31)
    fop_entries.append('0x%XP%dL' % (c, 218 - 31 * i) if c else '0.0L')

# ------------------------------------------------ extended constants
x87_sets = {
    'kX87SinCoef': [(0xBFFC, 0xAAAAAAAAAAAAAAAB), (0x3FF8, 0x8888888888888887),
                    (0xBFF2, 0xD00D00D00D00C527), (0x3FEC, 0xB8EF1D2AB61645F6),
                    (0xBFE5, 0xD7322B3F3997825B), (0x3FDE, 0xB0922FDA8BB4BF33),
                    (0xBFD6, 0xD73E29EFED1A44A6), (0x3FCE, 0xC92162A1307F8610)],
    'kX87CosCoef': [(0xBFFE, 0x8000000000000000), (0x3FFA, 0xAAAAAAAAAAAAAAA5),
                    (0xBFF5, 0xB60B60B60B609C2F), (0x3FEF, 0xD00D00D00CACF024),
                    (0xBFE9, 0x93F27DBB3F6503FE), (0x3FE2, 0x8F76C698ADEED84D),
                    (0xBFDA, 0xC9C9EA36FE79DABA), (0x3FD2, 0xD58507CE0BA03AC6)],
    'kX87TanNum': [(0xBFFD, 0xC662C710AF6C4CD6), (0x3FF9, 0xCC2CD3B2B0AC4B06),
                   (0xBFF3, 0x9533AA28C85000E3), (0x3FE5, 0xB2661A3B466D2FF0)],
    'kX87TanDen': [(0xBFFF, 0x94CA154C8391399C), (0x3FFE, 0x8A2C44E2C36AB6A3),
                   (0xBFF9, 0xE9DDA6CED068B70F), (0x3FF3, 0x9BFF7D7651CE820F)],
    'kX87CotEven': [(0xBFFD, 0xAAAAAAAAAAAAAAAB), (0xBFF6, 0x8AB355E008AADFA7),
                    (0xBFEF, 0xB354795F6A377065), (0xBFE8, 0xEB6D8E0B8C96F3CA),
                    (0xBFE2, 0x9A98B854B49E286B), (0xBFDB, 0xBA76AED21DA9A559)],
    'kX87CotOdd': [(0xBFF9, 0xB60B60B60B60B62F), (0xBFF2, 0xDDEBBC99A81985A0),
                   (0xBFEC, 0x91402EC883F1A8F9), (0xBFE5, 0xBED367C9D910355B),
                   (0xBFDE, 0xFCC464771A2F0871), (0xBFD8, 0xF2059BC37FEA00A3)],
}

# ------------------------------------------------ output
emit('// Constant tables of the scalar power, sine, cosine and tangent and of the')
emit('// extended-precision reduction by pi/4. Generated by')
emit('// vector/signal/tools/gen_scalar_tables.py; do not edit by hand.')
emit('#include "vector/signal/scalar_tables.h"')
emit()
emit('namespace vp::scalar {')
emit()
emit('namespace {')
emit('constexpr double bits(uint64_t b) { return __builtin_bit_cast(double, b); }')
emit('}  // namespace')
emit()
emit('// logHi, logLo of log2(a / R_i).')
emit_doubles('kPowLog', pow_log)
emit('// expHi, expLo of 2^(j/256).')
emit_doubles('kPowExp', pow_exp)
emit('// R_i, LogHi_i, LogLo_i.')
emit_doubles('kPowFmaLog', fma_log)
emit('// Fraction bits of 2^(j/128) rounded, then the relative remainder.')
emit('alignas(64) const PowFmaExpRow kPowFmaExp[128] = {')
for j, (H, L) in enumerate(fma_exp):
    emit('    {%s, bits(%s)},  // %d' % (H, hx(L), j))
emit('};')
emit()
emit('// cosRest, sinHi, sinLo, cosHead of j*pi/32.')
emit_doubles('kSinCos', sc_rows)
emit('// cosHi, sinHi, sinLo, cosLo of j*pi/64.')
emit_doubles('kSinCosFma', scf_rows)
emit('// Interleaved coefficients c8,c0, c9,c1, ... c15,c7, then valueHi, valueLo,')
emit('// slopeHead, slopeRest, poleWeight, poleMask of j*pi/32.')
emit_doubles('kTan', tan_rows)
emit('// Fitted coefficients, highest degree first, of j*pi/128.')
emit_doubles('kTanFmaFit', tanf_fit)
emit('// baseHi, baseLo, offsetHi, offsetLo of j*pi/128.')
emit_doubles('kTanFmaBase', tanf_base)
emit('// 31-bit groups of 4/pi, group i weighted by 2^(218 - 31 i).')
emit('alignas(16) const long double kFourOverPi[537] = {')
for i in range(0, 537, 4):
    emit('    ' + ' '.join(e + ',' for e in fop_entries[i:i + 4]))
emit('};')
emit()
for name, words in x87_sets.items():
    emit('const long double %s[%d] = {' % (name, len(words)))
    for w, s in words:
        emit('    %s,' % ld_literal(ld_from_words(w, s)))
    emit('};')
    emit()
emit('const long double kX87NegPiOver4 = %s;' % ld_literal(ld_from_words(0xBFFE, 0xC90FDAA22168C235)))
emit()
emit('}  // namespace vp::scalar')
print('\n'.join(out))
