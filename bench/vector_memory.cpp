// Copy, move, fill and zero of doubles at every processor level this
// machine runs, each beside the C library doing the same work in the same
// run: compare "copy/L4/1024" with "copy/libc/1024" and so on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "vector/frame/cpu.h"
#include "vector/frame/vp.h"

namespace {

constexpr int64_t kSizes[] = {32, 1024, 65536, 8 << 20};

struct Buffers {
  double* src;
  double* dst;
  explicit Buffers(int64_t n)
      : src(vpAllocF64(static_cast<int32_t>(n + 8))), dst(vpAllocF64(static_cast<int32_t>(n + 8))) {
    std::fill(src, src + n + 8, 1.5);
    std::fill(dst, dst + n + 8, 0.0);
  }
  ~Buffers() {
    vpFree(src);
    vpFree(dst);
  }
};

// Runs the body with the level forced; level -1 is the C library.
template <class Body>
void run(benchmark::State& state, int level, Body body) {
  const int64_t n = state.range(0);
  Buffers b(n);
  const int32_t previous = vp::gProcessorLevel.load();
  if (level >= 0) vp::gProcessorLevel.store(level);
  for (auto _ : state) {
    body(b, static_cast<int32_t>(n));
    benchmark::ClobberMemory();
  }
  vp::gProcessorLevel.store(previous);
  state.SetBytesProcessed(state.iterations() * n * 8);
}

void copy(benchmark::State& s, int level) {
  run(s, level, [level](Buffers& b, int32_t n) {
    if (level < 0) std::memcpy(b.dst, b.src, size_t(n) * 8);
    else vpCopyF64(b.src, b.dst, n);
  });
}

// Overlapping move one element up the same buffer.
void move(benchmark::State& s, int level) {
  run(s, level, [level](Buffers& b, int32_t n) {
    if (level < 0) std::memmove(b.dst + 1, b.dst, size_t(n) * 8);
    else vpMoveF64(b.dst, b.dst + 1, n);
  });
}

void fill(benchmark::State& s, int level) {
  run(s, level, [level](Buffers& b, int32_t n) {
    if (level < 0) std::fill(b.dst, b.dst + n, 0.25);
    else vpFillF64(b.dst, n, 0.25);
  });
}

void zero(benchmark::State& s, int level) {
  run(s, level, [level](Buffers& b, int32_t n) {
    if (level < 0) std::memset(b.dst, 0, size_t(n) * 8);
    else vpZeroF64(b.dst, n);
  });
}

int registerAll() {
  vpInit();
  const int best = vp::machineLevel();
  struct Op {
    const char* name;
    void (*fn)(benchmark::State&, int);
  } ops[] = {{"copy", copy}, {"move", move}, {"fill", fill}, {"zero", zero}};
  for (const Op& op : ops) {
    for (int level = -1; level <= best; ++level) {
      // Appended in place: GCC 12 misreads "L" + a moved string as an
      // overlapping copy (-Wrestrict).
      std::string name = std::string(op.name) + "/";
      if (level < 0) {
        name += "libc";
      } else {
        name += 'L';
        name += std::to_string(level);
      }
      auto* b = benchmark::RegisterBenchmark(name.c_str(), op.fn, level);
      for (int64_t n : kSizes) b->Arg(n);
    }
  }
  return 0;
}

const int registered = registerAll();

}  // namespace
