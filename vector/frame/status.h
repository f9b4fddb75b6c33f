#pragma once
#include <cstdint>

// Result of every vector-primitives function: 0 success, negative errors,
// positive warnings.
using VectorStatus = int32_t;

namespace vp::status {
inline constexpr VectorStatus kOk = 0;
inline constexpr VectorStatus kSizeError = -6;      // element count below 1
inline constexpr VectorStatus kNullPointer = -8;
inline constexpr VectorStatus kNoFloatMode = -9999; // floating-point mode not available
inline constexpr VectorStatus kOverflow = 12;        // a result beyond the double range, given as an infinity
inline constexpr VectorStatus kSingularity = 18;
inline constexpr VectorStatus kDomain = 19;
inline constexpr VectorStatus kOtherVendor = 20;
inline constexpr VectorStatus kCpuUnsupported = 36;      // no SSE2, or cache query impossible
inline constexpr VectorStatus kCacheUnknown = 37;
inline constexpr VectorStatus kFeatureUnavailable = 49;  // requested feature the processor lacks
inline constexpr VectorStatus kFeatureUnknown = 50;
inline constexpr VectorStatus kFeatureInconsistent = 51; // level chosen without all it implies
}  // namespace vp::status
