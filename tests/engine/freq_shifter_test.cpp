// The frequency shifter: where the shifted tone lands, the carrier
// increment and the feedback coefficient, and its allpass branches at every
// rate they are fitted for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/freq_shifter.h"
#include "engine/freq_shifter_pairs.h"

namespace {

using fxtest::Signal;

struct ShiftCase {
  double rate;
  double shift;  // parameter 0
  double expectHz;
  double mirrorHz;
  double toneHz = 1000.0;
};

class FreqShifterSpectrum : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(FreqShifterSpectrum, ToneMovesByTheShift) {
  const ShiftCase c = GetParam();
  EngineContext ctx;
  ctx.ApplyRate(c.rate);
  HilbertShifter fx(ctx, false);
  fx.SetParam(1, 100.0);
  fx.SetParam(0, c.shift);
  const int64_t warm = int64_t(2.0 * c.rate) / 32 * 32, n = 65536;
  Signal y = fxtest::Render(fx, fxtest::Sine(c.toneHz, c.rate, warm + n));
  fxtest::Spectrum s = fxtest::Analyse(Signal(y.end() - n, y.end()), c.rate);
  EXPECT_NEAR(s.PeakHz(0.5 * c.toneHz, 2.0 * c.toneHz), c.expectHz, s.binHz * 1.01);
  EXPECT_LE(s.LevelDb(c.mirrorHz, 3 * s.binHz), s.LevelDb(c.expectHz, 3 * s.binHz) - 40.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, FreqShifterSpectrum,
                         ::testing::Values(ShiftCase{44100.0, 1.0, 1100.0, 900.0}, ShiftCase{44100.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{8000.0, 0.0, 900.0, 1100.0}, ShiftCase{11025.0, 1.0, 1100.0, 900.0},
                                           ShiftCase{16000.0, 1.0, 1100.0, 900.0}, ShiftCase{22050.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{32000.0, 0.0, 900.0, 1100.0}, ShiftCase{45000.0, 1.0, 1100.0, 900.0},
                                           ShiftCase{48000.0, 1.0, 1100.0, 900.0}, ShiftCase{88200.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{96000.0, 1.0, 1100.0, 900.0}, ShiftCase{96000.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{192000.0, 1.0, 1100.0, 900.0}, ShiftCase{192000.0, 0.0, 900.0, 1100.0},
                                           // The sidebands stay apart high in the band, where
                                           // the branches of the higher rates differ most.
                                           ShiftCase{8000.0, 1.0, 2100.0, 1900.0, 2000.0},
                                           ShiftCase{11025.0, 0.0, 1900.0, 2100.0, 2000.0},
                                           ShiftCase{16000.0, 0.0, 4900.0, 5100.0, 5000.0},
                                           ShiftCase{22050.0, 1.0, 8100.0, 7900.0, 8000.0},
                                           ShiftCase{32000.0, 1.0, 10100.0, 9900.0, 10000.0},
                                           ShiftCase{40000.0, 0.0, 11900.0, 12100.0, 12000.0},
                                           ShiftCase{60000.0, 1.0, 12100.0, 11900.0, 12000.0},
                                           ShiftCase{96000.0, 0.0, 11900.0, 12100.0, 12000.0},
                                           ShiftCase{192000.0, 1.0, 20100.0, 19900.0, 20000.0}));

// The levels (dB) of `tones` through the slot set as its knobs give it
// (every knob at 50 %, feedback at fb): the effect's output mixed with the
// dry signal by the wet knob, as the slot mixes them. With no shift the
// effect is a fixed filter, so the tones play together, each read by its
// own correlation over one second.
std::vector<double> ToneLevelsDb(double rate, double fb, const std::vector<double>& tones) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  HilbertShifter fx(ctx, false);
  for (int32_t k = 0; k < 5; ++k) fx.SetParam(k, fxtest::SlotValue(1, k, k == 2 ? fb : 0.5));
  const double wet = fxtest::SlotValue(1, 4, 0.5);
  const int64_t warm = int64_t(3.0 * rate) / 32 * 32, n = int64_t(rate);
  Signal in(size_t(warm + n + 32), 0.0);
  for (double hz : tones)
    for (size_t i = 0; i < in.size(); ++i) in[i] += 0.1 * std::sin(2.0 * M_PI * hz * double(i) / rate);
  const Signal y = fxtest::Render(fx, in);
  std::vector<double> levels;
  for (double hz : tones) {
    std::complex<double> c = 0.0;
    for (int64_t i = 0; i < n; ++i) {
      const size_t at = size_t(warm + i);
      c += ((1.0 - wet) * in[at] + wet * y[at]) * std::polar(1.0, -2.0 * M_PI * hz * double(at) / rate);
    }
    levels.push_back(20.0 * std::log10(2.0 * std::abs(c) / double(n) / 0.1));
  }
  return levels;
}

// With no shift, the dry and the wet signal add with a phase set by the
// branches and the feedback delay, as a comb with notches near 240 Hz,
// 1.25 kHz and 5.6 kHz at 44.1 kHz; at every rate from 8 kHz up each tone
// up to 37 % of the rate (8 kHz at 22.05 kHz, 5 kHz at 16 kHz, 2 kHz at 8
// and 11.025 kHz) keeps the level it has at 44.1 kHz (45 to 47.9 kHz: a
// feedback time just over one block, read between two samples; 16 kHz and
// below: under a block, in pieces of eight samples or fewer). At 24 and 28
// kHz an 8 kHz tone at full feedback sits on the loop's peak, a third of
// the rate, where the read between two samples must keep its gain.
TEST(FreqShifterTest, LevelByRate) {
  const std::vector<double> tones = {100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 8000.0};
  for (double fb : {0.0, 0.5, 1.0}) {
    const std::vector<double> design = ToneLevelsDb(44100.0, fb, tones);
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 28000.0, 32000.0, 36000.0, 40000.0, 45000.0,
                        46000.0, 47000.0, 47900.0, 48000.0, 60000.0, 88200.0, 96000.0, 120000.0, 192000.0}) {
      std::vector<double> carried;
      for (double hz : tones)
        if (hz <= 0.37 * rate) carried.push_back(hz);
      const std::vector<double> levels = ToneLevelsDb(rate, fb, carried);
      for (size_t k = 0; k < carried.size(); ++k)
        EXPECT_NEAR(levels[k], design[k], 1.5) << carried[k] << " Hz at " << rate << ", feedback " << fb;
    }
  }
}

TEST(FreqShifterTest, IncrementAndFeedback) {
  EngineContext ctx;
  HilbertShifter fx(ctx, false);
  fx.SetParam(1, 1000.0);
  fx.SetParam(0, 1.0);
  fx.SetParam(3, 1.0);
  fx.SetParam(2, 1.0);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_NEAR(fx.CarrierIncrementTarget(), -2.0 * M_PI * 2000.0 / 44100.0, 1e-12);  // about -0.285
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.7);
  // The right instance takes the opposite offset: 0 Hz here.
  HilbertShifter right(ctx, true);
  right.SetParam(1, 1000.0);
  right.SetParam(0, 1.0);
  right.SetParam(3, 1.0);
  fxtest::Render(right, Signal(32, 0.0));
  EXPECT_EQ(right.CarrierIncrementTarget(), 0.0);
  // Modulation pushing the feedback sum below 0 gives 0, above 1 gives -0.7.
  double depth = 1.0, src = -3.0;
  fx.SetModDepth(2, &depth);
  fx.SetModSource(2, &src);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.FeedbackCoefficient(), 0.0);
  src = 3.0;
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.7);
  fx.SetParam(2, std::nan(""));
  fx.SetModDepth(2, nullptr);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.7);
}

// The feedback set from none to full between two blocks, under a tone with
// no shift: the loop's gain moves in without a corner. Ramped from where it
// stood as the control came, its first sample bent the loop's signal at
// once (-68 dBFS above 4 kHz at 44.1 kHz, the tone at -12; unmoved -126).
TEST(FreqShifterTest, FeedbackMovesInWithoutACorner) {
  for (double rate : {44100.0, 96000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    HilbertShifter fx(ctx, false);
    fx.SetParam(0, 0.5);
    fx.SetParam(1, 10.0);
    const int64_t n = int64_t(0.5 * rate) / 32 * 32, at = int64_t(0.25 * rate) / 32 * 32;
    const Signal in = fxtest::Sine(220.0, rate, n, 0.25);
    Signal out;
    for (int64_t b = 0; b < n; b += 32) {
      if (b == at) fx.SetParam(2, 1.0);
      const Signal y = fxtest::Render(fx, Signal(in.begin() + b, in.begin() + b + 32));
      out.insert(out.end(), y.begin(), y.end());
    }
    EXPECT_LT(fxtest::PeakAboveDb(Signal(out.begin() + at / 2, out.end()), rate, 4000.0, 256), -85.0) << rate;
  }
}

// A shift moved by its knob glides without a click: the carrier's step
// moves across each block, and the high-pass that follows a downward shift
// goes on from the signals its sections ran on. A tone through a shift of
// -100 Hz moved to +100 Hz (and back), with feedback, adds no more above
// 4 kHz (a quarter of the rate at 8 kHz) than 10 dB over the still renders
// or -90 dBFS: stepped a block at a time, the glide clicked 20 to 40 dB over
// them, at -60 dBFS at 8 kHz.
TEST(FreqShifterTest, MovedShiftGlidesWithoutAClick) {
  for (double rate : {8000.0, 44100.0, 96000.0}) {
    const double edge = std::min(4000.0, rate / 4.0);
    auto render = [rate, edge](double from, double to) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      HilbertShifter fx(ctx, false);
      fx.SetParam(0, from);
      fx.SetParam(1, 100.0);
      fx.SetParam(2, 0.5);
      const int64_t n = int64_t(0.6 * rate) / 32 * 32, at = int64_t(0.3 * rate) / 32 * 32;
      const Signal in = fxtest::Sine(220.0, rate, n, 0.25);
      Signal out;
      for (int64_t b = 0; b < n; b += 32) {
        if (b == at) fx.SetParam(0, to);
        const Signal y = fxtest::Render(fx, Signal(in.begin() + b, in.begin() + b + 32));
        out.insert(out.end(), y.begin(), y.end());
      }
      return fxtest::PeakAboveDb(Signal(out.begin() + at - 256, out.end()), rate, edge, 256);
    };
    const double still = std::max(render(0.0, 0.0), render(1.0, 1.0));
    for (double from : {0.0, 1.0})
      EXPECT_LT(render(from, 1.0 - from), std::max(still + 10.0, -90.0)) << "shift from " << from << " at " << rate;
  }
}

// The branches a shifter sets up at `rate`, and their response at `hz`
// (branch A with its lag).
struct BranchResponse {
  explicit BranchResponse(double rate) : rate(rate) {
    ctx.ApplyRate(rate);
    shifter = std::make_unique<HilbertShifter>(ctx, false);
    set = shifter->BranchesSet();
  }
  static std::complex<double> Cascade(const double* taps, int32_t n, std::complex<double> z1) {
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int32_t s = 0; s < n; ++s, taps += 6)
      h *= (taps[0] + taps[1] * z1 + taps[2] * z2) / (taps[3] + taps[4] * z1 + taps[5] * z2);
    return h;
  }
  std::complex<double> A(double hz) const {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    return Cascade(set.tapsA, set.biquadsA, z1) * std::pow(z1, set.lateA);
  }
  std::complex<double> B(double hz) const {
    return Cascade(set.tapsB, set.biquadsB, std::polar(1.0, -2.0 * M_PI * hz / rate));
  }
  // The mirror image of a shifted tone against the tone (dB): the carrier's
  // sine times branch A plus its cosine times branch B leaves (B - jA) / 4
  // on one side of the carrier and (B + jA) / 4 on the other.
  double MirrorDb(double hz) const {
    const std::complex<double> a = A(hz), b = B(hz), j(0.0, 1.0);
    return 20.0 * std::log10(std::abs(b - j * a) / std::abs(b + j * a));
  }
  // Branch A's phase against branch B's, off -90 degrees.
  double SplitErrorDegrees(double hz) const {
    return std::remainder(std::arg(A(hz) / B(hz)) + M_PI / 2, 2.0 * M_PI) * 180.0 / M_PI;
  }

  double rate;
  EngineContext ctx;
  std::unique_ptr<HilbertShifter> shifter;
  HilbertShifter::Branches set{};
};

// `n` frequencies from lo to hi, evenly in log.
std::vector<double> LogBand(double lo, double hi, int n) {
  std::vector<double> hz;
  for (int i = 0; i < n; ++i) hz.push_back(lo * std::pow(hi / lo, double(i) / double(n - 1)));
  return hz;
}

// The branches are interpolated between fitted rows. At every rate they
// serve, every 50 Hz from 8 to 44.1 kHz and from 48 to 192 kHz, a shifted
// tone anywhere from 20 Hz to 43 % of the rate leaves its mirror image down
// by at least the figure of its range.
TEST(FreqShifterBranches, MirrorImageDownAtEveryRate) {
  struct Range {
    double from, to, downDb;
  };
  for (const Range range :
       {Range{8000.0, 32000.0, 40.0}, Range{32000.0, 44100.0, 43.0}, Range{48000.0, 192000.0, 48.0}}) {
    std::string failed;
    double worstDb = -1000.0, worstRate = 0.0, worstHz = 0.0;
    for (double rate = range.from; rate <= range.to; rate += 50.0) {
      const BranchResponse r(rate);
      double rateWorst = -1000.0, at = 0.0;
      for (double hz : LogBand(20.0, 0.43 * rate, 160)) {
        const double db = r.MirrorDb(hz);
        if (db > rateWorst) rateWorst = db, at = hz;
      }
      if (rateWorst > -range.downDb && failed.size() < 400)
        failed += " " + std::to_string(int(rate)) + " Hz (" + std::to_string(rateWorst) + " dB at " +
                  std::to_string(int(at)) + " Hz)";
      if (rateWorst > worstDb) worstDb = rateWorst, worstRate = rate, worstHz = at;
    }
    EXPECT_LE(worstDb, -range.downDb) << "worst at " << worstRate << " Hz, a tone at " << worstHz
                                      << " Hz; rates short:" << failed;
  }
}

// Each row that serves its own rate, at that rate: the branches 90 degrees
// apart from 20 Hz to 43 % of the rate, and branch B, less the carrier's
// turn, with the design rate's phase from 50 Hz to 36 % of the rate (at
// most 8.64 kHz), within the figures its table states. The last row of the
// first-order and the nine-section tables serves only the rates below it.
TEST(FreqShifterBranches, FittedRowsKeepTheirProperty) {
  struct Table {
    const HilbertPairCorners* begin;
    const HilbertPairCorners* end;
    double below;  // the rows from here up serve the next table's rates
    double splitDegrees, matchDegrees;
  };
  const BranchResponse design(44100.0);
  ASSERT_EQ(design.set.turn, 0.0);
  for (const Table& table : {Table{std::begin(kFirstOrderPairs), std::end(kFirstOrderPairs), 32000.0, 1.09, 7.5},
                             Table{std::begin(kEightSectionPairs), std::end(kEightSectionPairs), 48000.0, 0.79, 2.1},
                             Table{std::begin(kNineSectionPairs), std::end(kNineSectionPairs), 80000.0, 0.39, 0.9},
                             Table{std::begin(kTenSectionPairs), std::end(kTenSectionPairs), 1e9, 0.43, 1.9}}) {
    for (const HilbertPairCorners* row = table.begin; row != table.end; ++row) {
      if (row->rate >= table.below) continue;
      const BranchResponse r(row->rate);
      EXPECT_EQ(r.set.turn, row->turn) << row->rate;
      double split = 0.0, match = 0.0;
      for (double hz : LogBand(20.0, 0.43 * row->rate, 200))
        split = std::max(split, std::fabs(r.SplitErrorDegrees(hz)));
      for (double hz : LogBand(50.0, std::min(0.36 * row->rate, 8640.0), 200)) {
        const double off = std::arg(r.B(hz) * std::polar(1.0, -r.set.turn) / design.B(hz));
        match = std::max(match, std::fabs(off) * 180.0 / M_PI);
      }
      EXPECT_LE(split, table.splitDegrees) << row->rate;
      EXPECT_LE(match, table.matchDegrees) << row->rate;
    }
  }
}

}  // namespace
