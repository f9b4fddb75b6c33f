// Mean, float sum and peak against per-level models of their addition and
// comparison orders (the results legitimately differ between levels and
// source alignments), plus the worked examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/arith_support.h"

namespace {

using arithtest::bits;

// ---- sum models; lanes are plain arrays, every += one IEEE addition ----

template <class T>
double fourGroups(double s, const T* x, int n) {
  // The running sum s enters as the start value of lane 0, so a caller can continue an earlier
  // sum. With n below 4 nothing is grouped and the elements join s one at a time.
  int i = 0;
  if (n >= 4) {
    double e[4] = {s, 0, 0, 0};
    for (; n - i >= 4; i += 4)
      for (int l = 0; l < 4; ++l) e[l] += x[i + l];
    // Lanes 0 and 2 meet first, then 1 and 3. Floating-point addition is not associative, so
    // another pairing could change the last bits the tests compare.
    s = (e[0] + e[2]) + (e[1] + e[3]);
  }
  for (; i < n; ++i) s += x[i];
  return s;
}

template <class T>
double inOrder(const T* x, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  return s;
}

// Level 0 and 1: two-lane accumulators; a 8-past-16 head goes into lane 0.
double sumF64Sse(const double* x, int n, uintptr_t at) {
  double acc[4][2] = {};
  int i = 0;
  // x[0] is read without a look at n, so n must be at least 1. With n of 1 both loops below are
  // skipped and the head alone is returned.
  if (at & 8) acc[0][0] = x[0], i = 1;
  if (n - i >= 8) {
    for (; n - i >= 8; i += 8)
      for (int r = 0; r < 4; ++r)
        for (int l = 0; l < 2; ++l) acc[r][l] += x[i + 2 * r + l];
    // Accumulators fold as neighbours here, (0 + 1) + (2 + 3), unlike the float sum below, which
    // joins 0 with 2 and 1 with 3.
    for (int l = 0; l < 2; ++l) acc[0][l] = (acc[0][l] + acc[1][l]) + (acc[2][l] + acc[3][l]);
  }
  for (; n - i >= 2; i += 2) acc[0][0] += x[i], acc[0][1] += x[i + 1];
  if (i < n) acc[0][0] += x[i];
  return acc[0][1] + acc[0][0];
}

// Levels 2-4, source on an 8-byte boundary.
double sumF64Wide(const double* x, int n, uintptr_t at) {
  double acc[4][4] = {};
  int i = 0;
  if (at & 31) {
    // Elements up to the next 32-byte boundary: an address 8 past one gives (32 - 8) / 8 = 3. The
    // whole head is added to lane 0, and a short input may end inside it.
    const int p = std::min<int>(n, (32 - static_cast<int>(at & 31)) / 8);
    for (; i < p; ++i) acc[0][0] += x[i];
  }
  for (; n - i >= 16; i += 16)
    for (int r = 0; r < 4; ++r)
      for (int l = 0; l < 4; ++l) acc[r][l] += x[i + 4 * r + l];
  // The four accumulators shrink to two, then one, and each stage takes the largest group that
  // still fits. A remainder of 15 goes in as 8 across p and q, 4 into h, then 2 and 1 into its low
  // lanes.
  double p[4], q[4], h[4];
  for (int l = 0; l < 4; ++l) p[l] = acc[2][l] + acc[0][l], q[l] = acc[3][l] + acc[1][l];
  if (n - i >= 8) {
    for (int l = 0; l < 4; ++l) p[l] += x[i + l], q[l] += x[i + 4 + l];
    i += 8;
  }
  for (int l = 0; l < 4; ++l) h[l] = q[l] + p[l];
  if (n - i >= 4) {
    for (int l = 0; l < 4; ++l) h[l] += x[i + l];
    i += 4;
  }
  if (n - i >= 2) h[0] += x[i], h[1] += x[i + 1], i += 2;
  if (i < n) h[0] += x[i];
  // The final fold pairs adjacent lanes, not 0 with 2 and 1 with 3 as fourGroups does.
  return (h[0] + h[1]) + (h[2] + h[3]);
}

double sumF64Model(int level, const double* x, int n, uintptr_t at) {
  if (level <= 1) return sumF64Sse(x, n, at);
  // From here on the order depends on whether the source sits on an 8-byte boundary. Off it, level
  // 2 adds strictly in order, while levels 3 and 4 also depend on the count.
  if ((at & 7) == 0) return sumF64Wide(x, n, at);
  if (level == 2) return inOrder(x, n);
  double v[4] = {0, 0, 0, 0};
  int i = 0;
  // For 16 to 28 elements the first sixteen form four separate groups. Level 3 then folds them and
  // passes the rest to fourGroups, while level 4 keeps the lanes open: with n = 22 it adds four
  // more elements lane by lane and the last two through s.
  if (n >= 16 && n < 29) {
    double t[4][4];
    for (int r = 0; r < 4; ++r)
      for (int l = 0; l < 4; ++l) t[r][l] = 0 + x[4 * r + l];
    for (int l = 0; l < 4; ++l) v[l] = (t[0][l] + t[1][l]) + (t[2][l] + t[3][l]);
    i = 16;
    if (level == 3) return fourGroups((v[0] + v[2]) + (v[1] + v[3]), x + 16, n - 16);
  } else if (level == 3) {
    return fourGroups(0.0, x, n);
  }
  for (; n - i >= 4; i += 4)
    for (int l = 0; l < 4; ++l) v[l] += x[i + l];
  // The leftovers get a sum of their own that joins the folded lanes last. In fourGroups they are
  // added to the folded sum one by one, which can round differently.
  double s = 0;
  for (; i < n; ++i) s += x[i];
  return ((v[0] + v[2]) + (v[1] + v[3])) + s;
}

// Float partial sums of one block (levels 0 and 1).
void blockSse(const float* p, int m, double* d) {
  // Everything up to the last fold is float arithmetic, so rounding happens at float precision.
  // Only the two results, even lanes and odd lanes, are widened and added to d, which carries over
  // from block to block.
  float a[4] = {0, 0, 0, 0};
  int j = 0;
  if (m >= 16) {
    float acc[4][4] = {};
    for (; m - j >= 16; j += 16)
      for (int r = 0; r < 4; ++r)
        for (int l = 0; l < 4; ++l) acc[r][l] += p[j + 4 * r + l];
    for (int l = 0; l < 4; ++l) a[l] = (acc[0][l] + acc[2][l]) + (acc[1][l] + acc[3][l]);
  }
  for (; m - j >= 4; j += 4)
    for (int l = 0; l < 4; ++l) a[l] += p[j + l];
  if (m - j >= 2) a[0] += p[j], a[1] += p[j + 1], j += 2;
  if (j < m) a[0] += p[j];
  d[0] += static_cast<double>(a[0] + a[2]);
  d[1] += static_cast<double>(a[1] + a[3]);
}

double sumF32Sse(const float* x, int n, uintptr_t at, bool blocks) {
  if (blocks) {
    // Elements before the 16-byte boundary go straight into d[0] as doubles: three of them when
    // the address is 4 past one. Blocks start only after that, and the last one may be shorter
    // than 32768 or empty.
    double d[2] = {0, 0};
    int i = 0;
    while (i < n && ((at + 4u * i) & 12)) d[0] += x[i++];
    if (i < n) {
      for (; n - i >= 32768; i += 32768) blockSse(x + i, 32768, d);
      blockSse(x + i, n - i, d);
    }
    return d[0] + d[1];
  }
  double acc[4][2] = {};
  int i = 0;
  // Only one element is taken here, enough to turn a 4-byte aligned address into an 8-byte aligned
  // one.
  if (at & 4) {
    acc[0][0] += x[0], i = 1;
    if (n == 1) return acc[0][0];
  }
  if (n - i >= 8) {
    for (; n - i >= 8; i += 8)
      for (int r = 0; r < 4; ++r)
        for (int l = 0; l < 2; ++l) acc[r][l] += x[i + 2 * r + l];
    // Four accumulators become two before the group of four, because that group feeds both of
    // them. The pair and the single that follow touch only the first.
    for (int l = 0; l < 2; ++l) acc[0][l] += acc[2][l], acc[1][l] += acc[3][l];
  }
  if (n - i >= 4) {
    for (int l = 0; l < 2; ++l) acc[0][l] += x[i + l], acc[1][l] += x[i + 2 + l];
    i += 4;
  }
  if (n - i >= 2) acc[0][0] += x[i], acc[0][1] += x[i + 1], i += 2;
  if (n - i >= 1) acc[0][0] += x[i];
  for (int l = 0; l < 2; ++l) acc[0][l] += acc[1][l];
  return acc[0][0] + acc[0][1];
}

// Widened element sum, levels 2-4.
double sumF32WideDouble(int level, const float* x, int n, uintptr_t at) {
  if (level == 4) {
    double s0[4] = {0, 0, 0, 0};
    // The lane index restarts at 0 on each call, so the elements after the sixteens begin in lane
    // 0 again, wherever the head stopped.
    auto groups = [&](int from, int count) {
      for (int e = 0; e < count; ++e) s0[e % 4] += x[from + e];
    };
    if (n < 16) {
      groups(0, n);
    } else {
      const int r = static_cast<int>(at & 31);
      // The head is empty when the address is on a 32-byte boundary or not a multiple of 4. For an
      // address 4 past a boundary and n = 40, p is 7 and m is 39, so two turns of sixteen cover 7
      // to 38 and one element remains.
      const int p = std::min(n, (r != 0 && r % 4 == 0) ? (32 - r) / 4 : 0);
      groups(0, p);
      int m = n - (n - p) % 16;
      if (m >= p + 16) {
        double s[4][4] = {};
        // The head's lanes seed the first group instead of being added afterwards, which fixes
        // their place in the order.
        for (int l = 0; l < 4; ++l) s[0][l] = s0[l];
        for (int t = p; t < m; t += 16)
          for (int g = 0; g < 4; ++g)
            for (int l = 0; l < 4; ++l) s[g][l] += x[t + 4 * g + l];
        for (int l = 0; l < 4; ++l) s0[l] = (s[0][l] + s[1][l]) + (s[2][l] + s[3][l]);
      } else {
        m = p;
      }
      groups(m, n - m);
    }
    return (s0[0] + s0[2]) + (s0[1] + s0[3]);
  }
  const int r = static_cast<int>(at & 31);
  const int p = r == 0 ? 0 : (32 - r) / 4;
  // The wide path needs the head plus one full turn of sixteen. With the address 4 past a boundary
  // p is 7, so 22 elements fall back to the plain order and 23 do not. The head is then summed
  // again from x[0] as part of the whole.
  if (n < 16 || (at & 3) || n < p + 16) return level == 2 ? inOrder(x, n) : fourGroups(0.0, x, n);
  double s = 0;
  int i = 0;
  for (; i < p; ++i) s += x[i];
  // The head, already summed in order, is the start value of lane 0 in the first group.
  double acc[4][4] = {{s, 0, 0, 0}};
  for (; n - i >= 16; i += 16)
    for (int g = 0; g < 4; ++g)
      for (int l = 0; l < 4; ++l) acc[g][l] += x[i + 4 * g + l];
  double t[4];
  for (int l = 0; l < 4; ++l) t[l] = (acc[0][l] + acc[1][l]) + (acc[2][l] + acc[3][l]);
  return fourGroups((t[0] + t[2]) + (t[1] + t[3]), x + i, n - i);
}

// Float blocks of 8192, levels 2-4.
double sumF32WideBlocks(int level, const float* x, int n, uintptr_t at) {
  if (at & 3) return level == 4 ? sumF32WideDouble(4, x, n, at) : level == 2 ? inOrder(x, n) : fourGroups(0.0, x, n);
  // The head, at most seven elements, is summed in float and widened once into d[0].
  float lead = 0;
  int i = 0;
  if (at & 31)
    for (const int p = std::min<int>(n, (32 - static_cast<int>(at & 31)) / 4); i < p; ++i) lead += x[i];
  double d[4] = {lead, 0, 0, 0};
  // Each half of the eight lanes is widened before the halves are added, so this addition is done
  // in double. blockSse makes its last fold in float instead.
  auto widen = [&](const float* g) {
    for (int l = 0; l < 4; ++l) d[l] = d[l] + (static_cast<double>(g[l]) + static_cast<double>(g[l + 4]));
  };
  // Advances the shared index i by 32 per turn, so the code after a call carries on where the
  // turns stopped.
  auto turns = [&](float acc[4][8], int count) {
    for (int t = 0; t < count; ++t, i += 32)
      for (int g = 0; g < 4; ++g)
        for (int l = 0; l < 8; ++l) acc[g][l] += x[i + 8 * g + l];
  };
  // 256 turns of 32 floats make one block of 8192. The float lanes start from zero in each block,
  // and only d carries over.
  while (n - i >= 8192) {
    float acc[4][8] = {};
    turns(acc, 256);
    float w[8];
    for (int l = 0; l < 8; ++l) w[l] = (acc[0][l] + acc[2][l]) + (acc[1][l] + acc[3][l]);
    widen(w);
  }
  // Fewer than 8192 elements remain. After the whole turns, up to 31 are left and go in as 16, 8,
  // 4, 2 and 1, still in float, before the last widening.
  float acc[4][8] = {};
  turns(acc, (n - i) / 32);
  float p[8], q[8], h[8];
  for (int l = 0; l < 8; ++l) p[l] = acc[2][l] + acc[0][l], q[l] = acc[3][l] + acc[1][l];
  if (n - i >= 16) {
    for (int l = 0; l < 8; ++l) p[l] += x[i + l], q[l] += x[i + 8 + l];
    i += 16;
  }
  for (int l = 0; l < 8; ++l) h[l] = q[l] + p[l];
  if (n - i >= 8) {
    for (int l = 0; l < 8; ++l) h[l] += x[i + l];
    i += 8;
  }
  if (n - i >= 4) {
    for (int l = 0; l < 4; ++l) h[l] += x[i + l];
    i += 4;
  }
  if (n - i >= 2) h[0] += x[i], h[1] += x[i + 1], i += 2;
  if (i < n) h[0] += x[i];
  widen(h);
  return (d[0] + d[1]) + (d[2] + d[3]);
}

float sumF32Model(int level, const float* x, int n, uintptr_t at, int hint) {
  // Only hint 1 selects float blocks; other values take the double path. Either way the result is
  // rounded to float once, at the end.
  const double s = level <= 1 ? sumF32Sse(x, n, at, hint == 1)
                   : hint == 1 ? sumF32WideBlocks(level, x, n, at)
                               : sumF32WideDouble(level, x, n, at);
  return static_cast<float>(s);
}

// ---- peak models ----

double mag(double x) { return arithtest::dbl(bits(x) & ~(1ull << 63)); }
// A comparison with NaN is false, so a NaN already in c stays for good and a NaN in a is ignored.
double keepUnlessGreater(double c, double a) { return a > c ? a : c; }  // scalar step
// The opposite of the scalar step: if either side is NaN the result is a. A new NaN enters the
// lane, and the next element pushes it out. Argument order therefore matters in the models below.
double laneStep(double l, double a) { return l > a ? l : a; }           // lane step

double peakModel(int level, const double* x, int n, uintptr_t at) {
  if (level == 0) {
    // With the lane step applied element by element, a NaN survives only if it is the last
    // element. x[0] is read at once, so n must be at least 1.
    double m = mag(x[0]);
    for (int i = 1; i < n; ++i) m = laneStep(m, mag(x[i]));
    return m;
  }
  if (level <= 2) {
    double c = mag(x[0]);
    int i = 0;
    // Below eight elements only the scalar step runs, so a NaN in x[0] lasts to the end.
    if (n >= 8) {
      double l[2] = {c, c};
      if (n < 16 || (at & 7)) {
        // Whole groups of four go through two lanes, starting again at x[0]. With n = 15 that is
        // 12 elements, and the last three use the scalar step.
        for (const int end = n / 4 * 4; i < end; i += 2)
          for (int k = 0; k < 2; ++k) l[k] = laneStep(l[k], mag(x[i + k]));
      } else {
        // x[0] is already in c, so skipping it brings the body to a 16-byte boundary without
        // losing an element.
        if (at & 8) c = keepUnlessGreater(c, mag(x[0])), l[0] = l[1] = c, i = 1;
        for (; n - i >= 8; i += 8)
          for (int h = 0; h < 2; ++h)
            for (int k = 0; k < 2; ++k)
              l[k] = laneStep(l[k], laneStep(mag(x[i + 4 * h + 2 + k]), mag(x[i + 4 * h + k])));
      }
      c = laneStep(l[0], l[1]);
    }
    for (; i < n; ++i) c = keepUnlessGreater(c, mag(x[i]));
    return c;
  }
  // All four lanes start from x[0], so lanes that a short input never reaches still hold a real
  // magnitude, or its NaN.
  double l[4];
  for (double& v : l) v = mag(x[0]);
  int i = 0;
  // Unpaired, count is at most 4 and lanes past it keep their value. Paired, sixteen elements are
  // first reduced among themselves and then meet the lanes.
  auto group = [&](int count, bool paired) {
    if (!paired) {
      for (int k = 0; k < count; ++k) l[k] = laneStep(l[k], mag(x[i + k]));
      i += count;
      return;
    }
    for (int k = 0; k < 4; ++k) {
      // The later four are the first argument, so when either side is NaN the value of the earlier
      // four is kept.
      const double t1 = laneStep(mag(x[i + 4 + k]), mag(x[i + k]));
      const double t2 = laneStep(mag(x[i + 12 + k]), mag(x[i + 8 + k]));
      l[k] = laneStep(laneStep(l[k], t1), t2);
    }
    i += 16;
  };
  if (n >= 32 && (at & 7) == 0) {
    if (at & 31) group(std::min<int>(n, (32 - static_cast<int>(at & 31)) / 8), false);
    while (n - i >= 16) group(16, true);
  } else if (n >= 8) {
    while (n - i >= 8) group(4, false), group(4, false);
  }
  while (n - i >= 4) group(4, false);
  if (i < n) group(n - i, false);
  // Lanes 0 and 2 meet, then 1 and 3, and a NaN in either half makes the last step return b. For
  // {1, NaN} lane 1 holds NaN, but lane 3 still holds 1 from the start value, so the result is 1.
  const double a = laneStep(l[0], l[2]), b = laneStep(l[1], l[3]);
  return laneStep(a, b);
}

// ---- sweeps ----

const std::vector<int>& counts() {
  static const std::vector<int> c = [] {
    std::vector<int> v;
    // Counts 1 to 70 run through the head and tail lengths; the larger ones lie around the 8192
    // block and past the 32768 one. Zero is left out because several models read x[0]
    // unconditionally.
    for (int n = 1; n <= 70; ++n) v.push_back(n);
    for (int n : {200, 8191, 8192, 8193, 16500, 40000, 65537}) v.push_back(n);
    return v;
  }();
  return c;
}

class ReduceAtLevel : public ::testing::TestWithParam<int> {};

TEST_P(ReduceAtLevel, MeanFollowsTheLevelsOrder) {
  const int level = GetParam();
  VPKIT_SKIP_UNLESS_LEVEL(level);
  vpkit::ScopedLevel forced(level);
  std::mt19937_64 rng(31);
  for (int n : counts()) {
    // Offsets 4 and 20 take the doubles off their 8-byte boundary, to reach the separate orders
    // for that case.
    for (size_t off : {0, 8, 16, 24, 32, 40, 48, 56, 4, 20}) {
      vpkit::GuardedBuffer<double> src(n, off);
      std::vector<double> x(n);
      for (double& v : x) v = arithtest::randomDouble(rng, false);
      std::memcpy(src.data(), x.data(), n * 8);
      // The model reads the values from x but needs the address of the source, since its low bits
      // decide the head length and the path.
      const uintptr_t at = reinterpret_cast<uintptr_t>(src.data());
      double mean = 0;
      ASSERT_EQ(vpMeanF64(src.data(), n, &mean), 0);
      const double want = sumF64Model(level, x.data(), n, at) / n;
      ASSERT_EQ(bits(mean), bits(want)) << "n " << n << " off " << off;
    }
  }
}

TEST_P(ReduceAtLevel, FloatSumFollowsTheLevelsOrder) {
  const int level = GetParam();
  VPKIT_SKIP_UNLESS_LEVEL(level);
  vpkit::ScopedLevel forced(level);
  std::mt19937_64 rng(32);
  for (int n : counts()) {
    // Offset 2 is the case off the 4-byte boundary, where the wide levels drop their aligned
    // paths.
    for (size_t off : {0, 4, 8, 12, 16, 20, 24, 28, 2}) {
      vpkit::GuardedBuffer<float> src(n, off);
      std::vector<float> x(n);
      for (float& v : x) v = arithtest::randomFloat(rng, false);
      std::memcpy(src.data(), x.data(), n * 4);
      const uintptr_t at = reinterpret_cast<uintptr_t>(src.data());
      for (int hint : {0, 1, 2, -1}) {
        float sum = 0;
        ASSERT_EQ(vpSumF32(src.data(), n, &sum, hint), 0);
        ASSERT_EQ(bits(sum), bits(sumF32Model(level, x.data(), n, at, hint)))
            << "n " << n << " off " << off << " hint " << hint;
      }
    }
  }
}

TEST_P(ReduceAtLevel, PeakFollowsTheLevelsOrder) {
  const int level = GetParam();
  VPKIT_SKIP_UNLESS_LEVEL(level);
  vpkit::ScopedLevel forced(level);
  std::mt19937_64 rng(33);
  for (int n : counts()) {
    if (n > 200) continue;
    for (size_t off : {0, 8, 16, 24, 32, 40, 48, 56, 4}) {
      vpkit::GuardedBuffer<double> src(n, off);
      for (int round = 0; round < 3; ++round) {
        std::vector<double> x(n);
        // Round 0 passes false, and the check against std::max below relies on its input having no
        // NaN.
        for (double& v : x) v = arithtest::randomDouble(rng, round > 0);
        std::memcpy(src.data(), x.data(), n * 8);
        double peak = -1;
        ASSERT_EQ(vpPeakAbsF64(src.data(), n, &peak), 0);
        const double want = peakModel(level, x.data(), n, reinterpret_cast<uintptr_t>(src.data()));
        ASSERT_EQ(bits(peak), bits(want)) << "n " << n << " off " << off;
        if (round == 0) {  // no NaN: the largest magnitude at every level
          double m = 0;
          for (double v : x) m = std::max(m, std::fabs(v));
          ASSERT_EQ(peak, m);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ReduceAtLevel, ::testing::Values(0, 1, 2, 3, 4));

// ---- worked examples ----

TEST(ReduceExamples, MeanAndSum) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    SCOPED_TRACE(level);
    alignas(32) double v[4] = {1, 2, 4, 0};
    double r = 0;
    ASSERT_EQ(vpMeanF64(v, 3, &r), 0);
    EXPECT_EQ(r, 2.3333333333333335);
    const double big[2] = {1e308, 1e308};
    ASSERT_EQ(vpMeanF64(big, 2, &r), 0);
    // The sum overflows before the division by n, so halving cannot bring it back.
    EXPECT_EQ(r, INFINITY);
    const float negZero = -0.0f;
    float s = 1;
    for (int hint : {0, 1}) {
      ASSERT_EQ(vpSumF32(&negZero, 1, &s, hint), 0);
      // The accumulators start at +0.0, and +0.0 + -0.0 is +0.0, so the sign of the input is lost.
      EXPECT_EQ(bits(s), 0u);
    }
  }
}

TEST(ReduceExamples, OrderSensitiveSums) {
  vpkit::ScopedLevel forced(1);
  // Nine floats on a 16-byte boundary: in float blocks both ones meet 2^24 in
  // the same lane and are rounded away.
  alignas(16) const float nine[9] = {16777216, 0, 0, 0, 1, 0, 0, 0, 1};
  float s = 0;
  ASSERT_EQ(vpSumF32(nine, 9, &s, 0), 0);
  EXPECT_EQ(s, 16777218.0f);
  ASSERT_EQ(vpSumF32(nine, 9, &s, 1), 0);
  EXPECT_EQ(s, 16777216.0f);
  vpkit::ScopedLevel base(0);
  alignas(16) const double cancel[4] = {1e16, 1, -1e16, 1};
  double m = 0;
  ASSERT_EQ(vpMeanF64(cancel, 4, &m), 0);
  // Lane 0 cancels to 0 and lane 1 holds 1 + 1, giving 2 / 4. Strictly in order, the first 1 would
  // be rounded away against 1e16 and the mean would be 0.25.
  EXPECT_EQ(m, 0.5);
}

TEST(ReduceExamples, PeakWithNaNs) {
  const double nan = NAN;
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    SCOPED_TRACE(level);
    double r = 0;
    const double a[2] = {-3, 2}, b[1] = {-0.0}, c[2] = {-INFINITY, 1};
    ASSERT_EQ(vpPeakAbsF64(a, 2, &r), 0);
    EXPECT_EQ(r, 3.0);
    ASSERT_EQ(vpPeakAbsF64(b, 1, &r), 0);
    EXPECT_EQ(bits(r), 0u);
    ASSERT_EQ(vpPeakAbsF64(c, 2, &r), 0);
    EXPECT_EQ(r, INFINITY);
    const double head[5] = {nan, 1, -4, 2, 3};
    ASSERT_EQ(vpPeakAbsF64(head, 5, &r), 0);
    // Five elements stay on the scalar step at levels 1 and 2, which keeps the leading NaN.
    // Elsewhere later elements replace it.
    if (level == 1 || level == 2) EXPECT_TRUE(std::isnan(r));
    else EXPECT_EQ(r, 4.0);
    const double one[2] = {1.0, nan}, other[2] = {nan, 1.0};
    ASSERT_EQ(vpPeakAbsF64(one, 2, &r), 0);
    // Level 0 returns its second operand on NaN, so the order of the two elements decides the
    // result, and the other levels give the reverse outcome.
    if (level == 0) EXPECT_TRUE(std::isnan(r));
    else EXPECT_EQ(r, 1.0);
    ASSERT_EQ(vpPeakAbsF64(other, 2, &r), 0);
    if (level == 0) EXPECT_EQ(r, 1.0);
    else EXPECT_TRUE(std::isnan(r));
  }
}

}  // namespace
