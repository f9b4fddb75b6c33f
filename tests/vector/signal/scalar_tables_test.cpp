// The generated constant tables against the rows printed for them.
#include <cstring>

#include "scalar_test_util.h"
#include "vector/signal/scalar_tables.h"

using namespace scalartest;
namespace st = vp::scalar;

namespace {

// Table entries are compared as bit patterns, because a change in the last bit or in the sign of a
// zero would slip past a printed decimal or ==. Only chosen rows are held, including both ends of
// each table, so a change to some other row can pass unnoticed here.
TEST(ScalarTables, PowerPlainRows) {
  struct Row { int i; uint64_t hi, lo; };
  const Row log[] = {{0, 0x3ff0000000000000, 0},
                     {1, 0x3feff00a20000000, 0x3e5b185696621f95},
                     {2, 0x3fefe019e0000000, 0xbe325278e5916f9e},
                     {283, 0x3fe10c9fc0000000, 0x3e4a61ba7d779f66},
                     {284, 0x3fe10113c0000000, 0xbe5d586e2b09c645},
                     {285, 0x3fe0ea0420000000, 0x3e5aa97cea2cad46},
                     {511, 0x3f5ff6c000000000, 0xbe4c78a71ad218af},
                     {512, 0, 0}};
  for (const Row& r : log) {
    EXPECT_EQ(bitsOf(st::kPowLog[r.i][0]), r.hi) << r.i;
    EXPECT_EQ(bitsOf(st::kPowLog[r.i][1]), r.lo) << r.i;
  }
  // Row 128 starts with the double nearest to sqrt(2), the middle of a table of 256 steps from 1
  // towards 2. Row 0 is exactly 1 in its first word, yet its second word is not zero.
  const Row exp[] = {{0, 0x3ff0000000000000, 0x3b70000000000000},
                     {1, 0x3ff00b1afa5abcbf, 0xbc84f6b2a7609f71},
                     {2, 0x3ff0163da9fb3335, 0x3c9b61299ab8cdb7},
                     {128, 0x3ff6a09e667f3bcd, 0xbc9bdd3413b26456},
                     {255, 0x3fffe9d96b2a23d9, 0x3c74a6037442fde3}};
  for (const Row& r : exp) {
    EXPECT_EQ(bitsOf(st::kPowExp[r.i][0]), r.hi) << r.i;
    EXPECT_EQ(bitsOf(st::kPowExp[r.i][1]), r.lo) << r.i;
  }
  // The zeros in the hi column are fillers; for these rows only the second word is compared.
  const Row departing[] = {{7, 0, 0x3c84c3793aa0d08c},   {20, 0, 0x3c403a1727c57b52},
                           {159, 0, 0x3c9d53954475202a}, {173, 0, 0x3c7cabdaa24c78ec},
                           {205, 0, 0xbc3c262360ea5b53}, {217, 0, 0xbc7d220f86009092}};
  for (const Row& r : departing) EXPECT_EQ(bitsOf(st::kPowExp[r.i][1]), r.lo) << r.i;
}

TEST(ScalarTables, PowerFusedRows) {
  struct Row { int i; uint64_t R, hi, lo; };
  // The lo word of row 0 is -0.0 while those of rows 127 and 128 are +0.0, a difference only the
  // comparison by bits can see. R = 1 goes with hi = 0 and R = 0.5 with hi = 1, as -log2(R) would
  // give.
  const Row log[] = {
      {0, 0x3FF0000000000000, 0, 0x8000000000000000},
      {1, 0x3FEFC00000000000, 0x3F872C7BA2100000, 0xBD319B14945CF6BA},
      {2, 0x3FEF800000000000, 0x3F9743EE86200000, 0xBD495539356F93DC},
      {63, 0x3FE5800000000000, 0x3FE25C0A0463C000, 0xBD250520A377C7EC},
      {64, 0x3FE5600000000000, 0x3FE2A0F3C3408000, 0xBD5F48E1A4725559},
      {126, 0x3FE0200000000000, 0x3FEFA406BD244000, 0x3D3EF5D00E390A00},
      {127, 0x3FE0000000000000, 0x3FF0000000000000, 0},
      {128, 0x3FE0000000000000, 0x3FF0000000000000, 0}};
  for (const Row& r : log) {
    EXPECT_EQ(bitsOf(st::kPowFmaLog[r.i][0]), r.R) << r.i;
    EXPECT_EQ(bitsOf(st::kPowFmaLog[r.i][1]), r.hi) << r.i;
    EXPECT_EQ(bitsOf(st::kPowFmaLog[r.i][2]), r.lo) << r.i;
  }
  // Neighbouring rows may share one R, so the first column falls but not strictly, and a row can't
  // be found from its R alone.
  EXPECT_EQ(st::kPowFmaLog[62][0], st::kPowFmaLog[63][0]);
  EXPECT_EQ(st::kPowFmaLog[120][0], st::kPowFmaLog[121][0]);
  // The same Row type is reused with other meanings: R holds the fraction field, hi the bits of
  // rel, and lo is unused. Row 64 shows the form of the fraction: 0x6A09E667F3BCD is the double
  // nearest sqrt(2), 0x3FF6A09E667F3BCD, without its exponent bits.
  const Row exp[] = {{0, 0, 0, 0},
                     {1, 0x0000163DA9FB3335, 0x3C9B3B4F1A88BF6E, 0},
                     {2, 0, 0xBC7160139CD8DC5C, 0},
                     {44, 0, 0x3C4363ED60C2AC12, 0},
                     {64, 0x0006A09E667F3BCD, 0xBC93B3EFBF5E2228, 0},
                     {127, 0x000FD3C22B8F71F1, 0x3C5305C14160CC89, 0}};
  for (const Row& r : exp) {
    // A zero in the R column means the fraction is not compared, as for rows 2 and 44. Row 0 is
    // let through because its fraction really is zero.
    if (r.R || r.i == 0) {
      EXPECT_EQ(st::kPowFmaExp[r.i].fraction, r.R) << r.i;
    }
    EXPECT_EQ(bitsOf(st::kPowFmaExp[r.i].rel), r.hi) << r.i;
  }
}

TEST(ScalarTables, SinCosPlainRowsAndSymmetry) {
  // Row j belongs to the angle j*pi/32. Word 1 is the sine and word 2 its small correction, while
  // the cosine is split over words 3 and 0. In row 8, pi/4, these are 0.5 and 0.2071, which add up
  // to 0.7071.
  const uint64_t rows[17][4] = {
      {0, 0, 0, 0x3ff0000000000000},
      {0xbf73b92e176d6d31, 0x3fb917a6bc29b42c, 0xbc3e2718e0000000, 0x3ff0000000000000},
      {0xbf93ad06011469fb, 0x3fc8f8b83c69a60b, 0xbc626d19c0000000, 0x3ff0000000000000},
      {0xbfa60bea939d225a, 0x3fd294062ed59f06, 0xbc75d28da0000000, 0x3ff0000000000000},
      {0xbfb37ca1866b95cf, 0x3fd87de2a6aea963, 0xbc672cede0000000, 0x3ff0000000000000},
      {0xbfbe3a6873fa1279, 0x3fde2b5d3806f63b, 0x3c5e0d8920000000, 0x3ff0000000000000},
      {0xbfc592675bc57974, 0x3fe1c73b39ae68c8, 0x3c8b25dd20000000, 0x3ff0000000000000},
      {0xbfcd0dfe53aba2fd, 0x3fe44cf325091dd6, 0x3c68076a20000000, 0x3ff0000000000000},
      {0x3fca827999fcef32, 0x3fe6a09e667f3bcd, 0xbc8bdd3420000000, 0x3fe0000000000000},
      {0x3fc133cc94247758, 0x3fe8bc806b151741, 0xbc82c5e120000000, 0x3fe0000000000000},
      {0x3fac73b39ae68c87, 0x3fea9b66290ea1a3, 0x3c39f630e0000000, 0x3fe0000000000000},
      {0xbf9d4a2c7f909c4e, 0x3fec38b2f180bdb1, 0xbc76e0b180000000, 0x3fe0000000000000},
      {0xbfbe087565455a75, 0x3fed906bcf328d46, 0x3c7457e620000000, 0x3fe0000000000000},
      {0x3fa4a03176acf82d, 0x3fee9f4156c62dda, 0x3c8760b1e0000000, 0x3fd0000000000000},
      {0xbfac1d1f0e5967d5, 0x3fef6297cff75cb0, 0x3c75621720000000, 0x3fd0000000000000},
      {0xbf9ba1650f592f50, 0x3fefd88da3d12526, 0xbc887df640000000, 0x3fc0000000000000},
      {0, 0x3ff0000000000000, 0, 0}};
  for (int j = 0; j <= 16; ++j)
    for (int f = 0; f < 4; ++f) EXPECT_EQ(bitsOf(st::kSinCos[j][f]), rows[j][f]) << j << "," << f;
  // The table stores +0 where a plain negation would give -0, and the comparison by bits would
  // then fail.
  auto negated = [](double v) { return v == 0.0 ? 0.0 : -v; };
  // Reflection about pi/2 keeps the sine and negates the cosine, so words 0 and 3 change sign and
  // word 1 does not; row 4, for instance, pairs with row 28. Both cosine words are nonzero in rows
  // 1 to 15, so plain negation is enough here.
  for (int j = 1; j <= 15; ++j) {
    EXPECT_EQ(bitsOf(st::kSinCos[32 - j][0]), bitsOf(-st::kSinCos[j][0]));
    EXPECT_EQ(bitsOf(st::kSinCos[32 - j][1]), bitsOf(st::kSinCos[j][1]));
    EXPECT_EQ(bitsOf(st::kSinCos[32 - j][3]), bitsOf(-st::kSinCos[j][3]));
  }
  // Half a turn is 32 rows and flips both sine and cosine, so all four words are negated.
  for (int j = 0; j < 32; ++j)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(bitsOf(st::kSinCos[j + 32][f]), bitsOf(negated(st::kSinCos[j][f]))) << j;
}

TEST(ScalarTables, SinCosFusedRows) {
  const uint64_t row1[4] = {0x3feff621e3796d7e, 0x3fa91f65f10dd814, 0xbc2912bd0d569a90,
                            0xbc6c57bc2e24aa15};
  const uint64_t row16[4] = {0x3fe6a09e667f3bcd, 0x3fe6a09e667f3bcd, 0xbc8bdd3413b26456,
                             0xbc8bdd3413b26456};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(bitsOf(st::kSinCosFma[1][f]), row1[f]);
    EXPECT_EQ(bitsOf(st::kSinCosFma[16][f]), row16[f]);
  }
  // A quarter turn is 32 rows in this table, against 16 in the plain one, and the cosine comes
  // before the sine. The zeros have to be +0, so a row made by negating another would fail unless
  // its zeros were put right.
  const double axes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}};
  for (int q = 0; q < 4; ++q)
    for (int f = 0; f < 4; ++f) EXPECT_EQ(bitsOf(st::kSinCosFma[32 * q][f]), bitsOf(axes[q][f]));
}

TEST(ScalarTables, TangentPlainRows) {
  // These are words 16 to 19 of each row. Word 16 is tan(j*pi/32) up to row 8, where it reaches 1;
  // from row 9 on the words follow another scheme, as the tangent nears its pole at row 16.
  const uint64_t value[17][4] = {
      {0, 0, 0x3ff0000000000000, 0},
      {0x3fb936bb8c5b2da2, 0x3c587d054e88f7a5, 0x3ff0000000000000, 0x3f83dde2a8935dd9},
      {0x3fc975f5e0553158, 0x3c2ef5d3593fe814, 0x3ff0000000000000, 0x3fa4420303dec550},
      {0x3fd36a08355c63dc, 0xbc6d704d1dce993d, 0x3ff0000000000000, 0x3fb78e922b82ab63},
      {0x3fda827999fcef32, 0x3c708b2fb68c1467, 0x3ff0000000000000, 0x3fc5f619980c4337},
      {0x3fe11ab7190834ec, 0xbc8e564bcdb625ea, 0x3ff0000000000000, 0x3fd248f1b07217e3},
      {0x3fe561b82ab7f990, 0x3c87a8c5209c7df1, 0x3ff0000000000000, 0x3fdc92d84170bcc6},
      {0x3fea43002ae42850, 0xbc7a6db8118e20e6, 0x4000000000000000, 0xbfd4e526e33345b8},
      {0x3ff0000000000000, 0, 0x4000000000000000, 0},
      {0xbfce49ce5af9e000, 0x3d1eb8608c743719, 0, 0x3fd782941b4863cf},
      {0xbfc9bbe82aea0000, 0xbd3a23697723ea61, 0, 0x3fd6e642df7796ff},
      {0xbfc549ce29cfc000, 0xbd397b33bf159358, 0, 0x3fd666f0871fee6c},
      {0xbfc0ee13a8a2a000, 0xbd338b9f3da24be1, 0, 0x3fd601fd11cd6c69},
      {0xbfb9477fd636a000, 0xbd135ef9c2c2d2bc, 0, 0x3fd5b566f2fdb123},
      {0xbfb0cc62e1e04000, 0xbd119cbc016b907f, 0, 0x3fd57fb3e6b9d8fa},
      {0xbfa0c4146ecac000, 0x3d13500fcd7dd58c, 0, 0x3fd55fe085a2c8fb},
      {0, 0, 0, 0x3fd5555555555555}};
  for (int j = 0; j <= 16; ++j) {
    for (int f = 0; f < 4; ++f) EXPECT_EQ(bitsOf(st::kTan[j][16 + f]), value[j][f]) << j << "," << f;
    // Rows 9 to 16 are marked by 1.0 in word 20 and a bit mask in word 21. The mask has its upper
    // 29 bits set and would be a NaN if read as a number, so it can only be compared by bits.
    const bool pole = j >= 9;
    EXPECT_EQ(st::kTan[j][20], pole ? 1.0 : 0.0) << j;
    EXPECT_EQ(bitsOf(st::kTan[j][21]), pole ? 0xfffffff800000000 : 0) << j;
    // By the word rule used for the mirror rows below, words 1 and 3 belong to degrees 0 and 1,
    // which are zero in the polynomial part of these rows.
    EXPECT_EQ(st::kTan[j][1], 0.0);
    EXPECT_EQ(st::kTan[j][3], 0.0);
  }
  // Row 0 holds the Taylor series of tan r.
  const uint64_t odd[] = {0x3fd5555555555555, 0x3fc1111111111111, 0x3faba1ba1ba1ba1c,
                          0x3f9664f4882c10fa};
  const int oddWords[] = {7, 11, 15, 2};  // c3, c5, c7, c9
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(st::kTan[0][oddWords[i]]), odd[i]) << i;
  // Words stored apart from the rule (c13..c15 at words 10, 12, 14, c15 of row 4).
  EXPECT_EQ(bitsOf(st::kTan[4][14]), 0x3fb29910da271794u);
  EXPECT_EQ(bitsOf(st::kTan[15][10]), 0x3e9041b9cb6dd43fu);
  EXPECT_EQ(bitsOf(st::kTan[15][12]), 0xbe625a8a576bf12bu);
  EXPECT_EQ(bitsOf(st::kTan[15][14]), 0x3e5b1c2c110384ddu);
  // Mirror rows: even degrees negated, odd degrees kept.
  for (int j = 1; j <= 15; ++j)
    for (int deg = 0; deg < 16; ++deg) {
      // The coefficients are interleaved: degree d below 8 sits in word 2d + 1, and degree d + 8
      // in the word just before it. Degree 3 is thus in word 7, degree 9 in word 2 and degree 13
      // in word 10.
      const int word = deg >= 8 ? 2 * (deg - 8) : 2 * deg + 1;
      const double v = st::kTan[j][word], m = st::kTan[32 - j][word];
      // Row 32 - j stands for the angle -j*pi/32, as the tangent repeats after pi. Since tan(-a +
      // r) = -tan(a - r), the even powers of r change sign and the odd ones do not. Zeros stay +0.
      EXPECT_EQ(bitsOf(m), bitsOf(deg % 2 == 0 && v != 0.0 ? -v : v)) << j << "," << deg;
    }
}

TEST(ScalarTables, TangentFusedOffsets) {
  // offsetHi, offsetLo of rows 1 and 32 and the pole-side rule baseLo = fitCoef[7].
  EXPECT_EQ(bitsOf(st::kTanFmaBase[1][2]), 0x3f9921fb54442d18u);
  // Rows are pi/128 apart, and the two words together carry more digits of the angle than one
  // double. Row 1 holds pi/128, but row 32 holds -pi/4 instead of +pi/4: there the offset is
  // measured from pi/2.
  EXPECT_EQ(bitsOf(st::kTanFmaBase[1][3]), 0x3c31a62633145c07u);
  EXPECT_EQ(bitsOf(st::kTanFmaBase[32][2]), 0xbfe921fb54442d18u);
  EXPECT_EQ(bitsOf(st::kTanFmaBase[32][3]), 0xbc81a62633145c07u);
  for (int j = 32; j < 96; ++j) EXPECT_EQ(bitsOf(st::kTanFmaBase[j][1]), bitsOf(st::kTanFmaFit[j][7]));
  // Row 64 lies at 64*pi/128 = pi/2, on the pole, where the tangent behaves like -1/r; row 0 lies
  // at zero, where it behaves like r.
  EXPECT_EQ(st::kTanFmaBase[64][0], -1.0);
  EXPECT_EQ(st::kTanFmaBase[0][0], 1.0);
}

// An x87 extended value is a 64-bit significand with an explicit leading one, followed by 16 bits
// that hold the sign and the exponent.
struct Ext {
  uint64_t sig;
  uint16_t se;
};
// Only the ten meaningful bytes are copied. A long double takes up more room than that, and the
// padding has no defined content, so comparing whole objects could fail for equal values.
Ext words(long double v) {
  Ext e;
  std::memcpy(&e.sig, &v, 8);
  std::memcpy(&e.se, reinterpret_cast<const char*>(&v) + 8, 2);
  return e;
}

TEST(ScalarTables, FourOverPiGroups) {
  struct Row { int i; uint16_t se; uint64_t sig; };
  // In each row listed the low 32 bits of the significand are zero, so a product with a factor of
  // up to 32 bits fits the 64-bit significand without rounding. Even the last group, with exponent
  // field 0x000E, is still a normal number.
  const Row rows[] = {{1, 0x40D8, 0xA2F9836E00000000}, {2, 0x40B7, 0x9C882A5000000000},
                      {3, 0x4099, 0xFE13ABE800000000}, {4, 0x4079, 0xFA9A6EE000000000},
                      {5, 0x4058, 0xDB62958000000000}, {6, 0x403D, 0xC9E21C8200000000},
                      {7, 0x4019, 0xFF28B1C000000000}, {8, 0x3FFE, 0xAF7AEF1400000000},
                      {39, 0x3C3B, 0xDF8F6D7000000000}, {535, 0x002E, 0x8384FE2600000000},
                      {536, 0x000E, 0xCA57CD9000000000}};
  // Entry 0 is a plain zero, so the groups proper are counted from 1.
  EXPECT_EQ(st::kFourOverPi[0], 0.0L);
  for (const Row& r : rows) {
    const Ext e = words(st::kFourOverPi[r.i]);
    EXPECT_EQ(e.se, r.se) << r.i;
    EXPECT_EQ(e.sig, r.sig) << r.i;
  }
}

TEST(ScalarTables, ExtendedCoefficientBits) {
  struct Row { long double v; uint16_t se; uint64_t sig; };
  // A negative constant has the top bit of se set: 0xBFFE is the exponent field 0x3FFE with a
  // minus sign. A constant that had passed through a double on its way would have its low 11
  // significand bits zero, and this comparison would show it.
  const Row rows[] = {{st::kX87NegPiOver4, 0xBFFE, 0xC90FDAA22168C235},
                      {st::kX87SinCoef[0], 0xBFFC, 0xAAAAAAAAAAAAAAAB},
                      {st::kX87SinCoef[7], 0x3FCE, 0xC92162A1307F8610},
                      {st::kX87CosCoef[1], 0x3FFA, 0xAAAAAAAAAAAAAAA5},
                      {st::kX87TanNum[3], 0x3FE5, 0xB2661A3B466D2FF0},
                      {st::kX87TanDen[0], 0xBFFF, 0x94CA154C8391399C},
                      {st::kX87CotEven[5], 0xBFDB, 0xBA76AED21DA9A559},
                      {st::kX87CotOdd[0], 0xBFF9, 0xB60B60B60B60B62F}};
  for (const Row& r : rows) {
    const Ext e = words(r.v);
    EXPECT_EQ(e.se, r.se);
    EXPECT_EQ(e.sig, r.sig);
  }
}

}  // namespace
