#pragma once
// One-pole DC blocker: y = x - x1 + 0.9999 y1, memories carried across
// blocks. The engine filters the signal written into each delay line.
#include "engine/dsp_shell.h"
#include "engine/two_lanes.h"

class DCRemover : public DSPShell {
 public:
  explicit DCRemover(EngineContext& ctx) : DSPShell(ctx, false) {}

  void ClearState() override {
    previousInput = 0.0;
    previousOutput = 0.0;
  }
  // 32 samples in place.
  void RemoveDc(double* block) {
    double x1 = previousInput, y1 = previousOutput;
    for (int32_t i = 0; i < kBlock; ++i) block[i] = Step(block[i], x1, y1, 0.9999);
    Keep(x1, y1);
  }

  // RemoveDc on a left and a right block at once: each sample waits for the
  // one before, so the two channels run side by side, a lane each of one
  // register, with the very operations of RemoveDc.
  static void RemoveDcPair(DCRemover& left, DCRemover& right, double* l, double* r) {
    RunPair(left, right, [&](int32_t i) { return TwoDoubles{l[i], r[i]}; },
            [&](int32_t i, TwoDoubles y) {
              l[i] = y[0];
              r[i] = y[1];
            });
  }

  // The same for the pair of samples in(i) gives, each result handed to
  // out(i, y): the recursion's wait leaves room for a step before and after
  // it on every sample, which then costs no pass of its own.
  template <class In, class Out>
  static void RunPair(DCRemover& left, DCRemover& right, In in, Out out) {
    Pair pair(left, right);
    for (int32_t i = 0; i < kBlock; ++i) out(i, pair.Step(in(i)));
    pair.Store();
  }

  // The pair's recursion one sample at a time, for a loop of the caller's
  // own: the memories are taken at construction and given back by Store.
  class Pair {
   public:
    Pair(DCRemover& left, DCRemover& right)
        : mLeft(left),
          mRight(right),
          mX1{left.previousInput, right.previousInput},
          mY1{left.previousOutput, right.previousOutput} {}
    TwoDoubles Step(TwoDoubles x) { return DCRemover::Step(x, mX1, mY1, TwoDoubles{0.9999, 0.9999}); }
    void Store() {
      mLeft.Keep(mX1[0], mY1[0]);
      mRight.Keep(mX1[1], mY1[1]);
    }

   private:
    DCRemover& mLeft;
    DCRemover& mRight;
    TwoDoubles mX1, mY1;
  };

  double previousInput = 0.0;
  double previousOutput = 0.0;

 private:
  // The memories after a block. A non-finite one is cleared (both go): the
  // recursion would keep it for good, and the output would stay
  // non-finite after the signal is finite again.
  void Keep(double x1, double y1) {
    const bool finite = x1 - x1 == 0.0 && y1 - y1 == 0.0;
    previousInput = finite ? x1 : 0.0;
    previousOutput = finite ? y1 : 0.0;
  }

  // One sample of the recursion, on one channel or on two lanes alike.
  template <class T>
  static T Step(T x, T& x1, T& y1, T k) {
    const T y = x - x1 + k * y1;
    x1 = x;
    y1 = y;
    return y;
  }
};
