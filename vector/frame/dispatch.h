#pragma once
// Dispatch of the public vector entries onto the implementation of the
// current processor level.
//
// A family declares its per-level kernels once for all five levels:
//
//   VP_DECLARE_LEVELS(VectorStatus AddF64(const double*, const double*, double*, int32_t));
//
// defines them in a *.levels.cpp file (namespace vp::VP_NS), and writes the
// public entry with one table whose five slots are filled by VP_LEVELS:
//
//   VectorStatus vpAddF64(const double* a, const double* b, double* d, int32_t n) {
//     return VP_CALL(AddF64, a, b, d, n);
//   }
//
// The first call made before any level is chosen runs vpInit first.
#include <atomic>
#include <cstdint>

#include "vector/frame/status.h"

namespace vp {

// ProcessorLevel: -1 until vpInit has chosen 0..4.
extern std::atomic<int32_t> gProcessorLevel;

// Runs vpInit and returns the level it chose (never -1).
int32_t initFromEntry() noexcept;

inline int32_t currentLevel() noexcept {
  int32_t level = gProcessorLevel.load(std::memory_order_relaxed);
  if (level < 0) [[unlikely]]
    level = initFromEntry();
  return level;
}

}  // namespace vp

#define VP_DECLARE_LEVELS(...)          \
  namespace vp {                        \
  namespace l0 { __VA_ARGS__; }         \
  namespace l1 { __VA_ARGS__; }         \
  namespace l2 { __VA_ARGS__; }         \
  namespace l3 { __VA_ARGS__; }         \
  namespace l4 { __VA_ARGS__; }         \
  }

#define VP_LEVELS(name) \
  { &::vp::l0::name, &::vp::l1::name, &::vp::l2::name, &::vp::l3::name, &::vp::l4::name }

// Calls kernel `name` of the current level with the given arguments: one
// load of the level and one indirect call through a table of six slots.
// Slot 0 (level -1, nothing chosen yet) runs vpInit and then the chosen
// level's kernel with the same arguments.
#define VP_CALL(name, ...)                                                                    \
  ([&]() {                                                                                    \
    using vp_fn_ = decltype(&::vp::l0::name);                                                 \
    static constexpr vp_fn_ vp_levels_[5] = VP_LEVELS(name);                                  \
    static constexpr vp_fn_ vp_table_[6] = {                                                  \
        [](auto... args) { return vp_levels_[::vp::initFromEntry()](args...); }, vp_levels_[0], \
        vp_levels_[1], vp_levels_[2], vp_levels_[3], vp_levels_[4]};                          \
    return vp_table_[::vp::gProcessorLevel.load(std::memory_order_relaxed) + 1](__VA_ARGS__);  \
  }())
