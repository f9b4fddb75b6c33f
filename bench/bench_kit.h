#pragma once
// What the vector benchmarks share: the attribute of their plain scalar
// baselines, the check that the machine has a kernel's level, and the
// floating-point mode the plug-in runs its audio in.
#include <benchmark/benchmark.h>

#include <immintrin.h>

// A plain loop compiled without vectorisation: the baseline beside a kernel.
#define VT_SCALAR __attribute__((noinline, optimize("O2", "no-tree-vectorize", "no-tree-slp-vectorize")))

// False, and the benchmark skipped, when the processor lacks the kernel's level.
inline bool RequireLevel(benchmark::State& state, bool has) {
  if (has) return true;
  state.SkipWithError("the processor lacks the kernel's level");
  return false;
}

// Whether the processor runs level-4 kernels (AVX-512 F and VL).
inline bool HasLevel4() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

// Denormals-are-zero and flush-to-zero, as the plug-in runs its audio.
inline void UseAudioFloatMode() { _mm_setcsr(_mm_getcsr() | 0x8040); }
