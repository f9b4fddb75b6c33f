#include "engine/block_smoother.h"

#include <cmath>
#include <numbers>

#include "vector/signal/arith.h"

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

BlockSmoother::BlockSmoother() : BlockSmoother(44100.0) {}

BlockSmoother::BlockSmoother(double rate) {
  for (int32_t i = 0; i < kCount; ++i) mRampOutF[i] = 0.0f, mRampOut[i] = 0.0;
  SetTimeSeconds(0.005, rate);
}

void BlockSmoother::SetTimeMs(double ms, double rate) {
  SetCoefficient(std::exp(-kTwoPi / ((ms / kCount) * 0.001 * rate)));
}

void BlockSmoother::SetTimeUnscaled(double x, double rate) {
  SetCoefficient(std::exp(-kTwoPi / ((x / rate) * 0.001 * rate)));
}

void BlockSmoother::SetTimeSeconds(double seconds, double rate) {
  SetCoefficient(std::exp(-kTwoPi / (rate * seconds)));
}

void BlockSmoother::SetCoefficient(double a) {
  if (a < 0.0) a = 0.0;
  if (!(a <= 1.0)) a = 1.0;
  mA = a;
  mB = 1.0 - a;
  BuildTables();
}

void BlockSmoother::BuildTables() {
  double sum = 0.0;
  for (int32_t i = 0; i < kCount; ++i) {
    double p = double(float(std::pow(mA, double(i))));
    mPow[i] = mA * p;
    mPowF[i] = float(mPow[i]);
    sum += p;
    mSum[i] = sum;
    mSumF[i] = float(sum);
  }
}

const double* BlockSmoother::Ramp(double target) {
  vpMulConstF64(mPow, mRampOut, kCount, rampState);
  vpAddScaledInPlaceF64(mSum, mRampOut, kCount, mB * target);
  rampState = mRampOut[kCount - 1] + kGuard - kGuard;
  return mRampOut;
}

const float* BlockSmoother::RampFloatFromStep(float target) {
  vpMulConstF32(mPowF, mRampOutF, kCount, float(stepState));
  vpAddScaledInPlaceF32(mSumF, mRampOutF, kCount, float(target * mB));
  stepState = double(mRampOutF[kCount - 1]) + kGuard - kGuard;
  return mRampOutF;
}
