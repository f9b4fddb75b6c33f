/*
 * Wraps the vector start functions of one level as plain function pointers, so that tests can call
 * them on float arrays without using vector types themselves. Small adapters load four lanes, run
 * a start and store the result, and kSet gathers them into a StartSet. The namespace carries the
 * level's name, which keeps the tables of different levels apart in one program.
 */
#pragma once
// Body of the per-level start tables: included once by each level's helper
// file, after it has set VP_LEVEL and that level's instruction set.
#include <immintrin.h>

#include "vector/kit/start_table.h"
#include "vector/frame/start_recip.h"
#include "vector/frame/start_recip_sqrt.h"

namespace vp::VP_NS::start::table {

// The start is a template argument, so each instantiation is an ordinary function whose address
// fits the table. Loads and stores are unaligned, so callers may pass any float array.
template <__m128 (*F)(__m128)>
void four(const float* in, float* out) {
  _mm_storeu_ps(out, F(_mm_loadu_ps(in)));
}
template <__m128 (*F)(__m128, __m128)>
void fromEstimate(const float* x, const float* estimate, float* out) {
  _mm_storeu_ps(out, F(_mm_loadu_ps(x), _mm_loadu_ps(estimate)));
}
inline void quadFour(const float* in, float* out) {
  // recipSqrtQuadCommon works on arrays of vectors, so one-element arrays carry the four lanes.
  const __m128 x[1] = {_mm_loadu_ps(in)};
  __m128 y[1];
  recipSqrtQuadCommon(x, y);
  _mm_storeu_ps(out, y[0]);
}
inline int outsideFour(const float* in) { return outsideCommonRange(commonRangeOffset(_mm_loadu_ps(in))); }
#if VP_LEVEL >= 3
// Entries are positional and many neighbours share a type, so a swapped pair would still compile:
// keep StartSet's member order.
inline const starttest::StartSet kSet = {recipRoundedAnyLane,           recipSqrtRoundedAnyLane,
                                         four<recipRounded>,            four<recipSqrtRounded>,
                                         four<estimate::finestRecip>, four<estimate::finestRecipSqrt>,
                                         fromEstimate<recipRoundedFrom<>>, fromEstimate<recipSqrtRoundedFrom>,
                                         four<recipNear>,               fromEstimate<recipNearFrom>,
                                         quadFour,                      outsideFour,
                                         recipSqrtQuadAnyLane,          four<recipSqrtQuad>,
                                         four<recipLinearCommon>,       recipLinearAnyLane,
                                         four<recipLinear>,             four<recipLinearDoubledCommon>};
#else
// The four nulls are the estimate and refinement entries, recipEstimate4 to recipSqrtFrom4.
inline const starttest::StartSet kSet = {recipAnyLane, recipSqrtAnyLane, four<recip>,     four<recipSqrt>,
                                         nullptr,      nullptr,          nullptr,         nullptr,
                                         four<recipNear>, fromEstimate<recipNearFrom>,
                                         quadFour,     outsideFour,
                                         recipSqrtQuadAnyLane, four<recipSqrtQuad>,
                                         four<recipLinearCommon>, recipLinearAnyLane,
                                         four<recipLinear>, four<recipLinearDoubledCommon>};
#endif

}  // namespace vp::VP_NS::start::table
