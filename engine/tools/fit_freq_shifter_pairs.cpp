// Writes engine/freq_shifter_pairs.h: fits the frequency shifter's
// first-order allpass rows (8 to 32 kHz) and prints them with the rows of
// the higher rates. From the repository root:
//
//   g++ -std=c++20 -O2 -ffp-contract=off engine/tools/fit_freq_shifter_pairs.cpp -o fit_pairs
//   ./fit_pairs > engine/freq_shifter_pairs.h
//
// It prints, on the error stream, each row's figures and the worst of the
// design interpolated between rows. The output is the same on every run;
// the fit takes under a minute.
//
// Method. A row holds the corners of ten first-order sections in each
// branch, the two in step, and a carrier turn. (Nine in A, negated, and
// eight in B could not keep both properties below in the upper half of the
// range: at 28 kHz a split within 1 degree cost the match 17 to 19 degrees,
// and the levels at a shift of zero moved by up to 3 dB.) At
// a rate the fit asks two things, as least-squares residuals in degrees on
// a log-spaced grid:
//   - the split: branch A's phase minus branch B's is -90 degrees from
//     20 Hz to 43 % of the rate (the mirror image of a shifted tone is
//     tan(error / 2) of it: 1.15 degrees is 40 dB down);
//   - the match: branch B's phase less the turn is the design-rate branch
//     B's phase at that hertz, from 50 Hz to 36 % of the rate (at most
//     8.64 kHz, where the design-rate branches' phase turns faster than
//     the sections of these rates can follow), so the dry and the unshifted
//     wet signal add as at the design rate. It weighs a fifth of the split,
//     less where that would leave the split worse than kSplitAim: the
//     mirror image is what a listener hears first.
// The residuals are raised to the eighth power (their sum of squares then
// weighs the worst points most, near an equal-ripple error) and minimised
// by Levenberg-Marquardt with the corners in log hertz, bounded by 1 Hz
// and the section's edge (a hair below half the rate). The first rate,
// 32 kHz, starts from corners spread evenly in log hertz from 2 Hz to 45 %
// of the rate, taken in turn by A and B, and is fitted at the square, then
// the fourth, then the eighth power. Every lower rate starts from the fit at
// the rate above it, down a ladder of rates 4 % apart, so the sections of
// all rows correspond and a row's corners move smoothly with the rate.
// (Climbing from 8 kHz instead, the fit stayed in a poorer minimum from 12
// to 22 kHz.)
//
// Rows. The shifter interpolates between two rows (corners in log hertz,
// the turn linearly, both in log rate). The rows are the common rates (8,
// 11.025, 16, 22.05, 24, 28 and 32 kHz); wherever the interpolated design
// splits worse than kSplitLimit at some rate (checked every 10 Hz) a rung
// of the ladder halfway between the two rows becomes a row, until every
// rate holds it.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = 180.0 / kPi;

// The design rate and its branch B, sections (q - z^-2) / (1 - q z^-2).
constexpr double kDesignRate = 44100.0;
constexpr double kDesignB[8] = {0.0406273, 0.298439, 0.593846, 0.795335, 0.90407, 0.956837, 0.981597, 0.993872};

constexpr int kSectionsA = 10;
constexpr int kSectionsB = 10;
constexpr int kParams = kSectionsA + kSectionsB + 1;  // corners, then the turn
constexpr double kSplitTarget = -kPi / 2.0;
// The match's weight against the split's: a fifth where that leaves the
// split within kSplitAim, less where it does not.
constexpr double kMatchWeight = 0.2;
constexpr double kSplitAim = 0.9;  // degrees
constexpr double kLowestCorner = 1.0;
constexpr double kSplitLimit = 1.1;  // degrees: 40.4 dB
constexpr double kCommonRates[] = {8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 28000.0, 32000.0};

// The header above the first-order rows.
constexpr const char* kHead = R"--(#pragma once
// The frequency shifter's two allpass branches at rates other than the
// design rate: the corner (Hz) of each section and the carrier turn that
// goes with them. A section (q - z^-2) / (1 - q z^-2) of corner fc has
// q = (1 - a) / (1 + a), a = tan(2 pi fc / rate); a first-order section
// (q - z^-1) / (1 - q z^-1) has a = tan(pi fc / rate).
//
// Each row was fitted offline at its rate so that the branches stay 90
// degrees apart from 15 Hz to near half the rate, while the second branch,
// turned by the carrier's constant turn, has at every frequency up to
// 10.5 kHz the phase the design-rate branches have there. The dry and the
// unshifted wet signal (and the feedback loop) then add as they do at the
// design rate across the band. The fixed branches only keep the phase of
// their hertz at one rate: at another the same settings played up to 30 dB
// louder or quieter at some frequencies. Higher rates take more sections,
// the 90-degree band being wider.
//
// Between two rows the corners (in log) and the turn are interpolated in
// log rate; the rows of one table come from one continuous fit, so their
// sections correspond.
//
// Written by engine/tools/fit_freq_shifter_pairs.cpp, which fits the
// first-order rows (see there for the method); the rows from 32 kHz up are
// carried from the fit that made them.
#include <cstdint>

inline constexpr int32_t kHilbertMaxSections = 10;

struct HilbertPairCorners {
  double rate;
  double a[kHilbertMaxSections];
  double b[kHilbertMaxSections];
  double turn;
};

// How a table's rows are built: the sections a branch, whether they are
// first-order sections in z^-1 rather than sections in z^-2, and whether
// branch A is negated.
struct HilbertPairShape {
  int32_t sectionsA;
  int32_t sectionsB;
  bool firstOrder;
  bool negateA;
};

)--";

// Their note, with the figures of the fit.
constexpr const char* kFirstOrderNote = R"--(// Rates from 8 to 32 kHz: first-order sections, %d in branch A and %d in
// branch B, in step. Sections in z^-2 have a phase that mirrors itself
// about a quarter of the rate, so at these rates they cannot follow the
// design rate's phase up to the top tones. Fitted (see the tool) 90
// degrees apart from 20 Hz to 43 %% of the rate, and the wet signal's phase
// the design rate's from 50 Hz to 36 %% of the rate (at most 8.64 kHz), the
// split first. Interpolated between the rows, at every rate from 8 to 32
// kHz the split is within %.2f degrees (a mirror image %.1f dB down) and
// the phase within %.1f degrees. The 32 kHz row serves only the rates below
// it; 32 kHz itself takes the eight-section rows.
inline constexpr HilbertPairShape kFirstOrderShape{%d, %d, true, false};
inline constexpr HilbertPairCorners kFirstOrderPairs[] = {
)--";

// The rows from 32 kHz up.
constexpr const char* kUpperRows = R"--(// Rates from 32 kHz up to the design rate: eight sections a branch, fitted
// as above to the design rate's phase up to 36 % of the rate. The last row
// is the design rate's own branches, so the rows below it meet them there.
inline constexpr HilbertPairShape kEightSections{8, 8, false, false};
inline constexpr HilbertPairCorners kEightSectionPairs[] = {
    {32000,
     {2074.12073, 2067.84756, 789.826159, 312.57201, 151.541029, 62.7201782, 18.5688625, 0.0100000002},
     {3424.89412, 1786.19101, 1436.19212, 469.914365, 222.352231, 98.3952088, 37.1406667, 5.49683827},
     -1.76291162},
    {36000,
     {2547.07086, 2547.06957, 803.211712, 424.852086, 164.99446, 77.4152926, 25.1092978, 1.58327948},
     {3820.93425, 2627.51001, 1397.99927, 550.958052, 283.77485, 105.22856, 50.5632874, 9.0172786},
     -1.1298382},
    {40000,
     {3541.21398, 2476.77848, 933.49802, 501.179621, 188.503208, 92.0388694, 31.681178, 3.8260117},
     {4432.4582, 3118.62707, 1537.71359, 663.395286, 323.754991, 122.8441, 60.7569253, 13.94411},
     -0.556509612},
    {44100,
     {4467.00758, 2522.17363, 1187.95766, 531.35028, 234.327372, 101.408783, 39.9907692, 6.80774684},
     {5227.50456, 3476.89849, 1751.28584, 796.683842, 353.315916, 154.790846, 65.1807759, 21.571425},
     0},
};

// Rates from 48 to 80 kHz: nine sections a branch.
inline constexpr HilbertPairShape kNineSections{9, 9, false, false};
inline constexpr HilbertPairCorners kNineSectionPairs[] = {
    {48000,
     {2800.84221, 1342.613, 5236.07252, 626.601628, 252.134445, 125.126386, 44.2233596, 10.1480298, 1},
     {4026.65432, 5880.01595, 1910.99904, 943.539093, 394.482399, 175.874167, 79.2542818, 22.5416215, 3.85411057},
     0.505543966},
    {56000,
     {3594.89722, 1725.89924, 6881.66392, 808.022823, 339.021721, 154.09512, 65.0853881, 18.4017741, 1.50718682},
     {5218.73472, 7310.7574, 2452.63532, 1205.61907, 525.455424, 223.828123, 104.701678, 36.5520507, 7.26133135},
     1.50780807},
    {64000,
     {4700.45188, 2272.96529, 9000.12471, 1054.10866, 457.270985, 200.02204, 89.5726707, 30.6347088, 4.49637341},
     {6595.76586, 9186.79035, 3253.10562, 1570.07121, 696.354864, 300.009297, 135.774127, 54.7421362, 15.073015},
     2.57887616},
    {72000,
     {6243.83144, 2598.81554, 8586.52146, 1126.78764, 553.555791, 221.405705, 99.7649822, 40.5534138, 5.67701442},
     {8396.40133, 8396.40313, 4140.5012, 1656.7293, 803.03985, 355.979356, 142.691411, 68.6459167, 19.6190522},
     3.07004238},
    {80000,
     {7487.43576, 3181.60829, 7487.43563, 1088.30031, 640.0547, 240.511837, 101.204504, 49.692742, 6.35949486},
     {9246.79043, 7563.58338, 5181.43335, 1822.76187, 799.672949, 422.87254, 138.830094, 81.3683427, 22.8019482},
     3.36628545},
};

// Rates from 80 to 192 kHz: ten sections a branch.
inline constexpr HilbertPairShape kTenSections{10, 10, false, false};
inline constexpr HilbertPairCorners kTenSectionPairs[] = {
    {80000,
     {5146.40715, 15723.1019, 10235.0441, 2314.68332, 1065.88445, 465.295589, 201.62083, 90.6996393, 31.3735058, 4.60390117},
     {15705.7425, 3430.17396, 7523.15458, 10818.9215, 1577.2566, 709.13011, 303.80009, 136.775466, 55.8210276, 15.447969},
     -0.518021204},
    {88200,
     {5394.81249, 13828.7625, 11835.4702, 2305.92518, 1080.65043, 468.451145, 202.805143, 91.3666339, 31.8160513, 4.67166452},
     {13161.1997, 3480.04486, 8138.15923, 13161.2013, 1580.64598, 718.508468, 305.225243, 137.632721, 56.424174, 15.6819757},
     -0.491309003},
    {96000,
     {6091.47109, 12527.6231, 12527.6246, 2291.70278, 1104.94002, 483.000385, 204.789391, 93.5244957, 33.1188241, 4.8557894},
     {13277.6021, 3686.62843, 9389.03928, 12177.2057, 1555.10109, 750.34324, 309.622031, 139.634635, 58.3362893, 16.3373813},
     -0.415133576},
    {112000,
     {7397.0763, 11978.9829, 11978.9829, 2526.26565, 1076.35971, 540.470314, 208.858158, 98.4140655, 36.901609, 5.28994597},
     {13381.472, 4407.92161, 11087.0529, 11087.0564, 1533.86681, 803.714333, 333.083348, 140.826654, 64.2006093, 18.0247142},
     -0.224238791},
    {128000,
     {9171.47364, 11035.1221, 11035.1199, 2759.92251, 1042.02547, 593.206564, 213.159712, 101.430837, 40.2487972, 5.62065526},
     {13790.6052, 5144.61679, 11061.2872, 11061.2871, 1542.86917, 835.142533, 355.215944, 140.521249, 69.3393257, 19.403393},
     -0.0796445549},
    {144000,
     {10380.4215, 10380.4223, 10380.4222, 3053.49266, 1000.07844, 636.007792, 219.316736, 102.050333, 43.1026784, 5.85406304},
     {15570.1091, 5805.33315, 10398.1033, 10398.1032, 1620.78526, 817.854739, 381.102698, 138.556771, 73.5719134, 20.4561941},
     0.022541646},
    {160000,
     {10327.9898, 10327.9892, 10327.9891, 3316.60745, 964.26931, 672.173999, 224.504471, 101.968925, 45.3616091, 6.01736782},
     {17229.236, 6556.35828, 9715.31674, 9715.31669, 1689.95503, 797.067169, 403.542481, 136.59837, 76.9381983, 21.2260974},
     0.0943007589},
    {176400,
     {10257.3005, 10257.3035, 10257.3044, 3542.54055, 931.822358, 706.262659, 228.516406, 101.754544, 47.19509, 6.13959188},
     {18786.3299, 8476.29782, 8476.2964, 8476.29764, 1741.66485, 780.959887, 422.115463, 134.901844, 79.7311135, 21.8169085},
     0.148167931},
    {192000,
     {10343.0146, 10343.0161, 10343.0165, 3585.56058, 1019.34182, 665.863844, 239.104604, 100.563326, 49.4998777, 6.3192487},
     {19972.1175, 8492.42169, 8492.42314, 8492.42227, 1828.94436, 776.821723, 432.529558, 136.886321, 81.3828134, 22.6632101},
     0.212152736},
};
)--";

using Row = std::vector<double>;  // log corners A, log corners B, turn

// A corner as the shifter holds it: no nearer half the rate than its edge.
double Edge(double rate) { return 0.49999 * rate; }

double Coefficient(double hz, double rate) {
  const double a = std::tan(kPi * std::min(hz, Edge(rate)) / rate);
  return (1.0 - a) / (1.0 + a);
}

Complex DesignB(double hz) {
  const Complex z2 = std::polar(1.0, -4.0 * kPi * hz / kDesignRate);
  Complex h = 1.0;
  for (double q : kDesignB) h *= (q - z2) / (1.0 - q * z2);
  return h;
}

// The two branches at `hz`, from coefficients.
void Branches(const double* qa, const double* qb, double rate, double hz, Complex& a, Complex& b) {
  const Complex z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  a = 1.0;
  b = 1.0;
  for (int s = 0; s < kSectionsA; ++s) a *= (qa[s] - z1) / (1.0 - qa[s] * z1);
  for (int s = 0; s < kSectionsB; ++s) b *= (qb[s] - z1) / (1.0 - qb[s] * z1);
}

struct Errors {
  std::vector<double> split;  // degrees
  std::vector<double> match;  // degrees
};

// The top of the match: 36 % of the rate, at most 8.64 kHz (the rate's share
// at 24 kHz): higher up, the design-rate branches' phase moves faster than
// sections of a lower rate can follow.
double MatchTop(double rate) { return std::min(0.36 * rate, 8640.0); }

struct Grid {
  std::vector<double> split, match;
  explicit Grid(double rate, int n = 160) {
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / double(n - 1);
      split.push_back(20.0 * std::pow(0.43 * rate / 20.0, t));
      match.push_back(50.0 * std::pow(MatchTop(rate) / 50.0, t));
    }
  }
};

Errors Measure(const double* qa, const double* qb, double turn, double rate, const Grid& grid) {
  Errors e;
  Complex a, b;
  for (double hz : grid.split) {
    Branches(qa, qb, rate, hz, a, b);
    e.split.push_back(std::remainder(std::arg(a / b) - kSplitTarget, 2.0 * kPi) * kDegree);
  }
  for (double hz : grid.match) {
    Branches(qa, qb, rate, hz, a, b);
    e.match.push_back(std::remainder(std::arg(b) - turn - std::arg(DesignB(hz)), 2.0 * kPi) * kDegree);
  }
  return e;
}

Errors MeasureRow(const Row& x, double rate, const Grid& grid) {
  double qa[kSectionsA], qb[kSectionsB];
  for (int s = 0; s < kSectionsA; ++s) qa[s] = Coefficient(std::exp(x[s]), rate);
  for (int s = 0; s < kSectionsB; ++s) qb[s] = Coefficient(std::exp(x[kSectionsA + s]), rate);
  return Measure(qa, qb, x[kParams - 1], rate, grid);
}

double Worst(const std::vector<double>& v) {
  double w = 0.0;
  for (double e : v) w = std::max(w, std::fabs(e));
  return w;
}

std::vector<double> Residuals(const Row& x, double rate, const Grid& grid, double power, double weight) {
  const Errors e = MeasureRow(x, rate, grid);
  std::vector<double> r;
  auto raise = [power](double v) { return v * std::pow(std::fabs(v), 0.5 * (power - 2.0)); };
  for (double v : e.split) r.push_back(raise(v));
  for (double v : e.match) r.push_back(raise(weight * v));
  return r;
}

double SumOfSquares(const std::vector<double>& r) {
  double s = 0.0;
  for (double v : r) s += v * v;
  return s;
}

// Solves m x = v (n unknowns) by elimination with partial pivoting.
std::vector<double> Solve(std::vector<std::vector<double>> m, std::vector<double> v) {
  const int n = int(v.size());
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    std::swap(m[c], m[p]);
    std::swap(v[c], v[p]);
    for (int r = c + 1; r < n; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int k = c; k < n; ++k) m[r][k] -= f * m[c][k];
      v[r] -= f * v[c];
    }
  }
  std::vector<double> x(n);
  for (int c = n - 1; c >= 0; --c) {
    double s = v[c];
    for (int k = c + 1; k < n; ++k) s -= m[c][k] * x[k];
    x[c] = s / m[c][c];
  }
  return x;
}

void Bound(Row& x, double rate) {
  for (int p = 0; p < kParams - 1; ++p) x[p] = std::clamp(x[p], std::log(kLowestCorner), std::log(Edge(rate)));
}

// Levenberg-Marquardt on the residuals raised to `power`.
void Fit(Row& x, double rate, double power, double weight, int iterations) {
  const Grid grid(rate);
  Bound(x, rate);
  std::vector<double> r = Residuals(x, rate, grid, power, weight);
  double cost = SumOfSquares(r);
  const size_t m = r.size();
  double lambda = 1e-3;
  for (int it = 0; it < iterations; ++it) {
    std::vector<std::vector<double>> jacobian(kParams);
    for (int p = 0; p < kParams; ++p) {
      Row moved = x;
      constexpr double h = 1e-6;
      moved[p] += h;
      const std::vector<double> rp = Residuals(moved, rate, grid, power, weight);
      jacobian[p].resize(m);
      for (size_t i = 0; i < m; ++i) jacobian[p][i] = (rp[i] - r[i]) / h;
    }
    std::vector<std::vector<double>> normal(kParams, std::vector<double>(kParams));
    std::vector<double> gradient(kParams);
    for (int p = 0; p < kParams; ++p) {
      for (size_t i = 0; i < m; ++i) gradient[p] -= jacobian[p][i] * r[i];
      for (int q = 0; q < kParams; ++q) {
        double s = 0.0;
        for (size_t i = 0; i < m; ++i) s += jacobian[p][i] * jacobian[q][i];
        normal[p][q] = s;
      }
    }
    bool better = false;
    for (int tries = 0; tries < 12 && !better; ++tries) {
      std::vector<std::vector<double>> damped = normal;
      for (int p = 0; p < kParams; ++p) damped[p][p] += lambda * (normal[p][p] + 1e-12);
      const std::vector<double> step = Solve(damped, gradient);
      Row next = x;
      for (int p = 0; p < kParams; ++p) next[p] += step[p];
      Bound(next, rate);
      const std::vector<double> rn = Residuals(next, rate, grid, power, weight);
      const double c = SumOfSquares(rn);
      if (c < cost) {
        x = next, r = rn, cost = c;
        lambda = std::max(lambda * 0.3, 1e-9);
        better = true;
      } else {
        lambda *= 10.0;
      }
    }
    if (!better) break;
  }
}

// A value as the header prints it, read back.
double Printed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return std::strtod(text, nullptr);
}

struct Printable {
  double rate;
  double a[kSectionsA], b[kSectionsB];
  double turn;
};

Printable Print(const Row& x, double rate) {
  Printable p{rate, {}, {}, Printed(x[kParams - 1])};
  for (int s = 0; s < kSectionsA; ++s) p.a[s] = Printed(std::min(std::exp(x[s]), Edge(rate)));
  for (int s = 0; s < kSectionsB; ++s) p.b[s] = Printed(std::min(std::exp(x[kSectionsA + s]), Edge(rate)));
  // A branch is the same in any order of its sections, and the fit may let
  // two of them trade places from one rate to the next: in falling order,
  // the rows' sections correspond for the interpolation.
  std::sort(p.a, p.a + kSectionsA, std::greater<>());
  std::sort(p.b, p.b + kSectionsB, std::greater<>());
  return p;
}

// The design at `rate` between two printed rows, interpolated as the
// shifter does it.
Errors Between(const Printable& lo, const Printable& hi, double rate, const Grid& grid) {
  const double w = std::clamp(std::log(rate / lo.rate) / std::log(hi.rate / lo.rate), 0.0, 1.0);
  auto coefficient = [&](double from, double to) {
    return Coefficient(std::min(std::exp((1.0 - w) * std::log(from) + w * std::log(to)), Edge(rate)), rate);
  };
  double qa[kSectionsA], qb[kSectionsB];
  for (int s = 0; s < kSectionsA; ++s) qa[s] = coefficient(lo.a[s], hi.a[s]);
  for (int s = 0; s < kSectionsB; ++s) qb[s] = coefficient(lo.b[s], hi.b[s]);
  return Measure(qa, qb, (1.0 - w) * lo.turn + w * hi.turn, rate, grid);
}

// The worst split (degrees) between two rows, every 10 Hz.
double WorstBetween(const Printable& lo, const Printable& hi, double* match) {
  double worst = 0.0;
  for (double rate = lo.rate; rate <= hi.rate; rate += 10.0) {
    const Errors e = Between(lo, hi, rate, Grid(rate, 320));
    worst = std::max(worst, Worst(e.split));
    if (match) *match = std::max(*match, Worst(e.match));
  }
  return worst;
}

std::string Numbers(const double* v, int n) {
  std::string s = "{";
  for (int k = 0; k < n; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.9g", k ? ", " : "", v[k]);
    s += text;
  }
  return s + "}";
}

}  // namespace

int main() {
  // The ladder of rates: 1 % apart, the common rates among them.
  std::vector<double> ladder;
  for (double r = kCommonRates[0]; r < 32000.0; r = std::round(r * 1.04)) ladder.push_back(r);
  for (double r : kCommonRates) ladder.push_back(r);
  std::sort(ladder.begin(), ladder.end());
  ladder.erase(std::unique(ladder.begin(), ladder.end(), [](double p, double q) { return q - p < 1.0; }), ladder.end());
  for (double r : kCommonRates)
    if (!std::count(ladder.begin(), ladder.end(), r)) std::fprintf(stderr, "missing %g\n", r), std::exit(1);

  Row x(kParams);
  const double first = ladder.back();
  for (int i = 0; i < kSectionsA + kSectionsB; ++i) {
    const double hz = 2.0 * std::pow(0.45 * first / 2.0, double(i) / double(kSectionsA + kSectionsB - 1));
    // Highest corner first in each branch; A takes the outermost ones.
    if (i % 2 == 0)
      x[(kSectionsA + kSectionsB - 1 - i) / 2] = std::log(hz);
    else
      x[kSectionsA + (kSectionsA + kSectionsB - 1 - i) / 2] = std::log(hz);
  }
  x[kParams - 1] = 0.0;
  double weight = kMatchWeight;
  for (double power : {2.0, 4.0, 8.0}) Fit(x, first, power, weight, 300);
  std::vector<Printable> fitted;
  for (auto rate = ladder.rbegin(); rate != ladder.rend(); ++rate) {
    if (*rate != first) Fit(x, *rate, 8.0, weight, 60);
    while (Worst(MeasureRow(x, *rate, Grid(*rate)).split) > kSplitAim && weight > 0.01) {
      weight *= 0.9;
      Fit(x, *rate, 8.0, weight, 60);
    }
    fitted.insert(fitted.begin(), Print(x, *rate));
  }

  // Rows: the common rates, then rungs where the interpolation falls short.
  std::vector<size_t> rows;
  for (size_t k = 0; k < ladder.size(); ++k)
    if (std::count(std::begin(kCommonRates), std::end(kCommonRates), ladder[k])) rows.push_back(k);
  for (size_t i = 0; i + 1 < rows.size();) {
    const size_t lo = rows[i], hi = rows[i + 1];
    if (hi - lo > 1 && WorstBetween(fitted[lo], fitted[hi], nullptr) > kSplitLimit) {
      rows.insert(rows.begin() + long(i) + 1, (lo + hi) / 2);
      continue;
    }
    ++i;
  }

  double worstSplit = 0.0, worstMatch = 0.0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Printable& p = fitted[rows[i]];
    double qa[kSectionsA], qb[kSectionsB];
    for (int s = 0; s < kSectionsA; ++s) qa[s] = Coefficient(p.a[s], p.rate);
    for (int s = 0; s < kSectionsB; ++s) qb[s] = Coefficient(p.b[s], p.rate);
    const Errors e = Measure(qa, qb, p.turn, p.rate, Grid(p.rate, 320));
    std::fprintf(stderr, "row %6.0f: split within %.3f degrees, match within %.3f degrees\n", p.rate, Worst(e.split),
                 Worst(e.match));
    if (i + 1 < rows.size()) {
      double match = 0.0;
      const double split = WorstBetween(p, fitted[rows[i + 1]], &match);
      std::fprintf(stderr, "  to %6.0f: split within %.3f degrees, match within %.3f degrees\n",
                   fitted[rows[i + 1]].rate, split, match);
      worstSplit = std::max(worstSplit, split);
      worstMatch = std::max(worstMatch, match);
    }
  }
  std::fprintf(stderr,
               "8 to 32 kHz: split within %.3f degrees (mirror image %.1f dB down), match within %.3f degrees\n",
               worstSplit, -20.0 * std::log10(std::tan(0.5 * worstSplit / kDegree)), worstMatch);
  if (worstSplit > kSplitLimit) return 1;

  std::printf("%s", kHead);
  std::printf(kFirstOrderNote, kSectionsA, kSectionsB, worstSplit,
              -20.0 * std::log10(std::tan(0.5 * worstSplit / kDegree)), worstMatch, kSectionsA, kSectionsB);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Printable& p = fitted[rows[i]];
    std::printf("    {%.9g,\n     %s,\n     %s,\n     %.9g},\n", p.rate, Numbers(p.a, kSectionsA).c_str(),
                Numbers(p.b, kSectionsB).c_str(), p.turn);
  }
  std::printf("};\n\n%s", kUpperRows);
  return 0;
}
