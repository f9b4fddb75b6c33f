// Writes engine/freq_shifter_pairs.h: fits every row of the frequency
// shifter's four tables of allpass branches. From the repository root:
//
//   g++ -std=c++20 -O2 -ffp-contract=off engine/tools/fit_freq_shifter_pairs.cpp -o fit_pairs
//   ./fit_pairs > engine/freq_shifter_pairs.h
//
// It prints, on the error stream, each row's figures and the worst of the
// design interpolated between rows. The output is the same on every run;
// the fit takes under a minute.
//
// Tables. Each serves a range of rates with its own kind of row:
//   - 8 to 32 kHz: ten first-order sections in each branch, the two in
//     step. (Nine in A, negated, and eight in B could not keep both
//     properties below in the upper half of the range: at 28 kHz a split
//     within 1 degree cost the match 17 to 19 degrees, and the levels at a
//     shift of zero moved by up to 3 dB.)
//   - 32 to 44.1 kHz: eight sections in z^-2 in each branch, branch A a
//     sample late, as the design rate's branches; its last row is theirs.
//   - 48 to 80 kHz: nine sections in z^-2; 80 to 192 kHz: ten.
// Rates from 44.1 to 48 kHz keep the design rate's branches (the shifter).
//
// Method. A row holds the corners of the sections of both branches and a
// carrier turn. At a rate the fit asks two things, as least-squares
// residuals in degrees on a log-spaced grid:
//   - the split: branch A's phase minus branch B's is -90 degrees from
//     20 Hz to 43 % of the rate (the mirror image of a shifted tone is
//     tan(error / 2) of it: 1.15 degrees is 40 dB down);
//   - the match: branch B's phase less the turn is the design-rate branch
//     B's phase at that hertz, from 50 Hz to 36 % of the rate (at most
//     8.64 kHz, where the design-rate branches' phase turns faster than
//     the sections of the lower rates can follow), so the dry and the
//     unshifted wet signal add as at the design rate. It weighs a fifth of
//     the split, less where that would leave the split worse than
//     kSplitAim: the mirror image is what a listener hears first.
// The residuals are raised to the eighth power (their sum of squares then
// weighs the worst points most, near an equal-ripple error) and minimised
// by Levenberg-Marquardt with the corners in log hertz, bounded by 1 Hz
// and the section's edge (a hair below half the rate, a quarter for z^-2).
// A table's fit walks a ladder of rates (4 % apart below 32 kHz, 2 % above)
// through its common rates, each rung starting from the fit at the rung
// before, so the sections of all rows correspond and a row's corners move
// smoothly with the rate. It starts at one end: the first-order and the
// nine-section fits at their top rate, the ten-section fit at its lowest,
// from corners spread evenly in log hertz from 2 Hz to 45 % of the rate (of
// half of it for z^-2), taken in turn by A and B, fitted at the square,
// then the fourth, then the eighth power; the eight-section fit at the
// design rate, from the design rate's branches as they are. (Climbing from
// 8 kHz, the first-order fit stayed in a poorer minimum from 12 to 22 kHz;
// from 192 kHz down, the ten-section fit found none that held the split.)
//
// Rows. The shifter interpolates between two rows (corners in log hertz,
// the turn linearly, both in log rate). A table's rows are its common rates
// (8, 11.025, 16, 22.05, 24, 28 and 32 kHz; 32, 36, 40 and 44.1; 48, 56, 64,
// 72 and 80; 80, 88.2, 96, 112, 128, 144, 160, 176.4 and 192); wherever the
// interpolated design splits worse than the table's limit at some rate
// (checked every 10 Hz) a rung of the ladder halfway between the two rows
// becomes a row, until every rate holds it. The limit is 1.1 degrees
// (40.4 dB) below 32 kHz and 0.5 degrees (46.9 dB) above, or the split of
// the two rows themselves where that is worse (the design rate's own
// branches split within 0.79 degrees at their rate).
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

// The design rate's branch A, for the rows that start from it.
constexpr double kDesignA[8] = {0.150069, 0.453848, 0.708102, 0.858996, 0.935362, 0.971513, 0.988669, 0.998062};

constexpr int kMaxSections = 10;
constexpr double kSplitTarget = -kPi / 2.0;
// The match's weight against the split's: a fifth where that leaves the
// split within kSplitAim, less where it does not.
constexpr double kMatchWeight = 0.2;
constexpr double kSplitAim = 0.9;  // degrees
constexpr double kLowestCorner = 1.0;
// The most a table's interpolated split may be off (degrees) before a rung
// between two rows becomes a row: 40.4 dB below 32 kHz; 46.9 dB above,
// where the sections in z^-2 hold it with few rows.
constexpr double kSplitLimit = 1.1;
constexpr double kUpperSplitLimit = 0.5;

// The mirror image's level below the shifted tone (dB) for a split off by
// `degrees`.
double DbDown(double degrees) { return -20.0 * std::log10(std::tan(0.5 * degrees / kDegree)); }

// The header above the first-order rows.
constexpr const char* kHead = R"--(#pragma once
// The frequency shifter's two allpass branches at rates other than the
// design rate: the corner (Hz) of each section and the carrier turn that
// goes with them. A section (q - z^-2) / (1 - q z^-2) of corner fc has
// q = (1 - a) / (1 + a), a = tan(2 pi fc / rate); a first-order section
// (q - z^-1) / (1 - q z^-1) has a = tan(pi fc / rate).
//
// Each row was fitted at its rate so that the branches stay 90 degrees
// apart from 20 Hz to 43 % of the rate, while the second branch, turned by
// the carrier's constant turn, has at every frequency from 50 Hz to 36 % of
// the rate (at most 8.64 kHz) the phase the design-rate branches have
// there. The dry and the unshifted wet signal (and the feedback loop) then
// add as they do at the design rate across the band. The fixed branches
// only keep the phase of their hertz at one rate: at another the same
// settings played up to 30 dB louder or quieter at some frequencies.
// Higher rates take more sections, the 90-degree band being wider.
//
// Between two rows the corners (in log) and the turn are interpolated in
// log rate; the rows of one table come from one continuous fit, so their
// sections correspond.
//
// Written by engine/tools/fit_freq_shifter_pairs.cpp, which fits every row
// (see there for the method).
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
constexpr const char* kFirstOrderNote = R"--(// Rates from 8 to 32 kHz: first-order sections, ten in each branch, in
// step. Sections in z^-2 have a phase that mirrors itself about a quarter
// of the rate, so at these rates they cannot follow the design rate's
// phase up to the top tones. Fitted (see the tool) 90 degrees apart from
// 20 Hz to 43 %% of the rate, and the wet signal's phase the design rate's
// from 50 Hz to 36 %% of the rate (at most 8.64 kHz), the split first.
// Interpolated between the rows, at every rate from 8 to 32 kHz the split
// is within %.2f degrees (a mirror image %.1f dB down) and the phase within
// %.1f degrees. The 32 kHz row serves only the rates below it; 32 kHz
// itself takes the eight-section rows.
inline constexpr HilbertPairShape kFirstOrderShape{%d, %d, true, false};
inline constexpr HilbertPairCorners kFirstOrderPairs[] = {
)--";

// The notes of the rows in z^-2, with the figures of their fits.
constexpr const char* kEightNote = R"--(// Rates from 32 kHz up to the design rate: eight sections in z^-2 a
// branch, branch A a sample late, as at the design rate. Fitted as above,
// from the design rate's own branches (the last row) down, so the rows
// below meet them there. Interpolated between the rows, at every rate from
// 32 to 44.1 kHz the split is within %.2f degrees (a mirror image %.1f dB
// down) and the phase within %.1f degrees.
inline constexpr HilbertPairShape kEightSections{%d, %d, false, false};
inline constexpr HilbertPairCorners kEightSectionPairs[] = {
)--";

constexpr const char* kNineNote = R"--(// Rates from 48 to 80 kHz: nine sections a branch, fitted as above. At
// every rate from 48 to 80 kHz the split is within %.2f degrees (a mirror
// image %.1f dB down) and the phase within %.1f degrees. The 80 kHz row
// serves only the rates below it.
inline constexpr HilbertPairShape kNineSections{%d, %d, false, false};
inline constexpr HilbertPairCorners kNineSectionPairs[] = {
)--";

constexpr const char* kTenNote = R"--(// Rates from 80 to 192 kHz: ten sections a branch, fitted as above. At
// every rate from 80 to 192 kHz the split is within %.2f degrees (a mirror
// image %.1f dB down) and the phase within %.1f degrees.
inline constexpr HilbertPairShape kTenSections{%d, %d, false, false};
inline constexpr HilbertPairCorners kTenSectionPairs[] = {
)--";

// A table's sections: as many in each branch, first-order sections in
// z^-1 with the branches in step, or sections in z^-2 with branch A a
// sample late.
struct Shape {
  int sections;
  bool firstOrder;
  int Params() const { return 2 * sections + 1; }  // log corners A, log corners B, turn
};

using Row = std::vector<double>;  // log corners A, log corners B, turn

// A corner as the shifter holds it: no nearer half the rate (a quarter for
// z^-2) than its edge.
double Edge(const Shape& shape, double rate) { return shape.firstOrder ? 0.49999 * rate : 0.49999 * rate * 0.5; }

// The rate, or half of it for sections in z^-2, whose corners reach a
// quarter of the rate where first-order ones reach a half.
double Quarter(const Shape& shape, double rate) { return shape.firstOrder ? rate : 0.5 * rate; }

double Coefficient(const Shape& shape, double hz, double rate) {
  const double full = shape.firstOrder ? kPi : 2.0 * kPi;
  const double a = std::tan(full * std::min(hz, Edge(shape, rate)) / rate);
  return (1.0 - a) / (1.0 + a);
}

// A corner of a design-rate section (q - z^-2) / (1 - q z^-2).
double DesignCorner(double q) { return std::atan((1.0 - q) / (1.0 + q)) * kDesignRate / (2.0 * kPi); }

Complex DesignB(double hz) {
  const Complex z2 = std::polar(1.0, -4.0 * kPi * hz / kDesignRate);
  Complex h = 1.0;
  for (double q : kDesignB) h *= (q - z2) / (1.0 - q * z2);
  return h;
}

// The two branches at `hz`, from coefficients.
void Branches(const Shape& shape, const double* qa, const double* qb, double rate, double hz, Complex& a, Complex& b) {
  const Complex z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  const Complex z = shape.firstOrder ? z1 : z1 * z1;
  a = shape.firstOrder ? Complex(1.0) : z1;
  b = 1.0;
  for (int s = 0; s < shape.sections; ++s) a *= (qa[s] - z) / (1.0 - qa[s] * z);
  for (int s = 0; s < shape.sections; ++s) b *= (qb[s] - z) / (1.0 - qb[s] * z);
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

Errors Measure(const Shape& shape, const double* qa, const double* qb, double turn, double rate, const Grid& grid) {
  Errors e;
  Complex a, b;
  for (double hz : grid.split) {
    Branches(shape, qa, qb, rate, hz, a, b);
    e.split.push_back(std::remainder(std::arg(a / b) - kSplitTarget, 2.0 * kPi) * kDegree);
  }
  for (double hz : grid.match) {
    Branches(shape, qa, qb, rate, hz, a, b);
    e.match.push_back(std::remainder(std::arg(b) - turn - std::arg(DesignB(hz)), 2.0 * kPi) * kDegree);
  }
  return e;
}

Errors MeasureRow(const Shape& shape, const Row& x, double rate, const Grid& grid) {
  const int n = shape.sections;
  double qa[kMaxSections], qb[kMaxSections];
  for (int s = 0; s < n; ++s) qa[s] = Coefficient(shape, std::exp(x[s]), rate);
  for (int s = 0; s < n; ++s) qb[s] = Coefficient(shape, std::exp(x[n + s]), rate);
  return Measure(shape, qa, qb, x[2 * n], rate, grid);
}

double Worst(const std::vector<double>& v) {
  double w = 0.0;
  for (double e : v) w = std::max(w, std::fabs(e));
  return w;
}

std::vector<double> Residuals(const Shape& shape, const Row& x, double rate, const Grid& grid, double power,
                              double weight) {
  const Errors e = MeasureRow(shape, x, rate, grid);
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

void Bound(const Shape& shape, Row& x, double rate) {
  for (int p = 0; p < 2 * shape.sections; ++p)
    x[p] = std::clamp(x[p], std::log(kLowestCorner), std::log(Edge(shape, rate)));
}

// Levenberg-Marquardt on the residuals raised to `power`.
void Fit(const Shape& shape, Row& x, double rate, double power, double weight, int iterations) {
  const int params = shape.Params();
  const Grid grid(rate);
  Bound(shape, x, rate);
  std::vector<double> r = Residuals(shape, x, rate, grid, power, weight);
  double cost = SumOfSquares(r);
  const size_t m = r.size();
  double lambda = 1e-3;
  for (int it = 0; it < iterations; ++it) {
    std::vector<std::vector<double>> jacobian(params);
    for (int p = 0; p < params; ++p) {
      Row moved = x;
      constexpr double h = 1e-6;
      moved[p] += h;
      const std::vector<double> rp = Residuals(shape, moved, rate, grid, power, weight);
      jacobian[p].resize(m);
      for (size_t i = 0; i < m; ++i) jacobian[p][i] = (rp[i] - r[i]) / h;
    }
    std::vector<std::vector<double>> normal(params, std::vector<double>(params));
    std::vector<double> gradient(params);
    for (int p = 0; p < params; ++p) {
      for (size_t i = 0; i < m; ++i) gradient[p] -= jacobian[p][i] * r[i];
      for (int q = 0; q < params; ++q) {
        double s = 0.0;
        for (size_t i = 0; i < m; ++i) s += jacobian[p][i] * jacobian[q][i];
        normal[p][q] = s;
      }
    }
    bool better = false;
    for (int tries = 0; tries < 12 && !better; ++tries) {
      std::vector<std::vector<double>> damped = normal;
      for (int p = 0; p < params; ++p) damped[p][p] += lambda * (normal[p][p] + 1e-12);
      const std::vector<double> step = Solve(damped, gradient);
      Row next = x;
      for (int p = 0; p < params; ++p) next[p] += step[p];
      Bound(shape, next, rate);
      const std::vector<double> rn = Residuals(shape, next, rate, grid, power, weight);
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
  double a[kMaxSections], b[kMaxSections];
  double turn;
};

Printable Print(const Shape& shape, const Row& x, double rate) {
  const int n = shape.sections;
  Printable p{rate, {}, {}, Printed(x[2 * n])};
  for (int s = 0; s < n; ++s) p.a[s] = Printed(std::min(std::exp(x[s]), Edge(shape, rate)));
  for (int s = 0; s < n; ++s) p.b[s] = Printed(std::min(std::exp(x[n + s]), Edge(shape, rate)));
  // A branch is the same in any order of its sections, and the fit may let
  // two of them trade places from one rate to the next: in falling order,
  // the rows' sections correspond for the interpolation.
  std::sort(p.a, p.a + n, std::greater<>());
  std::sort(p.b, p.b + n, std::greater<>());
  return p;
}

// The design at `rate` between two printed rows, interpolated as the
// shifter does it.
Errors Between(const Shape& shape, const Printable& lo, const Printable& hi, double rate, const Grid& grid) {
  const double w = std::clamp(std::log(rate / lo.rate) / std::log(hi.rate / lo.rate), 0.0, 1.0);
  auto coefficient = [&](double from, double to) {
    return Coefficient(shape, std::min(std::exp((1.0 - w) * std::log(from) + w * std::log(to)), Edge(shape, rate)),
                       rate);
  };
  double qa[kMaxSections], qb[kMaxSections];
  for (int s = 0; s < shape.sections; ++s) qa[s] = coefficient(lo.a[s], hi.a[s]);
  for (int s = 0; s < shape.sections; ++s) qb[s] = coefficient(lo.b[s], hi.b[s]);
  return Measure(shape, qa, qb, (1.0 - w) * lo.turn + w * hi.turn, rate, grid);
}

// The worst split (degrees) between two rows, every 10 Hz.
double WorstBetween(const Shape& shape, const Printable& lo, const Printable& hi, double* match) {
  double worst = 0.0;
  for (double rate = lo.rate; rate <= hi.rate; rate += 10.0) {
    const Errors e = Between(shape, lo, hi, rate, Grid(rate, 320));
    worst = std::max(worst, Worst(e.split));
    if (match) *match = std::max(*match, Worst(e.match));
  }
  return worst;
}

// A printed row's split (degrees) at its own rate.
double RowSplit(const Shape& shape, const Printable& p) {
  double qa[kMaxSections], qb[kMaxSections];
  for (int s = 0; s < shape.sections; ++s) qa[s] = Coefficient(shape, p.a[s], p.rate);
  for (int s = 0; s < shape.sections; ++s) qb[s] = Coefficient(shape, p.b[s], p.rate);
  return Worst(Measure(shape, qa, qb, p.turn, p.rate, Grid(p.rate, 320)).split);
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

// One table: its sections, its common rates (rising), its note, and where
// its fit starts at the top rate: corners spread evenly in log hertz and
// fitted there, or the design rate's own branches as they are.
struct Table {
  Shape shape;
  std::vector<double> rates;
  const char* note;
  bool fromDesign;
  bool climb;  // fitted from the lowest rate up rather than from the top down
  double splitLimit;
  double step;  // the ladder's ratio from one rate to the next
};

struct Fitted {
  std::vector<Printable> rows;
  double worstSplit = 0.0, worstMatch = 0.0;
};

Fitted FitTable(const Table& table) {
  const Shape& shape = table.shape;
  const int n = shape.sections;
  // The ladder of rates, the common rates among them.
  std::vector<double> ladder;
  for (double r = table.rates.front(); r < table.rates.back(); r = std::round(r * table.step)) ladder.push_back(r);
  for (double r : table.rates) ladder.push_back(r);
  std::sort(ladder.begin(), ladder.end());
  ladder.erase(std::unique(ladder.begin(), ladder.end(), [](double p, double q) { return q - p < 1.0; }), ladder.end());
  for (double r : table.rates)
    if (!std::count(ladder.begin(), ladder.end(), r)) std::fprintf(stderr, "missing %g\n", r), std::exit(1);

  Row x(shape.Params());
  const double first = table.climb ? ladder.front() : ladder.back();
  if (table.fromDesign) {
    for (int s = 0; s < n; ++s) x[s] = std::log(DesignCorner(kDesignA[s]));
    for (int s = 0; s < n; ++s) x[n + s] = std::log(DesignCorner(kDesignB[s]));
    x[2 * n] = 0.0;
  } else {
    for (int i = 0; i < 2 * n; ++i) {
      const double hz = 2.0 * std::pow(0.45 * Quarter(shape, first) / 2.0, double(i) / double(2 * n - 1));
      // Highest corner first in each branch; A takes the outermost ones.
      if (i % 2 == 0)
        x[(2 * n - 1 - i) / 2] = std::log(hz);
      else
        x[n + (2 * n - 1 - i) / 2] = std::log(hz);
    }
    x[2 * n] = 0.0;
  }
  double weight = kMatchWeight;
  if (!table.fromDesign)
    for (double power : {2.0, 4.0, 8.0}) Fit(shape, x, first, power, weight, 300);
  std::vector<Printable> fitted(ladder.size());
  for (size_t k = 0; k < ladder.size(); ++k) {
    const size_t at = table.climb ? k : ladder.size() - 1 - k;
    const double rate = ladder[at];
    if (rate != first) Fit(shape, x, rate, 8.0, weight, 60);
    while (!(table.fromDesign && rate == first) && Worst(MeasureRow(shape, x, rate, Grid(rate)).split) > kSplitAim &&
           weight > 0.01) {
      weight *= 0.9;
      Fit(shape, x, rate, 8.0, weight, 60);
    }
    fitted[at] = Print(shape, x, rate);
  }

  // Rows: the common rates, then rungs where the interpolation falls short.
  std::vector<size_t> rows;
  for (size_t k = 0; k < ladder.size(); ++k)
    if (std::count(table.rates.begin(), table.rates.end(), ladder[k])) rows.push_back(k);
  for (size_t i = 0; i + 1 < rows.size();) {
    const size_t lo = rows[i], hi = rows[i + 1];
    // The design rate's own row splits worse than the upper limit at its
    // rate: next to it, the interpolation is held to that row's figure.
    const double limit = std::max({table.splitLimit, RowSplit(shape, fitted[lo]), RowSplit(shape, fitted[hi])});
    if (hi - lo > 1 && WorstBetween(shape, fitted[lo], fitted[hi], nullptr) > limit) {
      rows.insert(rows.begin() + long(i) + 1, (lo + hi) / 2);
      continue;
    }
    ++i;
  }

  Fitted out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Printable& p = fitted[rows[i]];
    out.rows.push_back(p);
    double qa[kMaxSections], qb[kMaxSections];
    for (int s = 0; s < n; ++s) qa[s] = Coefficient(shape, p.a[s], p.rate);
    for (int s = 0; s < n; ++s) qb[s] = Coefficient(shape, p.b[s], p.rate);
    const Errors e = Measure(shape, qa, qb, p.turn, p.rate, Grid(p.rate, 320));
    std::fprintf(stderr, "row %6.0f: split within %.3f degrees, match within %.3f degrees\n", p.rate, Worst(e.split),
                 Worst(e.match));
    if (i + 1 < rows.size()) {
      double match = 0.0;
      const double split = WorstBetween(shape, p, fitted[rows[i + 1]], &match);
      std::fprintf(stderr, "  to %6.0f: split within %.3f degrees, match within %.3f degrees\n",
                   fitted[rows[i + 1]].rate, split, match);
      out.worstSplit = std::max(out.worstSplit, split);
      out.worstMatch = std::max(out.worstMatch, match);
    }
  }
  std::fprintf(stderr,
               "%g to %g kHz: split within %.3f degrees (mirror image %.1f dB down), match within %.3f degrees\n",
               table.rates.front() / 1000.0, table.rates.back() / 1000.0, out.worstSplit, DbDown(out.worstSplit),
               out.worstMatch);
  return out;
}

}  // namespace

int main() {
  // Sections, common rates, note, from the design, climbing, split limit,
  // ladder step.
  const Table tables[] = {
      {{10, true}, {8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 28000.0, 32000.0}, kFirstOrderNote, false, false,
       kSplitLimit, 1.04},
      {{8, false}, {32000.0, 36000.0, 40000.0, kDesignRate}, kEightNote, true, false, kUpperSplitLimit, 1.02},
      {{9, false}, {48000.0, 56000.0, 64000.0, 72000.0, 80000.0}, kNineNote, false, false, kUpperSplitLimit, 1.02},
      {{10, false},
       {80000.0, 88200.0, 96000.0, 112000.0, 128000.0, 144000.0, 160000.0, 176400.0, 192000.0},
       kTenNote,
       false,
       true,
       kUpperSplitLimit,
       1.02},
  };
  std::vector<Fitted> fitted;
  for (const Table& table : tables) {
    fitted.push_back(FitTable(table));
    double rows = 0.0;
    for (const Printable& p : fitted.back().rows) rows = std::max(rows, RowSplit(table.shape, p));
    if (fitted.back().worstSplit > std::max(table.splitLimit, rows)) return 1;
  }

  std::printf("%s", kHead);
  for (size_t t = 0; t < std::size(tables); ++t) {
    const int n = tables[t].shape.sections;
    const Fitted& f = fitted[t];
    if (t) std::printf("};\n\n");
    std::printf(tables[t].note, f.worstSplit, DbDown(f.worstSplit), f.worstMatch, n, n);
    for (const Printable& p : f.rows)
      std::printf("    {%.9g,\n     %s,\n     %s,\n     %.9g},\n", p.rate, Numbers(p.a, n).c_str(),
                  Numbers(p.b, n).c_str(), p.turn);
  }
  std::printf("};\n");
  return 0;
}
