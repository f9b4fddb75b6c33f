// How soon a knob's change is heard: every walked knob jumped from one end
// of its range to the other (up, and back down) between two render calls
// while a 220 Hz tone at -12 dBFS plays, through the component entry. The
// change must reach half and nine tenths of the difference between the
// renders held at either end within the knob's smoother time plus what
// the line takes to pass it on. A smoother of time T (the coefficient
// exp(-2 pi / (rate T))) is within a fifth of a percent of its target
// after T, so a knob late beyond that waits on something other than its
// smoother.
//
// The measure: the level of the output in eight octave bands (125 Hz to
// 16 kHz, RMS over a 10 ms window centred at t, about two periods of the
// tone, both channels), taken as a vector; e(t) is the distance from the
// moved render's vector to that of the render held at the end value,
// against the RMS over the span of the distance between the two held
// renders. The share arrived is 1 - e(t) / that; the knob has arrived at p
// once the share stays at p or more for the rest of the span, so a move
// that passes the end value on its way counts from when it stays. Levels
// by band rather than the waveform's difference: a knob that turns an
// oscillator (a ring modulator's carrier, a pitch shifter's heads) leaves
// it at another phase than the render held at the end value, at the same
// sound; the bands still tell a change of colour from a change of level.
//
// The full table (label long) runs in the release build; KnobArrival.Sample
// runs a few rows everywhere.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/block_smoother.h"
#include "walk_rows.h"

namespace {

// 44.1 kHz, or by hand the rate VT_ARRIVAL_RATE gives in kHz (as the
// walk's VT_WALK_RATES, e.g. "8" or "22.05").
double ArrivalRate() {
  static const double rate = [] {
    const char* v = std::getenv("VT_ARRIVAL_RATE");
    return v != nullptr ? std::strtod(v, nullptr) * 1000.0 : 44100.0;
  }();
  return rate;
}
constexpr double kPreRoll = 0.15;  // the 20 ms line and every smoother settle
constexpr double kSpan = 0.6;      // measured from the move on
// The window: 10 ms, or 80 ms for the effects whose output swells and
// dips by itself at a rate of its own (a carrier, a shifter's splices, a
// grain's or a tap's cycle), which a jump leaves at another phase than the
// render held at the end value: over 80 ms the bands' levels hold still.
constexpr double kWindow = 0.010, kLongWindow = 0.080;
using walk::kBlock;
// Below this distance (RMS, against the tone's level of about 0.18 in its
// band) the two ends sound nearly the same, and what is left to time is
// the effect's own fluctuation: not timed.
constexpr double kNoChange = 3e-3;

struct Render {
  std::vector<float> left, right;
  size_t move = 0;  // the first frame after the move
  double lagMs = 0.0;  // the unit's reported latency
};

// The tone with the row's context, the knob at `from`, jumped to `to` at
// the first call after the pre-roll (or, `early`, after the first call).
Render RenderMove(const walk::Row& row, double from, double to, bool early = false) {
  walk::RowUnit u(ArrivalRate(), row, from);
  const int64_t start = int64_t(std::ceil(kPreRoll * ArrivalRate() / kBlock)) * kBlock;
  const int64_t end = start + int64_t(std::ceil(kSpan * ArrivalRate() / kBlock)) * kBlock;
  Render r;
  for (int64_t at = 0; at < end; at += kBlock) {
    if (at == (early ? int64_t(kBlock) : start)) u.Set(row.param, to);
    u.Render(r.left, r.right);
  }
  r.move = size_t(start);
  r.lagMs = 1000.0 * u.LatencySeconds();
  return r;
}

// Milliseconds after the move at which the moved render has come half and
// nine tenths of the way from the start's bands to the end's and stays
// there; -1 when it does not within the span.
struct Arrival {
  double half = -1.0, most = -1.0;
};

constexpr int kBands = 8;
size_t StepFrames() { return size_t(0.001 * ArrivalRate()); }

// A line's own knobs (the taps' swing among them, though the table keeps
// it apart) and the global modulator's depth, which wobbles every line's
// delay time as a line's own modulation does.
bool Oscillates(const walk::Row& row) {
  const std::string& e = row.effect;
  return e == "FREQ SHIFT" || e == "RING MOD" || e == "PITCH SHIFT" || e == "PITCH SHIFT ST" ||
         (row.effect.empty() && row.position < 0 &&
          (walk::LineOf(row.param) >= 0 || row.param == pidx::kMainModDepth));
}
double WindowOf(const walk::Row& row) { return Oscillates(row) ? kLongWindow : kWindow; }

// The band levels of a render, window by window from the move on: kBands
// values per window.
std::vector<double> Bands(const Render& x, size_t windowFrames) {
  const size_t n = x.left.size();
  std::vector<double> energy(kBands * n, 0.0);  // band-major, summed over the channels
  for (int b = 0; b < kBands; ++b) {
    // An octave-wide band-pass (one biquad); a band too near the rate's
    // half to be formed stays silent.
    const double hz = 125.0 * std::pow(2.0, b);
    if (hz > 0.4 * ArrivalRate()) continue;
    const double w = 2.0 * 3.141592653589793 * hz / ArrivalRate();
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * w / std::sin(w)), a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    for (const std::vector<float>* ch : {&x.left, &x.right}) {
      double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
      for (size_t i = 0; i < n; ++i) {
        const double v = double((*ch)[i]), y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        energy[size_t(b) * n + i] += y * y;
      }
    }
  }
  std::vector<double> levels;
  // Centred at the move and later.
  for (size_t i = x.move - windowFrames / 2; i + windowFrames <= n; i += StepFrames())
    for (int b = 0; b < kBands; ++b) {
      double e = 0.0;
      for (size_t k = i; k < i + windowFrames; ++k) e += energy[size_t(b) * n + k];
      levels.push_back(std::sqrt(e / double(2 * windowFrames)));
    }
  return levels;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b, size_t window) {
  double d = 0.0;
  for (int k = 0; k < kBands; ++k) {
    const double v = a[window * kBands + size_t(k)] - b[window * kBands + size_t(k)];
    d += v * v;
  }
  return std::sqrt(d);
}

Arrival Measure(const std::vector<double>& moved, const std::vector<double>& start, const std::vector<double>& end,
                double* change) {
  const size_t windows = moved.size() / kBands;
  double sum = 0.0;
  for (size_t j = 0; j < windows; ++j) sum += Distance(start, end, j) * Distance(start, end, j);
  *change = std::sqrt(sum / double(windows));
  Arrival a;
  if (*change < kNoChange) return a;
  // The last window that still lies above each mark fixes its arrival.
  auto centre = [](size_t j) { return 1000.0 * double(j * StepFrames()) / ArrivalRate(); };
  size_t aboveHalf = 0, aboveMost = 0;  // one past the last window above the mark
  for (size_t j = 0; j < windows; ++j) {
    const double rest = Distance(moved, end, j) / *change;
    if (rest > 0.5) aboveHalf = j + 1;
    if (rest > 0.1) aboveMost = j + 1;
  }
  a.half = aboveHalf == windows ? -1.0 : aboveHalf == 0 ? 0.0 : centre(aboveHalf);
  a.most = aboveMost == windows ? -1.0 : aboveMost == 0 ? 0.0 : centre(aboveMost);
  return a;
}

// The time the knob's smoother takes by the blocks' text: the shapers'
// and the bit reducer's drive (and WAVE SHAPE's mix) 10 ms; the frequency
// shifter's shift, range and offset 200 ms (all three set the carrier's
// increment, which follows them through one 200 ms smoother) and its
// feedback 500 ms; the pitch shifters' window 500 ms; 2 BAND EQ's band
// frequencies 86 ms (below); any other knob at most the 50 ms of a
// block's slower smoother (the filters' own are 1 to 5 ms).
//
// A band's cut-off smoother is a one-pole on the frequency in hertz, its
// 1 ms coefficient stepped once every other block (a time of about 10 ms
// at every rate), and 2 BAND EQ's band frequency spans 50 Hz to 20 kHz in
// even hertz: a fall from the top reaches 100 Hz, an octave above its end,
// only after six of those times. With nothing after that
// smoother (the band's glide off) the fall comes within a tenth of its
// change at 86 ms, at 50 % at 40 ms; a rise takes 9 ms. That is the time
// the smoother itself takes for these knobs.
constexpr double kTwoBandFrequencyMs = 86.0;
double SmootherMs(const walk::Row& row) {
  const std::string& e = row.effect;
  const bool shaper = e == "SATURATE" || e == "RECTIFY" || e == "DESTROY" || e == "NOISE" || e == "LOFI I" ||
                      e == "LOFI II";
  if (shaper && row.knob == 0) return 10.0;
  if (e == "FREQ SHIFT" && (row.knob == 0 || row.knob == 1 || row.knob == 3)) return 200.0;
  if (e == "FREQ SHIFT" && row.knob == 2) return 500.0;
  if ((e == "PITCH SHIFT" || e == "PITCH SHIFT ST") && row.knob == 2) return 500.0;
  if (e == "2 BAND EQ" && (row.knob == 1 || row.knob == 3)) return kTwoBandFrequencyMs;
  return 50.0;
}

// What the line adds: a change before the line (or in it) is heard one
// pass later. A feedback slot's change reaches the output through the
// loop, which at 50 % keeps half of the old echo each pass: 0.5^4 is
// below a tenth, so four passes.
double LineMs(const walk::Row& row) { return row.position == 1 ? 4.0 * walk::kLineMs : walk::kLineMs; }


// How far a render moved at its start still lies from the render held at
// the end value over the span's last 200 ms, as a share of the held change:
// what a move leaves for good, an oscillator's or a splice's phase that
// no setting brings back in step. Where that is a tenth or more, the
// measure cannot time the row (it is printed, not checked).
double Residual(const std::vector<double>& early, const std::vector<double>& end, double change) {
  const size_t windows = early.size() / kBands, last = size_t(0.2 / 0.001);
  double sum = 0.0;
  for (size_t j = windows - last; j < windows; ++j) sum += Distance(early, end, j) * Distance(early, end, j);
  return std::sqrt(sum / double(last)) / std::max(change, 1e-30);
}

// Rows whose change is heard through a memory of the sound itself, which
// the design lets run out at its own pace, not a knob's smoother: the line's
// delay times glide their reads (and the tap times and the grain's size
// and speed with them); a feedback loop (the line's, the master's, a
// COMB's) builds up or dies away pass by pass; a reverb's tail, made at
// the old setting, decays at its own time; a limiter's gain comes back at
// its release. The taps' swing moves every tap's delay as the step times
// do, through the same glides. Printed with their times, not checked.
bool OwnMemory(const walk::Row& row) {
  static const std::vector<std::string> names{
      "Delay TimeL 1", "Delay TimeR 1", "Delay Taps Time 1", "Delay Time Scale", "Grain Size 1", "Grain Speed 1",
      "G-Speed ModDepth 1", "Feedback 1", "Feedback ModDepth 1", "Feedback Master", "Limiter Level mode 1",
      "Limiter Level mode 2", "Limiter Level mode 3", "Delay Taps Swing 1"};
  const std::string& n = row.name;
  return std::find(names.begin(), names.end(), n) != names.end() || n.rfind("TapDelay1 Step", 0) == 0 ||
         row.effect == "REVERB" || row.effect == "ROOM" || row.effect == "VELLUM" ||
         (row.effect == "COMB" && (row.knob == 0 || row.knob == 1 || row.knob == 4));
}

struct Result {
  const walk::Row* row = nullptr;
  double changeRms = 0.0;
  double residual = 0.0;  // the larger of the two directions'
  // LOFI II seeds its noise afresh from the processor's clock every block,
  // so no two of its renders agree, and its arrival cannot be timed against
  // renders held apart (its drive is timed at the engine's level).
  bool timed() const { return changeRms >= kNoChange && residual < 0.1 && row->effect != "LOFI II"; }
  Arrival up, down;
  double lagMs = 0.0;
  // Half a window more: the measure's own smear; and what the output runs
  // behind the engine's slots (the latency the unit reports) plus the block
  // in which a value set between two calls is first taken.
  double allowed() const {
    return SmootherMs(*row) + LineMs(*row) + 1000.0 * WindowOf(*row) / 2.0 + lagMs +
           1000.0 * double(BlockSmoother::kCount) / ArrivalRate();
  }
  static bool Late(double t, double limit) { return t < 0.0 || t > limit; }
  // The nine-tenths mark is timed where the row's own phase stays well
  // within it. A render moved at its start and left 0.4 s at the end value
  // lies, over the span's last 200 ms, up to about twice its residual (RMS)
  // from the render held there (measured on the pitch and frequency
  // shifters: 1.3 to 3.2 times, about twice in most): from a residual of
  // half the mark on, that alone crosses it, at whatever time the phases
  // happen to meet, and the mark no longer times the knob. The half mark
  // is timed always.
  bool timesMost() const { return !Oscillates(*row) || residual < 0.05; }
  bool LateAt(const Arrival& u, const Arrival& d, double limit) const {
    const bool most = timesMost() && (Late(u.most, limit) || Late(d.most, limit));
    return Late(u.half, limit) || Late(d.half, limit) || most;
  }
  // A feedback slot's knob late at its pick, timed again with the line's
  // loop open (its feedback at 0; the slot still sits in the line's path):
  // the change then passes the line once. Where the knob arrives so, what
  // it waits for at the pick is the loop's own build-up, pass by pass,
  // through the old echoes (the loop's interference the design lets run
  // its course), not the knob. A knob not heard without the loop stays
  // judged at its pick.
  bool openTimed = false;
  Arrival openUp, openDown;
  double openChange = 0.0;
  double openAllowed() const { return allowed() - (LineMs(*row) - walk::kLineMs); }
  bool lateOpen() const {
    return openChange < kNoChange || LateAt(openUp, openDown, openAllowed());
  }
  bool late() const {
    if (!timed() || OwnMemory(*row)) return false;
    return LateAt(up, down, allowed()) && (!openTimed || lateOpen());
  }
};

// The row with the line's feedback at 0.
walk::Row OpenLoop(const walk::Row& row) {
  walk::Row open = row;
  for (walk::Setting& s : open.context)
    if (s.param == pidx::kFeedback) s.value = 0.0f;
  return open;
}

Result Time(const walk::Row& row) {
  Result r;
  r.row = &row;
  const size_t w = size_t(WindowOf(row) * ArrivalRate());
  const std::vector<double> atFrom = Bands(RenderMove(row, row.from, row.from), w);
  const std::vector<double> atTo = Bands(RenderMove(row, row.to, row.to), w);
  double change = 0.0;
  const Render jumped = RenderMove(row, row.from, row.to);
  r.lagMs = jumped.lagMs;
  r.up = Measure(Bands(jumped, w), atFrom, atTo, &r.changeRms);
  r.down = Measure(Bands(RenderMove(row, row.to, row.from), w), atTo, atFrom, &change);
  r.residual = std::max(Residual(Bands(RenderMove(row, row.from, row.to, true), w), atTo, r.changeRms),
                        Residual(Bands(RenderMove(row, row.to, row.from, true), w), atFrom, r.changeRms));
  if (row.position == 1 && r.late()) {
    const walk::Row open = OpenLoop(row);
    const std::vector<double> openFrom = Bands(RenderMove(open, open.from, open.from), w);
    const std::vector<double> openTo = Bands(RenderMove(open, open.to, open.to), w);
    r.openUp = Measure(Bands(RenderMove(open, open.from, open.to), w), openFrom, openTo, &r.openChange);
    r.openDown = Measure(Bands(RenderMove(open, open.to, open.from), w), openTo, openFrom, &change);
    r.openTimed = true;
  }
  return r;
}

std::vector<Result> TimeAll(const std::vector<const walk::Row*>& rows) {
  std::vector<Result> results(rows.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t j; (j = next.fetch_add(1)) < rows.size();) results[j] = Time(*rows[j]);
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 2; ++i) threads.emplace_back(work);
  for (std::thread& th : threads) th.join();
  return results;
}

// Rows still late, not yet mended, by kind (their times are printed with
// every run; a row leaves the list once it arrives on time, and a late row
// not listed fails):
// - a knob that glides (a cut-off, a resonance, VOWEL's gain): the glide
//   after the 5 ms smoother. The slot filters' cut-offs and resonances
//   take a glide paced by the distance left; HP/LP 24dB's cut-off still
//   falls late (85 ms to 90 %): its four poles at a 50 Hz cut-off take
//   long to let go of the tone (67 ms with no glide at all), and a faster
//   glide swelled the walk's resonant rows; VOWEL's gain (P4) rises to
//   90 % in 77 ms with no glide (83 with it): its formants' own build-up;
// - a modulation depth: the depth's own 20 ms glide, after which the
//   knob's smoother and glide still move the modulated value; a slot
//   filter's cut-off depth takes the filter's one glide (a 14 ms one-pole
//   after the cut-off's smoother), still slower than the knob's paced
//   glide in MULTI 12dB's and HP/LP 24dB's falls (83, 88 ms to 90 %) and
//   the low-pass depths' (DRIVE LP+HP P2, VARIABLE LPHP P3: 91-94 ms);
const std::set<std::string>& StillLate() {
  static const std::set<std::string> rows{
      "PRE DRIVE LP+HP P2 depth", "PRE HP/LP 24dB P1", "PRE HP/LP 24dB P1 depth", "PRE HP/LP 24dB P2 depth",
      "PRE MULTI 12dB P1 depth", "PRE MULTI SVF P1 depth", "PRE VARAIBLE LPHP P3 depth", "PRE VOWEL P4",
      "PRE VOWEL P4 depth",
  };
  return rows;
}

// The rows late or not timed (every row with `all`), then the counts.
void Print(const std::vector<Result>& results, bool all) {
  std::printf("%-34s %9s %8s %7s %7s %7s %7s %7s\n", "row", "change", "residual", "up 50", "up 90", "down 50",
              "down 90", "allowed");
  size_t late = 0, unchanged = 0, untimed = 0, own = 0;
  for (const Result& r : results) {
    late += r.late(), unchanged += r.changeRms < kNoChange, untimed += r.changeRms >= kNoChange && !r.timed();
    const bool overdue = r.timed() && OwnMemory(*r.row) && (Result::Late(r.up.half, r.allowed()) || Result::Late(r.up.most, r.allowed()) ||
                                                             Result::Late(r.down.half, r.allowed()) || Result::Late(r.down.most, r.allowed()));
    const bool loop = r.openTimed && !r.late();
    own += overdue || loop;
    if (!all && !r.late() && r.timed() && !overdue && !loop) continue;
    std::printf("%-34s %9.2g %8.2f %7.0f %7.0f %7.0f %7.0f %7.0f%s\n", r.row->name.c_str(), r.changeRms, r.residual,
                r.up.half, r.up.most, r.down.half, r.down.most, r.allowed(),
                r.changeRms < kNoChange ? "  no change"
                : !r.timed()            ? "  not timed"
                : r.late()              ? (StillLate().count(r.row->name) ? "  late, listed" : "  LATE")
                : overdue               ? "  own memory"
                : r.openTimed           ? "  the loop's build-up"
                                        : "");
    if (r.openTimed)
      std::printf("%-34s %9.2g %8s %7.0f %7.0f %7.0f %7.0f %7.0f\n", "  line feedback 0", r.openChange, "",
                  r.openUp.half, r.openUp.most, r.openDown.half, r.openDown.most, r.openAllowed());
  }
  std::printf("%zu rows: %zu late, %zu later through their own memory, %zu on time, %zu without a change to time, "
              "%zu not timed (their own phase)\n",
              results.size(), late, own, results.size() - late - own - unchanged - untimed, unchanged, untimed);
  std::fflush(stdout);
}

void ExpectOnTime(const std::vector<Result>& results) {
  for (const Result& r : results)
    if (StillLate().count(r.row->name) == 0) {
      EXPECT_FALSE(r.late()) << r.row->name << " arrives at 50/90 % after " << r.up.half << "/" << r.up.most
                           << " ms up and " << r.down.half << "/" << r.down.most << " ms down (-1: not within "
                           << 1000.0 * kSpan << " ms); allowed " << r.allowed() << " ms";
    }
}

}  // namespace

// By hand, VT_ARRIVAL_ROWS=text times only the rows whose name holds the
// text (several texts split by '|'), and prints each; VT_ARRIVAL_RATE
// times them at another rate (the rows listed late are those of 44.1 kHz).
TEST(KnobArrival, EveryKnob) {
  const walk::Table table = walk::Rows();
  std::vector<const walk::Row*> rows = walk::Picks(table);
  if (const char* only = std::getenv("VT_ARRIVAL_ROWS")) {
    std::vector<std::string> texts;
    for (std::string rest = only;;) {
      const size_t bar = rest.find('|');
      texts.push_back(rest.substr(0, bar));
      if (bar == std::string::npos) break;
      rest.erase(0, bar + 1);
    }
    std::erase_if(rows, [&](const walk::Row* r) {
      return std::none_of(texts.begin(), texts.end(),
                          [&](const std::string& t) { return r->name.find(t) != std::string::npos; });
    });
  }
  const std::vector<Result> results = TimeAll(rows);
  Print(results, std::getenv("VT_ARRIVAL_ROWS") != nullptr);
  ExpectOnTime(results);
}

// A few rows everywhere: a shaper's drive before the line, a filter in the
// feedback slot, a pitch window after it, a master equaliser's knob, the
// output level, and LOFI I's resonance before the line (its fall, glided in
// steps of the Q, arrived at 98 ms).
TEST(KnobArrival, Sample) {
  const walk::Table table = walk::Rows();
  const std::vector<std::string> names{"PRE SATURATE P1", "FB MULTI 12dB P1", "POST PITCH SHIFT P3",
                                       "MASTER 2 BAND EQ P1", "Output Level", "PRE LOFI I P3"};
  std::vector<const walk::Row*> rows;
  for (const std::string& name : names)
    for (const walk::Row* r : walk::Picks(table))
      if (r->name == name) rows.push_back(r);
  ASSERT_EQ(rows.size(), names.size());
  const std::vector<Result> results = TimeAll(rows);
  Print(results, true);
  ExpectOnTime(results);
}
