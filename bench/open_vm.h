#pragma once
// The open vector-math library as a second reference in the math
// benchmarks: its 512-bit double functions run over the same array as our
// kernels, full vectors first, then one masked tail.
//
// The benchmark programs are built for the baseline processor; only these
// loops (and callers defined between the same target pragmas) are built for
// 512-bit vectors, and they skip on a machine without them.
#if VT_HAVE_SLEEF
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <immintrin.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

// The library declares its 512-bit functions only to code built for them.
#ifndef __AVX512F__
#define __AVX512F__ 1
#define VT_BENCH_UNDEF_AVX512F
#endif
#include <sleef.h>
#ifdef VT_BENCH_UNDEF_AVX512F
#undef __AVX512F__
#undef VT_BENCH_UNDEF_AVX512F
#endif

namespace open_vm {

inline bool usable(benchmark::State& st) {
  if (__builtin_cpu_supports("avx512f")) return true;
  st.SkipWithError("no 512-bit vectors on this machine");
  return false;
}

// Reads one byte of every page of the loaded object that holds `code`, so
// that all of it is mapped before the timing (done once for the library by
// the loops below). Some of the library's functions read a constant by a
// masked load whose lanes are all off for ordinary arguments (the constant
// serves infinities only): such a load never maps its page, and a masked
// load from a page not yet mapped costs a slow assist on every call. Without
// this, a row's figure would depend on whether something else happened to
// map that page first (50 times slower when nothing did).
inline void mapWholeObject(const void* code) {
  Dl_info info{};
  if (dladdr(code, &info) == 0 || info.dli_fbase == nullptr) return;
  dl_iterate_phdr(
      [](dl_phdr_info* obj, size_t, void* base) {
        if (reinterpret_cast<void*>(obj->dlpi_addr) != base) return 0;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        for (int i = 0; i < obj->dlpi_phnum; ++i) {
          const ElfW(Phdr)& seg = obj->dlpi_phdr[i];
          if (seg.p_type != PT_LOAD || !(seg.p_flags & PF_R)) continue;
          const uintptr_t begin = (obj->dlpi_addr + seg.p_vaddr) / page * page;
          const uintptr_t end = obj->dlpi_addr + seg.p_vaddr + seg.p_memsz;
          for (uintptr_t a = begin; a < end; a += page) (void)*reinterpret_cast<const volatile unsigned char*>(a);
        }
        return 1;
      },
      info.dli_fbase);
}

#pragma GCC push_options
#pragma GCC target("avx512f")

inline void mapLibrary() {
  static const bool mapped = (mapWholeObject(reinterpret_cast<const void*>(&Sleef_logd8_u35avx512f)), true);
  (void)mapped;
}

inline __mmask8 tailMask(size_t left) { return static_cast<__mmask8>((1u << left) - 1); }

// out = F(in) for each element, timed per pass over the array.
template <auto F>
void run(benchmark::State& st, const std::vector<double>& in) {
  if (!usable(st)) return;
  mapLibrary();
  size_t n = in.size();
  std::vector<double> out(n);
  for (auto _ : st) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm512_storeu_pd(&out[i], F(_mm512_loadu_pd(&in[i])));
    if (i < n) {
      __mmask8 m = tailMask(n - i);
      _mm512_mask_storeu_pd(&out[i], m, F(_mm512_maskz_loadu_pd(m, &in[i])));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

// (a, b) = F(in) for a function with two results.
template <auto F>
void run2(benchmark::State& st, const std::vector<double>& in) {
  if (!usable(st)) return;
  mapLibrary();
  size_t n = in.size();
  std::vector<double> a(n), b(n);
  for (auto _ : st) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      Sleef___m512d_2 r = F(_mm512_loadu_pd(&in[i]));
      _mm512_storeu_pd(&a[i], r.x);
      _mm512_storeu_pd(&b[i], r.y);
    }
    if (i < n) {
      __mmask8 m = tailMask(n - i);
      Sleef___m512d_2 r = F(_mm512_maskz_loadu_pd(m, &in[i]));
      _mm512_mask_storeu_pd(&a[i], m, r.x);
      _mm512_mask_storeu_pd(&b[i], m, r.y);
    }
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

#pragma GCC pop_options

}  // namespace open_vm
#endif
