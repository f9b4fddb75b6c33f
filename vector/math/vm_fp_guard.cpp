#include "vector/math/vm_fp_guard.h"

#include <xmmintrin.h>

namespace vp {
namespace {

inline uint16_t readX87() {
  uint16_t w;
  __asm__ volatile("fnstcw %0" : "=m"(w));
  return w;
}
inline void loadX87(uint16_t w) { __asm__ volatile("fldcw %0" : : "m"(w)); }
inline void clearX87Flags() { __asm__ volatile("fnclex"); }

constexpr uint32_t kRequiredMxcsr = 0x1F80;

void enterSse(VmFpGuard& g) {
  uint32_t m = _mm_getcsr();
  if ((m & 0xFFC0u) != kRequiredMxcsr) {
    g.savedMxcsr = m;
    _mm_setcsr((m & 0xFFFF003Fu) + kRequiredMxcsr);
    g.changed |= 2;
  }
}

}  // namespace

int vmDeferredX87Guard(uint16_t* saved, uint16_t* masked) noexcept {
  uint16_t w = readX87();
  *saved = w;
  if ((w & 0x3F) == 0x3F) return 0;
  *masked = static_cast<uint16_t>(w | 0x3F);
  clearX87Flags();
  loadX87(*masked);
  return 1;
}

void vmFpGuardEnter(VmFpGuard& g) noexcept {
  if (vmDeferredX87Guard(&g.savedX87, &g.newX87)) g.changed |= 1;
  enterSse(g);
}

void vmFpGuardEnterSse(VmFpGuard& g) noexcept { enterSse(g); }

void vmFpGuardEnterLight(VmFpGuard& g) noexcept {
  uint16_t w = readX87();
  if ((w & 0x0F3F) != 0x023F) {
    g.savedX87 = w;
    g.newX87 = static_cast<uint16_t>((w & 0xF0C0) + 0x023F);
    clearX87Flags();
    loadX87(g.newX87);
    g.changed |= 1;
  }
  uint32_t m = _mm_getcsr();
  if ((m & kRequiredMxcsr) != kRequiredMxcsr) {
    g.savedMxcsr = m;
    _mm_setcsr(m | kRequiredMxcsr);
    g.changed |= 2;
  }
}

void vmFpGuardExit(const VmFpGuard& g) noexcept {
  clearX87Flags();
  if (g.changed & 1) loadX87(g.savedX87);
  if (g.changed & 2) {
    _mm_setcsr(g.savedMxcsr);
  } else {
    uint32_t m = _mm_getcsr();
    if (m & 0x1Fu) _mm_setcsr(m & ~0x1Fu);
  }
}

}  // namespace vp
