#pragma once
// StereoPair: a stereo block made of two mono blocks of one kind, the left
// one on channel 1 and the right one on channel 2. Every parameter goes to
// both; a block run without output pointers works in place.
#include <cstdint>

#include "engine/dsp_shell.h"
#include "engine/effect_util.h"

template <class Mono>
class StereoPair : public DSPShell {
 public:
  // `args` follow the context in both mono constructors.
  template <class... Args>
  explicit StereoPair(EngineContext& ctx, Args... args) : DSPShell(ctx, false), mLeft(ctx, args...), mRight(ctx, args...) {}

  void ClearState() override {
    mLeft.ClearState();
    mRight.ClearState();
  }
  void SetParam(int32_t index, double value) override {
    mLeft.SetParam(index, value);
    mRight.SetParam(index, value);
  }
  void FollowRate() override {
    mLeft.FollowRate();
    mRight.FollowRate();
  }
  void StartAt(const double* in1, const double* in2) override {
    mLeft.StartAt(in1, nullptr);
    if (in2) mRight.StartAt(in2, nullptr);
  }
  // A form both halves take at once, handed over as each hands it (side by
  // side: the left half's leaving output to leaving1, the right's to
  // leaving2).
  bool FormWaiting() const override { return mLeft.FormWaiting() || mRight.FormWaiting(); }
  void TakeForm() override {
    mLeft.TakeForm();
    mRight.TakeForm();
  }
  bool FormsSideBySide() const override { return mLeft.FormsSideBySide(); }
  double SideBySideSeconds() const override { return mLeft.SideBySideSeconds(); }
  double SideBySideWarmSeconds() const override { return mLeft.SideBySideWarmSeconds(); }
  bool FormReady() const override { return mLeft.FormReady() && mRight.FormReady(); }
  void WarmForm() override {
    mLeft.WarmForm();
    mRight.WarmForm();
  }
  void RunBlock() override {
    mLeft.formHeld = mRight.formHeld = formHeld;
    mLeft.leaving1 = leaving1;
    mRight.leaving1 = leaving2;
    fx::RunInner(mLeft, input1, fx::OutputBlock(*this));
    if (input2) fx::RunInner(mRight, input2, output2 ? output2 : const_cast<double*>(input2));
  }

  Mono& Left() { return mLeft; }
  Mono& Right() { return mRight; }

 private:
  Mono mLeft;
  Mono mRight;
};
