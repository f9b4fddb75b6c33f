#pragma once
// The LP/HP filter family:
//   LPHP     a low-pass and a high-pass biquad cascade (2, 4 or 6 sections
//            each by mode) in series or in parallel, after an optional drive
//            stage (a SATURATE shaper): the slot effect DRIVE LP+HP;
//   VARILPHP the same without drive, with independent section counts 1..4
//            for the two filters: the slot effect VARIABLE LPHP;
//   LPHP_ST  two LPHP for left and right: the master effect DRIVE LP+HP.
#include <cstdint>

#include "engine/dsp_shell.h"
#include "engine/recent_input.h"
#include "engine/relaxed.h"
#include "engine/shaper.h"
#include "engine/stereo_pair.h"
#include "engine/switch_fade.h"
#include "engine/vp_biquad.h"

class LPHP : public DSPShell {
 public:
  explicit LPHP(EngineContext& ctx, bool drive = true);

  // Modes 0..5: 2, 4, 6 sections per filter, series (0..2) or parallel
  // (3..5). The current mode again does nothing. Any thread, without a
  // lock: the block takes the mode over at the start of its next run (or
  // start), so a block never runs with the filters of one mode and the
  // order of another.
  void SetMode(int32_t mode) override;
  void ClearState() override;
  void FollowRate() override;
  void SetParam(int32_t index, double value) override;
  void PassModDepths() override;
  void PassModSources() override;
  // The filters' cut-off depths, which they glide themselves.
  bool MovesOwnDepth(int32_t k) const override { return k == 0 || k == 1; }
  void RunBlock() override;
  // In series both filters start at the input (after a drive stage the
  // filters' input is the input a little bent; that difference rings out
  // under the switch's fade). In parallel, where each filter's output is
  // only a share of the block's, the low-pass starts at the input and the
  // high-pass with its controls at their targets only. A new layout asked
  // meanwhile is taken at once.
  void StartAt(const double* in, const double* = nullptr) override;
  // A new layout is a form, handed over beside the one in force: the other
  // set of filters takes it and starts at the filters' input, and the
  // owner's switch moves the output over to it, the set that played running
  // on meanwhile (writing to `leaving1`): the filters' memory no longer
  // fits the new section counts, and their output differs in order and
  // phase, so that neither a clear nor a cut goes without a click. The new
  // set is warmed over kWarmSeconds of signal before its share begins to
  // rise: started from a steady state of one input sample, its sections
  // ring as they meet the signal (a tone peaked up to 1.35 times above
  // either layout's), and that ring dies away unheard. The filters' recent
  // input is kept as the block runs, and the new set runs over it first,
  // so its share rises at once; only what is not kept yet (just after a
  // start) is warmed on the signal as it comes, the old set playing on
  // meanwhile (warmed on the signal alone, every new layout came 40 ms
  // late). Taken at the next run, where the drive stage's output is at
  // hand.
  bool FormWaiting() const override { return !mFormTaken && !(AskedLayout() == mLayout); }
  void TakeForm() override;
  bool FormsSideBySide() const override { return true; }
  double SideBySideSeconds() const override { return mHandSeconds; }
  double SideBySideWarmSeconds() const override { return mWarmTaken; }

  // The mode last asked for.
  int32_t Mode() const { return mModeAsked; }
  // The layout in force (the one handed over to while a change hands over).
  bool Parallel() const { return Live().parallel; }
  VpBiquad& LowPass() { return Live().low; }
  VpBiquad& HighPass() { return Live().high; }
  Shaper& Drive() { return mDrive; }
  // In a loop a new layout's share rises over kLoopHandOverSeconds (a ramp
  // through the modes over the switches' 5 ms swung the loop's tone up to
  // 1.34 times past either end's level).
  void PlaceInLoop() override {
    mHandSeconds = kLoopHandOverSeconds;
    mLoopPause = kWarmSeconds;
    for (Filters& f : mSets) f.low.PlainGlides(), f.high.PlainGlides();
  }

 protected:
  // The two filters' section counts and their arrangement.
  struct Layout {
    int32_t low = 1, high = 1;
    bool parallel = false;
    bool operator==(const Layout&) const = default;
  };
  // Asks a filter for n sections; the filter takes the count over (and
  // clears its memory when it changes) before its next block.
  static void RequestStages(VpBiquad& filter, int32_t n);
  // Audio thread: the layout the knobs ask for (the one in force where
  // they ask for no other).
  virtual Layout AskedLayout() const;
  // Settings for both filters of both sets: a set that takes over is set as
  // the knobs stand.
  template <class F>
  void ForFilters(F&& f) {
    for (Filters& set : mSets) f(set.low, set.high);
  }

  const bool mDriveOn;
  Layout mLayout;          // in force (audio thread)
  Relaxed<int32_t> mModeAsked{-1};

 private:
  // One low-pass and one high-pass in their arrangement.
  struct Filters {
    explicit Filters(EngineContext& c);
    VpBiquad low;
    VpBiquad high;
    bool parallel = false;
  };
  Filters& Live() { return mSets[mLive]; }
  const Filters& Live() const { return mSets[mLive]; }
  // Takes over a new layout asked for: handed over (`handOver`), the other
  // set of filters takes it and starts at the filters' input `in`;
  // otherwise (at a start, or where no switch holds it) the filters in
  // force take it. A layout asked while a switch hands over waits for its
  // end. Whether the other set took one.
  bool TakeLayout(const double* in, bool handOver, const Layout& next);
  static void Start(Filters& set, const double* in);
  static void Run(Filters& set, const double* in, double* out, double* scratch);

  static constexpr double kWarmSeconds = 0.04;
  // How long the new set's share rises (construction only).
  double mHandSeconds = SwitchFade::kSeconds;
  // In a loop, a new layout that follows another's hand-over within
  // kWarmSeconds waits until that long after its end before its share
  // rises, so that the loop settles on each layout before the next: handed
  // over one right after another as a ramp through the modes asks (each
  // host call another), the loop swung 1.25 times past either end's level
  // (1.18 times 30 ms apart, 1.00 times 40 ms apart).
  double mLoopPause = 0.0;
  // The warm-up the last TakeForm gave its hand-over, how long that
  // hand-over ran in all, and the samples run since.
  double mWarmTaken = kWarmSeconds;
  double mLastSpan = 0.0;
  int64_t mSinceTaken = int64_t(1) << 40;
  Filters mSets[2];
  int32_t mLive = 0;
  // The owner's switch took a new layout (TakeForm) for the next run to
  // hand over to, and that layout.
  bool mFormTaken = false;
  Layout mTaken;
  // The other set took the layout the switch hands over to: it runs on
  // beside the one taking over. A TakeForm that found no new layout (the
  // other half of a stereo pair asked, or the mode set back meanwhile)
  // leaves it unset, and the set in force plays on alone: the other set has
  // not played since its last change, and its memory fits no part of this
  // signal.
  bool mHanding = false;
  alignas(64) double mLeavingScratch[kBlock] = {};
  Shaper mDrive;
  // The filters' input (after the drive stage) since the block last
  // started or cleared, kWarmSeconds of it at most, for a new set to warm
  // over.
  RecentInput mKept;
};

class VARILPHP : public LPHP {
 public:
  explicit VARILPHP(EngineContext& ctx);

  void SetParam(int32_t index, double value) override;
  void PassModDepths() override;
  void PassModSources() override;
  bool MovesOwnDepth(int32_t k) const override { return k == 0 || k == 2; }

 protected:
  Layout AskedLayout() const override;

 private:
  // Index 1 (high-pass) and 3 (low-pass): int(v) + 1 sections, 1..12, any
  // thread: the block takes the counts over as it takes a mode.
  static void SetSections(Relaxed<int32_t>& count, double v);

  Relaxed<int32_t> mHighSections{1};
  Relaxed<int32_t> mLowSections{1};
};

// The master effect DRIVE LP+HP: one LPHP with drive per channel.
using LPHP_ST = StereoPair<LPHP>;
