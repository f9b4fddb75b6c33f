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
#include "engine/relaxed.h"
#include "engine/shaper.h"
#include "engine/stereo_pair.h"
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
  void RunBlock() override;
  // In series both filters start at the input (after a drive stage the
  // filters' input is the input a little bent; that difference rings out
  // under the switch's fade). In parallel, where each filter's output is
  // only a share of the block's, the low-pass starts at the input and the
  // high-pass with its controls at their targets only.
  void StartAt(const double* in, const double* = nullptr) override;

  // The mode last asked for.
  int32_t Mode() const { return mModeAsked; }
  bool Parallel() const { return mParallel; }
  VpBiquad& LowPass() { return mLowPass; }
  VpBiquad& HighPass() { return mHighPass; }
  Shaper& Drive() { return mDrive; }

 protected:
  // Asks a filter for n sections; the filter takes the count over (and
  // clears its memory when it changes) before its next block.
  static void RequestStages(VpBiquad& filter, int32_t n);
  // The mode asked for, taken over (audio thread).
  void TakeMode();

  const bool mDriveOn;
  Relaxed<bool> mParallel{false};
  Relaxed<int32_t> mModeAsked{-1};
  int32_t mMode = -1;  // the mode in force
  VpBiquad mLowPass;
  VpBiquad mHighPass;
  Shaper mDrive;
};

class VARILPHP : public LPHP {
 public:
  explicit VARILPHP(EngineContext& ctx);

  void SetParam(int32_t index, double value) override;
  void PassModDepths() override;
  void PassModSources() override;

 private:
  // Index 1 (high-pass) and 3 (low-pass): int(v) + 1 sections, 1..12.
  void SetSections(VpBiquad& filter, Relaxed<int32_t>& count, double v);

  Relaxed<int32_t> mHighSections{1};
  Relaxed<int32_t> mLowSections{1};
};

// The master effect DRIVE LP+HP: one LPHP with drive per channel.
using LPHP_ST = StereoPair<LPHP>;
