#pragma once
// The signal kernels' starts (vector/frame/start_recip.h, start_recip_sqrt.h,
// start_edges.h) as the product compiles them for a level, for the tests to
// check and to build their kernel models on: levels 0-2 share the plain start
// (the same operations at each), levels 3 and 4 also have the correctly rounded
// start refined from the estimate.
namespace starttest {

struct StartSet {
  // One lane of any value.
  float (*recip)(float);
  float (*recipSqrt)(float);
  // The four-lane forms, four values in and out.
  void (*recip4)(const float*, float*);
  void (*recipSqrt4)(const float*, float*);
  // Rounded starts only (null otherwise): the processor's estimate, and the
  // common-range refinement from any given estimates.
  void (*recipEstimate4)(const float*, float*);
  void (*recipSqrtEstimate4)(const float*, float*);
  void (*recipFrom4)(const float* x, const float* estimate, float*);
  void (*recipSqrtFrom4)(const float* x, const float* estimate, float*);
  // The near reciprocal of the level (every level): from the processor's
  // estimate, and from any given estimates.
  void (*recipNear4)(const float*, float*);
  void (*recipNearFrom4)(const float* x, const float* estimate, float*);
  // The second-order reciprocal-root start (common range only), and the
  // one-operation common-range test of four lanes (non-zero: some lane is
  // outside or negative).
  void (*recipSqrtQuad4)(const float*, float*);
  int (*outsideCommonRange4)(const float*);
  // The second-order start of any value: one lane, and four lanes.
  float (*recipSqrtQuad)(float);
  void (*recipSqrtQuadAny4)(const float*, float*);
  // The one-step reciprocal start: common range only (four lanes), and any
  // value (one lane and four).
  void (*recipLinear4)(const float*, float*);
  float (*recipLinear)(float);
  void (*recipLinearAny4)(const float*, float*);
  // Twice the one-step reciprocal start (common range only, four lanes).
  void (*recipLinearDoubled4)(const float*, float*);
};

// The plain start (any level; compiled for level 0).
const StartSet& plainStarts();
// The rounded start of level 3 or 4 (run only where the level runs).
const StartSet& roundedStarts(int level);

// The start a kernel model uses at a level: the rounded one at levels 3 and
// 4 when the kernel starts there, else the plain one.
inline const StartSet& startsFor(int level, bool roundedAtFusedLevels) {
  return roundedAtFusedLevels && level >= 3 ? roundedStarts(level) : plainStarts();
}

}  // namespace starttest
