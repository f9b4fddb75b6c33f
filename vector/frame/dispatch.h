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
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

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

// Internal kernels that exist only at some levels and have no public entry
// are declared for a contiguous range of levels:
//
//   VP_DECLARE_LEVEL_RANGE(1, 3, VectorStatus vpSqrtI16ScaledKernel(...));
//
// and reached through a table of the five level pointers, null where a level
// has no copy, so that one table-driven test covers every level that has it:
//
//   constexpr auto kSqrtI16 = VP_LEVEL_TABLE(1, 3, vpSqrtI16ScaledKernel);
//   if (auto* fn = kSqrtI16[level]) fn(...);
namespace vp {
template <class Fn>
using LevelTable = std::array<Fn, 5>;

template <class Fn>
struct LevelEntry {
  int level;
  Fn fn;
};

// The table of five slots with the given levels' kernels, null elsewhere.
template <class Fn>
constexpr LevelTable<Fn> levelTable(std::initializer_list<LevelEntry<Fn>> entries) {
  LevelTable<Fn> table{};
  for (const LevelEntry<Fn>& e : entries) table[static_cast<std::size_t>(e.level)] = e.fn;
  return table;
}
}  // namespace vp

#define VP_DECLARE_LEVEL_RANGE(lo, hi, ...) \
  namespace vp {                            \
  VP_RANGE_##lo##_##hi(VP_DECLARE_AT_, __VA_ARGS__)  \
  }
#define VP_DECLARE_AT_(level, ...) namespace l##level { __VA_ARGS__; }

#define VP_LEVEL_TABLE(lo, hi, name) \
  (::vp::levelTable<decltype(&::vp::l##lo::name)>({VP_RANGE_##lo##_##hi(VP_TABLE_ENTRY_, name)}))
#define VP_TABLE_ENTRY_(level, name) {level, &::vp::l##level::name},

// m(level, ...) for every level of [lo, hi].
#define VP_RANGE_0_0(m, ...) m(0, __VA_ARGS__)
#define VP_RANGE_0_1(m, ...) m(0, __VA_ARGS__) m(1, __VA_ARGS__)
#define VP_RANGE_0_2(m, ...) m(0, __VA_ARGS__) m(1, __VA_ARGS__) m(2, __VA_ARGS__)
#define VP_RANGE_0_3(m, ...) m(0, __VA_ARGS__) m(1, __VA_ARGS__) m(2, __VA_ARGS__) m(3, __VA_ARGS__)
#define VP_RANGE_0_4(m, ...) m(0, __VA_ARGS__) m(1, __VA_ARGS__) m(2, __VA_ARGS__) m(3, __VA_ARGS__) m(4, __VA_ARGS__)
#define VP_RANGE_1_1(m, ...) m(1, __VA_ARGS__)
#define VP_RANGE_1_2(m, ...) m(1, __VA_ARGS__) m(2, __VA_ARGS__)
#define VP_RANGE_1_3(m, ...) m(1, __VA_ARGS__) m(2, __VA_ARGS__) m(3, __VA_ARGS__)
#define VP_RANGE_1_4(m, ...) m(1, __VA_ARGS__) m(2, __VA_ARGS__) m(3, __VA_ARGS__) m(4, __VA_ARGS__)
#define VP_RANGE_2_2(m, ...) m(2, __VA_ARGS__)
#define VP_RANGE_2_3(m, ...) m(2, __VA_ARGS__) m(3, __VA_ARGS__)
#define VP_RANGE_2_4(m, ...) m(2, __VA_ARGS__) m(3, __VA_ARGS__) m(4, __VA_ARGS__)
#define VP_RANGE_3_3(m, ...) m(3, __VA_ARGS__)
#define VP_RANGE_3_4(m, ...) m(3, __VA_ARGS__) m(4, __VA_ARGS__)
#define VP_RANGE_4_4(m, ...) m(4, __VA_ARGS__)
