#pragma once
// VpBiquad: the general filter block, a cascade of 1..12 identical
// second-order sections (or one Chebyshev design of order 2 or 4; of order
// 4 as two sections where a knob sets the cut-off) whose
// coefficients follow smoothed, modulatable controls; the samples run
// through the vector library's IIR entries. Types: 0 low-pass (and every
// type not listed), 3 high-pass, 6 band-pass, 10/12 peak, 15/16 Chebyshev
// low-pass, 18/19 Chebyshev high-pass, 20 all-pass, 21 vowel, 22 low-pass
// (high-pass when inverted), 23/24 low/high shelf, 26 none.
//
// VpFixBiquad: a fixed Butterworth low-pass the owner filters in place with.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "engine/cutoff_glide.h"
#include "engine/dsp_shell.h"
#include "engine/engine_array.h"
#include "engine/two_lanes.h"

struct IirState;

class VpBiquad : public KVQFilter {
 public:
  static constexpr int32_t kMaxStages = 12;

  VpBiquad(EngineContext& ctx, bool inverted, int32_t type, int32_t stages, float gainRange);

  void ClearState() override;
  void SetParam(int32_t index, double value) override;
  void SetSlope(double value) override;
  void FollowRate() override;
  void RunBlock() override;
  // The blocks of two filters (two instances of one slot, each on its own
  // blocks), with the results of a.RunBlock() and then b.RunBlock(); their
  // filters' recursions run side by side.
  static void RunBlocks(VpBiquad& a, VpBiquad& b);
  // A filter started on a signal it has not been running on: its controls
  // stand at their targets (no glide from wherever they stood when it last
  // ran), and its memory is what a steady signal at its first input
  // sample would leave. The vowel filter that kept its input while
  // switched off (Idle) starts so at the first sample kept and then runs
  // over what it kept: its narrow formants, started from the input alone,
  // would ring.
  void StartAt(const double* in, const double* = nullptr) override;
  // The vowel filter keeps its recent input while switched off; the other
  // types start cleanly from their input and do nothing here, unless their
  // owner asked them to keep it too (KeepRecentInput).
  void Idle(const double* in, double*) override { KeepOffInput(in); }
  // Idle's work, for an owner that knows it holds a VpBiquad: a line keeps
  // its switched-off high-pass's input every block, and the call through
  // the switch and the table of virtual functions cost more than the copy.
  void KeepOffInput(const double* in) {
    if ((RequestedType() == 21 || mKeepsInput) && mOffInput.Allocated()) KeepInput(mOffInput, in);
  }
  // Any type keeps `seconds` of its input, while switched off and while it
  // runs, and starts from it as the vowel filter does: at a switch on, from
  // the input it was off for; at a new type taken at a hand-over
  // (TakeForm), from the input it ran on. Started from one sample of the
  // signal instead, a filter that passes it changed (a high-pass, a
  // band-pass, an all-pass at a low cut-off) lets that sample die away
  // over tens of milliseconds beside the signal it passes (construction
  // only; throws std::bad_alloc).
  void KeepRecentInput(double seconds) {
    mOffInput.Allocate(seconds);
    mKeepsInput = true;
  }
  // A filter handing back to its input keeps the controls it had: what it
  // is told meanwhile (a switch off comes with a new cut-off) is for when it
  // is started again.
  void HandBack(bool handingBack) override { mHandingBack = handingBack; }
  // A type or a section count asked for and not yet taken.
  bool FormWaiting() const override {
    if (KVQFilter::FormWaiting()) return true;
    const int32_t n = mStageRequest.load(std::memory_order_relaxed);
    if (n > 0 && n != mStages) return true;
    return RequestedType() == 21 && VowelSetWaiting(mVowelRequest.load(std::memory_order_relaxed));
  }
  void TakeForm() override {
    if (sideBySideForms) KeepLeavingForm();
    KVQFilter::TakeForm();
    TakeWaitingRequests();
    mFormTaken = mKeepsInput;
  }
  // Set it (with KeepRecentInput) to hand a new type over side by side:
  // the old design runs on beside the new one, from the signals it was
  // running on, while the owner's cross-fader moves the output from its
  // output to the new one's; the new one starts warmed over the input
  // kept. Where the filter sits in a loop that cancels much of its input,
  // a hand-over through the input would let the loop hear that input bare.
  // A plain bool, set where the filter is placed in a loop (PlaceInLoop),
  // and by the vowel type's construction (its sets are forms).
  // The hand-over runs kLoopHandOverSeconds (over the cross-fader's 5 ms
  // the loop swung to x1.47 of either form's level on a tone, over 40 ms
  // x1.2).
  bool sideBySideForms = false;
  // Set by the owner at construction for the loop's own filter: placed in
  // a loop (PlaceInLoop), it hands a new type over beside the old one, the
  // new one warmed over 30 ms of kept input, so the loop never hears the
  // filter's input bare. Placed there without it, a filter hands over
  // through its input as elsewhere.
  bool besideInLoop = false;
  void PlaceInLoop() override {
    if (besideInLoop) HandFormsOverBeside();
    PlainGlides();
  }
  // Hands a new type over side by side wherever the filter sits, the new
  // one warmed over 30 ms of kept input (construction only; throws
  // std::bad_alloc).
  void HandFormsOverBeside() {
    if (sideBySideForms) return;
    KeepRecentInput(0.03);
    sideBySideForms = true;
  }
  bool FormsSideBySide() const override { return sideBySideForms; }
  double SideBySideSeconds() const override { return sideBySideForms ? kLoopHandOverSeconds : 0.0; }
  // A cut-off a knob sets follows a moved depth of either of its
  // modulations through its own glide (FollowDepthMove), so the depth is
  // wired as set: a glide before that one would add its time to the move.
  // The vowel's position follows its modulation as it comes.
  bool MovesOwnDepth(int32_t k) const override { return glideCutoff && RequestedType() != 21 && (k == 0 || k == 2); }
  // The controls at their targets and the design for them, the memory as
  // it is.
  void SettleControls();

  // Stage count clamped to 1..12 (NaN gives 1).
  static int32_t ClampStages(double n);
  // Normalised design frequencies stay at or below this (below Nyquist).
  static constexpr double kMaxNormalisedFrequency = 0.49;

  int32_t Stages() const { return mStages; }
  float OutputGain() const { return mOutGain; }
  bool HasCoefficients() const { return mHaveState; }

  // Clear it to take the cut-off as a normalised frequency (f / rate)
  // instead of a knob position mapped to 50..20000 Hz. Set by every type
  // change; owners that clear it do so after construction.
  Relaxed<bool> mapCutoff{true};
  // Set it to let a moved cut-off, resonance or gain glide there
  // (CutoffGlide) instead of jumping; for owners whose controls a knob
  // sets. While a modulation drives one it follows the modulation as
  // before: a glide would slow the modulation down. A plain bool: owners set it in their
  // constructors, before any thread but the one building them sees it.
  bool glideCutoff = false;
  // How many times the glides' own pace those glides take (set likewise).
  double glidePace = 1.0;
  // The cut-off's and the resonance's glides paced by the distance left
  // (CutoffGlide::SetPace), for owners whose knob-set filters pass what
  // lies beyond the cut-off without a boost (a low-pass, a high-pass): a
  // long move's one-pole tail took the last octaves tens of milliseconds
  // after the rest. A boosted peak or shelf keeps the plain glides: it
  // rings at steps that tail keeps small. Set likewise.
  void PaceGlides() {
    mGlide.cutoff.SetPace(kPacedSeconds, kPacedTail, kPacedCap);
    mGlide.resonance.SetPace(kPacedSeconds, kPacedTail, kPacedCap);
    mGlide.resonance.Paced(true);
    // A moved cut-off depth: a one-pole of kDepthSeconds (FollowDepthMove).
    for (CutoffGlide* d : {&mGlide.depthMove, &mGlide.depthMoveOffset})
      d->SetPace(kDepthSeconds, 0.0, std::numeric_limits<double>::infinity());
  }
  // Back to the plain glides, for a filter placed in a loop (set likewise):
  // there the move's swell comes round again with every pass, and the
  // faster pace raised it to x1.50 of the held renders' peak (FB VARIABLE
  // LPHP's cut-off with the line feedback at 90 %, against x1.43 plain).
  void PlainGlides() {
    mGlide.cutoff.SetPace(CutoffGlide::kSeconds, 0.0, 0.0);
    mGlide.resonance.SetPace(CutoffGlide::kSeconds, 0.0, 0.0);
    mGlide.resonance.Paced(false);
    for (CutoffGlide* d : {&mGlide.depthMove, &mGlide.depthMoveOffset}) d->SetPace(CutoffGlide::kSeconds, 0.0, 0.0);
  }
  // Twice the plain glide's pace (half its time), at the whole distance
  // while that is within two (the natural log of the frequency or the Q,
  // about three octaves), beyond it as at two, and within one as at one:
  // a jump across the knob's range takes steps no larger than the plain
  // glide's largest.
  static constexpr double kPacedSeconds = 0.01, kPacedTail = 1.0, kPacedCap = 2.0;
  // A moved cut-off depth's one-pole where the glides are paced: 10 ms
  // carried a high-pass's cut-off into the bottom of its range fast
  // enough to peak x1.14 above the held renders (DRIVE LP+HP, 44.1 kHz;
  // x1.09 at 14 ms).
  static constexpr double kDepthSeconds = 0.014;
  // The resonance control below which a design counts as without a peak
  // (the cut-off's paced glide holds only there).
  static constexpr double kPacedResonance = 0.01;
  // Glides a moved resonance in steps of its damping (GlideMeasure::Damping)
  // rather than of its Q, at the plain glide's pace: the distance-left pace
  // counts distance in Q's octaves, and taken in the damping's measure it
  // made a rise late again (90 % at 105 ms). Set in the owner's constructor
  // likewise, after PaceGlides.
  void GlideResonanceByDamping() {
    mGlide.resonance.SetMeasure(GlideMeasure::Damping(resonanceOffset, resonanceScale));
    mGlide.resonance.SetPace(CutoffGlide::kSeconds, 0.0, 0.0);
    mGlide.resonance.Paced(false);
  }

 protected:
  void ApplyType(int32_t type) override;

 private:
  enum class Section { LowPass, HighPass, BandPass, AllPass, Peak, LowShelf, HighShelf, Vowel };
  enum class Update { Common, ChebyshevLow, ChebyshevHigh };

  // RunBlock's steps before its filter run (false: no filter runs, the
  // block is done), the run, and the steps after it.
  bool StartBlock();
  // StartBlock's steps for a block that does not find the filter at rest
  // (`update`: the block updates its controls).
  [[gnu::noinline]] bool StartMoving(bool update);
  void Filter();
  void FinishBlock();
  // What an update of the controls reads: the knob's cut-off, the
  // modulations as they stand, the resonance and gain asked for.
  struct Controls {
    double knob = 0.0;          // the cut-off before its modulations
    double cutoffMod = 0.0;     // the cut-off's first modulation (wired & 1)
    double cutoffModPol = 0.0;  // its second, times the polarity (wired & 2)
    double resonance = 0.0;     // modulated and clamped where wired & 4
    double gain = 0.0;          // modulated and clamped where wired & 8
    // The modulations' depths as read (0 where not wired): a depth its
    // knob moved changes the control as a knob does.
    double depths[4] = {};
    uint8_t wired = 0;
    // Bit for bit: a zero's sign is an input like any other.
    bool Same(const Controls& o) const {
      return std::bit_cast<uint64_t>(knob) == std::bit_cast<uint64_t>(o.knob) &&
             std::bit_cast<uint64_t>(resonance) == std::bit_cast<uint64_t>(o.resonance) &&
             std::bit_cast<uint64_t>(gain) == std::bit_cast<uint64_t>(o.gain) && wired == o.wired &&
             std::bit_cast<uint64_t>(cutoffMod) == std::bit_cast<uint64_t>(o.cutoffMod) &&
             std::bit_cast<uint64_t>(cutoffModPol) == std::bit_cast<uint64_t>(o.cutoffModPol);
    }
  };
  static bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
  Controls ReadControls() const {
    Controls c;
    c.knob = cutoffTarget + offset;
    if (depth[0].load()) c.wired |= 1, c.cutoffMod = ModTerm(0);
    if (depth[2].load()) c.wired |= 2, c.cutoffModPol = ModTerm(2) * polarity;
    for (int32_t k = 0; k < 4; ++k)
      if (const double* d = depth[k].load()) c.depths[k] = LoadRelaxed(d);
    c.resonance = resonanceTarget;
    if (depth[1].load()) {
      c.wired |= 4;
      c.resonance = std::clamp(c.resonance + ModTerm(1), 0.0, 1.0);
    }
    c.gain = gainTarget;
    if (source[3].load() && depth[3].load()) {
      c.wired |= 8;
      c.gain += ModTerm(3);
      c.gain = filterType == 10 ? std::clamp(c.gain, -1.0, 1.0) : std::clamp(c.gain, 0.0, 1.0);
    }
    return c;
  }
  // A modulation's depth is not the one the last update read.
  bool DepthMoving() const {
    for (int32_t k = 0; k < 4; ++k) {
      const double* d = depth[k].load();
      if (!((d ? LoadRelaxed(d) : 0.0) == mGlide.depths[k])) return true;
    }
    return false;
  }
  // The controls as the last update read them (mRest.controls) stand as
  // they were: ReadControls would read the same.
  bool ControlsStand() const {
    const Controls& r = mRest.controls;
    if (r.wired != 0) return r.Same(ReadControls());
    // Nothing was wired: the same again when nothing is, and the knob,
    // resonance and gain are as they were.
    return !depth[0].load() && !depth[1].load() && !depth[2].load() && !(source[3].load() && depth[3].load()) &&
           SameBits(r.knob, cutoffTarget + offset) && SameBits(r.resonance, resonanceTarget) &&
           SameBits(r.gain, gainTarget);
  }
  // The smoothed controls and, when one moved, the design; `settle` puts
  // the smoothers at their targets first.
  void UpdateControls(bool settle);
  // An update at rest: the controls are those the last update read, and
  // that update found every glide and request standing where it left them
  // and redesigned nothing. The smoothers take their steps as an update's
  // would; where what they give is what the design was made from, that is
  // all an update would do, and true. Otherwise false, with everything as
  // it was, for the whole update.
  bool UpdateAtRest() {
    if (dirty.load(std::memory_order_relaxed) != 0 || !ControlsStand()) return false;
    // Smoothers whose last steps left their states as they found them take
    // the same steps to the same states again, for the same targets:
    // nothing to step.
    return mRest.settled || StepAtRest();
  }
  // UpdateAtRest's steps of the smoothers, with the controls as they were.
  bool StepAtRest();
  // The modulated cut-off `x` (clamped to the control's range) as the
  // update designs it: while a cut-off depth moves, through the one glide;
  // once it stands, `x` plus what the glide was short of it, which dies
  // away; else `x` itself.
  double FollowDepthMove(double x, bool depthMoved);
  // One block's step of the glides, and the design for it.
  void GlideStep();
  // The rate a glide's step takes its share at (GlideStep).
  double GlidePaceRate() const;
  // The ripple factor for a glide's step of the designed cut-off (normalised
  // frequencies) from `from` to `to`.
  double GlideRippleFactor(double from, double to) const;
  // The installed design as the sections a glide runs: a cascade's, or a
  // direct form of order 2 as one (its six taps are a section's); 0 for
  // any other direct form, which no owner that glides designs.
  int32_t GlideSections() const;
  // The signals the memory was written from, at the last two samples
  // (oldest first): row s is section s's input, row GlideSections() the
  // output. False when they cannot be had.
  bool SectionSignals(double (*sig)[2]) const;
  // Memory d[0..order-1] of one transposed direct form (b[0..order],
  // a[1..order], normalised) whose past inputs and outputs were all x.
  static void SteadyState(const double* b, const double* a, int32_t order, double x, double* d);
  void SetStages(int32_t n);
  // A new form's warm-up over the kept input faded in from silence, its
  // memory starting cleared (StartAt).
  void WarmFromFadedIn();
  // The design in force and its sections' signals, kept to run beside the
  // form taken next (none kept where they cannot be had).
  void KeepLeavingForm();
  // The kept design on the block's input into leaving1 (the input itself
  // where none was kept).
  void RunLeavingForm();
  // The type, stage and vowel requests, each taken where one waits (plain
  // loads first: the locked exchanges only when a request waits).
  void TakeRequests() {
    if (RequestedType() != filterType || mLoadFirstVowelSet || mStageRequest.load(std::memory_order_relaxed) >= 0 ||
        mVowelRequest.load(std::memory_order_relaxed) >= 0)
      TakeWaitingRequests();
  }
  void TakeWaitingRequests();
  void LoadVowelSet(int32_t set);
  void Redesign(double rippleFactor);
  void DesignSections();
  void DesignVowel();
  void DesignChebyshev(bool high, double rippleFactor);
  bool InstallCascade(const double* taps, int32_t sections);
  void ReinstallCurrent();

  EngineArray<uint8_t> mBuffer;
  EngineArray<double> mDelay;  // 24: the filter memory between blocks
  EngineArray<double> mTaps;   // 72 in use, then 72 for a design in progress
  IirState* mState = nullptr;
  bool mHaveState = false;
  bool mStateDirect = false;
  int32_t mStateOrder = 0;
  // The memory values any installed state has used: those after them have
  // never been written and stay +0.0, so the tail flush leaves them alone.
  int32_t mMemoryInUse = 0;
  double mFormant[3] = {};
  int32_t mStages = 1;
  float mAlpha = 0.0f;
  float mOmega = 0.0f;
  float mOutGain = 1.0f;
  Relaxed<float> mGainCompensation{0.0f};
  // The gain compensation (DIM) moves the output gain across the blocks
  // through the per-block ramp: a factor that jumped with its knob stepped
  // the output by up to the whole boost. The ramp's value at the last
  // block's end is the one a design takes (mDimKnown: there was a block).
  BlockGain mDim;
  float mDimAt = 0.0f;
  bool mDimKnown = false;
  // exp(G ln 10 / 20) of the peak's or vowel's design in force, and of
  // the one the last block ended with.
  float mDesignAmplitude = 1.0f;
  float mAmplitudeEnd = 1.0f;
  // The output gain for compensation k over a design of that amplitude.
  float OutGainFor(float k, float amplitude) const {
    const float gain = (1.0f - k) + k / amplitude;
    return mSection == Section::Peak ? std::min(1.0f, gain) : gain;
  }
  float DimNow() const { return mDimKnown ? mDimAt : float(mGainCompensation); }
  // The next block starts at the compensation asked for.
  void RestartOutGain() {
    mDim.Restart();
    mDimKnown = false;
  }
  // The output gain of types 10, 12 and 21 over the block just filtered.
  void ApplyOutGain();
  float mGainRange;
  bool mVariableStages;
  Section mSection = Section::LowPass;
  Update mUpdate = Update::Common;
  std::atomic<int32_t> mStageRequest{-1};
  std::atomic<int32_t> mVowelRequest{-1};
  // The vowel set this filter last loaded (-1: none yet).
  int32_t mVowelSet = -1;
  // A set asked for that would change the formants this filter runs.
  bool VowelSetWaiting(int32_t set) const { return set >= 0 && set <= 3 && set != mVowelSet; }
  bool mLoadFirstVowelSet = false;
  // The vowel filter's input while switched off (built with that type),
  // or any type's, off and running, where its owner asked for it.
  RecentInput mOffInput;
  bool mKeepsInput = false;
  // A form taken at a hand-over, for the StartAt that follows; while it
  // runs over what it kept it keeps nothing more.
  bool mFormTaken = false;
  bool mWarming = false;
  bool mHandingBack = false;

  // A design a glide moves goes on from the signals its sections have
  // been running on: the memory is written again from them under the new
  // coefficients (biquad_glide::WriteMemory), where memory carried over
  // under new coefficients would jump. A block whose design a glide moved
  // runs a sample at a time, its coefficients moving from the design in
  // force as it started to the new one (biquad_glide::Run), which leaves
  // the memory so; a block whose glide step left the design as it was
  // has its memory written at once. Every design that glides is sections
  // or a direct form of order 2 (a knob-set order 4 runs as two sections).
  struct Glides {
    Glides(const Relaxed<double>& resonanceOffset, const Relaxed<double>& resonanceScale,
           const Relaxed<bool>& mapCutoff);
    bool Any() const { return cutoff.Gliding() || gain.Gliding() || resonance.Gliding(); }
    // Cleared memory: nothing to glide from.
    void Reset();

    // The cut-off glide (on normalised frequencies) and where it goes.
    CutoffGlide cutoff;
    double cutoffTarget = 0.0;
    // The modulations' depths at the last update.
    double depths[4] = {};
    // The gain glide (in the measure the filter type's design takes) and
    // where it goes.
    CutoffGlide gain;
    double gainTarget = 0.0;
    // The resonance glide (on the resonance control) and where it goes.
    CutoffGlide resonance;
    double resonanceTarget = 0.0;
    // The knob's part of a modulated cut-off, which steps once an update
    // (every other block).
    CutoffGlide knob;
    // A modulated cut-off while its depth moves (FollowDepthMove): the
    // glide it takes then, a step a block, and the offset from the
    // modulated value it leaves when the depth stands, which dies away a
    // step an update.
    CutoffGlide depthMove;
    CutoffGlide depthMoveOffset;
    enum class DepthFollow : uint8_t { None, Glide, Offset };
    DepthFollow depthFollow = DepthFollow::None;
    // The modulated cut-off the last update read and the one it gave (kept
    // where there was one since the memory was last cleared).
    bool modulatedKept = false;
    double modulatedCutoff = 0.0;
    double designedCutoff = 0.0;

    // The filter's last two inputs and outputs (oldest first), and the
    // last two inputs of the block being run.
    double lastIn[2] = {};
    double lastOut[2] = {};
    double nextIn[2] = {};
    // They were kept, from a block whose memory stayed finite. Whether
    // they are finite is asked only where a glide would start from them:
    // a still filter's blocks do not test them.
    bool lastKept = false;
    bool HaveLast() const {
      return lastKept && std::isfinite(lastIn[0]) && std::isfinite(lastIn[1]) && std::isfinite(lastOut[0]) &&
             std::isfinite(lastOut[1]);
    }

    bool startPending = false; // the next redesign takes the glide's start first
    bool startKept = false;    // ... with sig as the last per-sample run left it
    bool stepped = false;      // a glide step redesigned this block
    bool carry = false;        // ... or a knob's glide under a modulation did
    // ... or a moved depth did: the block runs along from the design it
    // replaced, as a glide's step does (modulated, the design moves every
    // update, and a moved depth moves it by as much as a knob's step).
    bool depthMoved = false;
    bool run = false;          // this block runs a sample at a time
    bool haveSig = false;      // sig as the last block's per-sample run left it
    bool haveSolved = false;   // solved holds the signals solved from the memory
    bool fromDirect = false;   // the form of the design saved at the block's start
    int32_t fromOrder = 0;
    int32_t fromSections = 0;  // sections of the design saved at the block's start
    int32_t sections = 0;      // sections of this block's per-sample run
    float fromOutGain = 1.0f;
    double from[kMaxStages * 5] = {};
    double to[kMaxStages * 5] = {};
    double sig[kMaxStages + 1][2] = {};
    double solved[kMaxStages + 1][2] = {};
  };
  // The design in force as the block starts and its sections' signals
  // (`kept`: as the last per-sample run left them, else solved from the
  // memory); none saved where there are none to glide from.
  void TakeGlideStart(bool kept);
  // After the block's update: whether a glide step moved the design (same
  // sections, new coefficients or output gain), the new design taken.
  // `knobEnded`: a knob's glide under a modulation took its last step (a
  // design with the memory kept, a step like any other here).
  bool GlideRuns(bool knobEnded);
  // A glide's new design that runs as a whole block: its memory written
  // from the signals solved as the block started.
  void CarryMemory();
  Glides mGlide;
  // The design a side-by-side hand-over leaves, run on beside the new one.
  struct Leaving {
    int32_t sections = 0;  // 0: none kept
    double outGain = 1.0;
    double coefficients[kMaxStages * 5] = {};
    double sig[kMaxStages + 1][2] = {};
    double memory[2 * kMaxStages] = {};
    // The new form waits for its start, at the first block run beside it.
    bool startPending = false;
  };
  Leaving mLeaving;
  // What the last update read, and whether it left everything standing
  // (UpdateAtRest). Cleared by every update that moves something, settles or
  // redesigns, and by a new rate (the smoothers' steps change).
  struct Rest {
    bool holds = false;
    // An update at rest stepped the smoothers and left their states, and
    // so their outputs, as they were (set only while holds stays set).
    bool settled = false;
    Controls controls;
    // The smoothers' targets it gave.
    double cutoff = 0.0, resonance = 0.0, gain = 0.0;
  };
  Rest mRest;
};

class VpFixBiquad : public KVQFilter {
 public:
  explicit VpFixBiquad(EngineContext& ctx);
  // A Butterworth low-pass of the given order (1..12) at freq (cut-off /
  // rate); false, with the filter unchanged, when it cannot be designed.
  bool Design(int32_t order, double freq);
  // Filters n samples in place.
  void FilterInPlace(double* block, int32_t n);
  // A non-finite value in the memory (left by an infinite input) would keep
  // the output non-finite for good: the memory is cleared and the filter
  // starts again from silence. Finite memory stays as it is. The owner calls
  // it after every block the filter ran on: a look at the memory in place,
  // with a call out only to clear it.
  void ClearNonFiniteMemory() { ClearNonFiniteMemories(*this, *this); }
  // ClearNonFiniteMemory on two filters, in one pass where their orders
  // match (a line's two channels). Each filter's memory is cleared only
  // where it holds a value that is not finite.
  static void ClearNonFiniteMemories(VpFixBiquad& a, VpFixBiquad& b) {
    const int32_t n = a.mStateOrder;
    if (n != b.mStateOrder) {
      ClearNonFiniteMemories(a, a);
      ClearNonFiniteMemories(b, b);
      return;
    }
    // A sum of the values is finite where they all are, unless it
    // overflows; an infinity or a NaN among them leaves it infinite or NaN.
    // Only a sum that is not finite asks value by value. Four values of
    // each a turn, two at a time.
    const double* ma = a.mMemory;
    const double* mb = b.mMemory;
    TwoDoubles sa = {0.0, 0.0}, sb = {0.0, 0.0};
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
      sa += LoadEach(ma + k) + LoadEach(ma + k + 2);
      sb += LoadEach(mb + k) + LoadEach(mb + k + 2);
    }
    if (k + 2 <= n) {
      sa += LoadEach(ma + k);
      sb += LoadEach(mb + k);
      k += 2;
    }
    sa += sb;
    double sum = sa[0] + sa[1];
    if (k < n) sum += ma[k] + mb[k];
    if (sum - sum != 0.0) {
      a.ClearMemoryIfNonFinite();
      b.ClearMemoryIfNonFinite();
    }
  }
  // Left through `left` and right through `right`, as FilterInPlace on each;
  // the two channels of one design share the recurrence's pass.
  static void FilterPairInPlace(VpFixBiquad& left, VpFixBiquad& right, double* l, double* r, int32_t n);
  // The two states, when FilterPairInPlace on n samples takes the wide pair
  // steps (vector/signal/iir_pair_wide.h); false otherwise. A caller may
  // then run those steps in a loop of its own, with the same result.
  static bool WidePairStates(VpFixBiquad& left, VpFixBiquad& right, int32_t n, IirState** s0, IirState** s1);

 private:
  // What the taps were designed from: two filters designed alike (under
  // one processor level) hold the same taps, which then need no compare.
  struct DesignInputs {
    int32_t order = 0;
    double freq = 0.0;
    int32_t level = -1;
    bool operator==(const DesignInputs&) const = default;
  };
  // Both designed, and alike: their taps are the same.
  static bool DesignedAlike(const VpFixBiquad& left, const VpFixBiquad& right) {
    return left.mDesigned.level >= 0 && left.mDesigned == right.mDesigned;
  }

  EngineArray<uint8_t> mBuffer;
  EngineArray<double> mDelay;
  EngineArray<double> mTaps;
  IirState* mState = nullptr;
  // The order of the state installed: a design that fails leaves mDesigned
  // cleared and the state it had in place.
  int32_t mStateOrder = 0;
  // The installed state's own memory (its first mStateOrder values are all
  // a direct form of that order keeps), found once at each install.
  const double* mMemory = nullptr;
  void ClearMemory();
  // ClearNonFiniteMemory's look at each value, after a sum that is not finite.
  void ClearMemoryIfNonFinite();
  DesignInputs mDesigned;
};

// 50 x 2^(kCutoffKnobOctaves x) Hz through the shared polynomial for 2^t.
double CutoffKnobToHz(float x);
