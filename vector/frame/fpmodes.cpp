// Floating-point modes of the calling thread: MXCSR and the x87 words.
#include <xmmintrin.h>

#include <cstring>

#include "vector/frame/vp.h"

namespace {

constexpr uint32_t kDaz = 0x40;
constexpr uint32_t kExceptionMasks = 0x1f80;
constexpr uint32_t kUnderflowMask = 0x800;
constexpr uint32_t kRounding = 0x6000;
constexpr uint32_t kFtz = 0x8000;

// The no-wait instruction forms used in these helpers do not stop to deliver a pending x87
// exception first.
uint16_t readControlWord() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void writeControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

uint16_t readStatusWord() {
  uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

void clearX87Exceptions() { __asm__ volatile("fnclex"); }

// Exception bits 0..5 of the x87 words and their place in PortableFpControl.
constexpr uint32_t kPortableException[6] = {0x10, 0x80000, 0x8, 0x4, 0x2, 0x1};

// Serves control and status words alike, since both keep the six exceptions in the same order. Bit
// 1, for example, becomes 0x80000.
uint32_t exceptionsToPortable(uint32_t word) {
  uint32_t p = 0;
  for (int i = 0; i < 6; ++i)
    if (word & (1u << i)) p |= kPortableException[i];
  return p;
}

// The usual control word 0x37f becomes 0x8001f: all six exceptions masked, with nearest rounding
// and 64-bit precision both read as 0.
uint32_t controlToPortable(uint32_t cw) {
  uint32_t p = exceptionsToPortable(cw);
  p |= (cw & 0xc00) >> 2;
  switch (cw & 0x300) {
    case 0x200: p |= 0x10000; break;
    case 0x000: p |= 0x20000; break;
    default: break;  // 64-bit, and the reserved setting, read as 0
  }
  if (cw & 0x1000) p |= 0x40000;
  return p;
}

// Rebuilds masks, precision, rounding and bit 12 over the old word. From 0x8001f and an old word
// of 0x37f, only 0x40 is kept and the result is 0x37f again.
uint32_t portableToControl(uint32_t p, uint32_t oldCw) {
  // Bits the layout does not carry keep their old values.
  uint32_t cw = oldCw & ~0x1f3fu;
  for (int i = 0; i < 6; ++i)
    if (p & kPortableException[i]) cw |= 1u << i;
  cw |= (p & 0x300) << 2;
  switch (p & 0x30000) {
    case 0x00000: cw |= 0x300; break;
    case 0x10000: cw |= 0x200; break;
    default: break;  // 24-bit, and 0x30000
  }
  if (p & 0x40000) cw |= 0x1000;
  return cw;
}

}  // namespace

VectorStatus vpSetFlushToZero(int32_t enable, int32_t* saved) {
  if (!vpHasSse()) return vp::status::kNoFloatMode;
  if (enable != 0) {
    const uint32_t masks = vpGetMxcsr() & kExceptionMasks;
    vpUpdateMxcsr(kFtz, kFtz);
    // Flush-to-zero takes effect only while the underflow exception is masked, so that mask is
    // forced on; the other masks keep their values.
    vpUpdateMxcsr(masks | kUnderflowMask, kExceptionMasks);
    // Zero records that underflow was unmasked before; 0x800 records that it was masked already.
    if (saved != nullptr) *saved = static_cast<int32_t>(masks & kUnderflowMask);
  } else {
    vpUpdateMxcsr(0, kFtz);
    // Unmasks underflow again only if the saved value says it was unmasked. With a null pointer
    // the mask stays on.
    if (saved != nullptr && *saved == 0)
      vpUpdateMxcsr(vpGetMxcsr() & 0x1780, kExceptionMasks);
  }
  return vp::status::kOk;
}

VectorStatus vpSetDenormalsAreZero(int32_t enable) {
  // Setting this bit on a processor without it raises a fault, hence the check before the write.
  if (!vpHasSse() || !vpDazSupported()) return vp::status::kNoFloatMode;
  vpUpdateMxcsr(enable != 0 ? kDaz : 0, kDaz);
  return vp::status::kOk;
}

uint32_t vpGetMxcsr() { return _mm_getcsr(); }

uint32_t vpUpdateMxcsr(uint64_t value, uint64_t mask) {
  const uint32_t old = _mm_getcsr();
  _mm_setcsr(static_cast<uint32_t>((value & mask) | (old & ~mask)));
  return old;
}

void vpSetMxcsr(uint32_t value) { _mm_setcsr(value); }

uint32_t vpResetMxcsr() {
  const uint32_t old = _mm_getcsr();
  _mm_setcsr(kExceptionMasks);
  return old;
}

// The rounding value must already sit within 0x6000, as bits outside would be merged into MXCSR.
// The register is written only when the mode changes.
uint32_t vpSetSseRounding(uint32_t rounding) {
  const uint32_t old = _mm_getcsr();
  if ((old & kRounding) != rounding) _mm_setcsr((old & ~kRounding) | rounding);
  return old;
}

int32_t vpDazSupported() {
  // FXSAVE needs a 512-byte area aligned to 16 bytes and faults on a misaligned one.
  alignas(16) unsigned char area[512];
  std::memset(area, 0, sizeof area);
  __asm__ volatile("fxsave %0" : "=m"(area));
  uint32_t mxcsrMask;
  std::memcpy(&mxcsrMask, area + 28, 4);
  // Bytes 28 to 31 hold the mask of writable MXCSR bits. Older processors leave it zero, which
  // implies a default mask without the denormals bit.
  if (mxcsrMask == 0) return 0;
  return (mxcsrMask >> 6) & 1u;
}

uint32_t vpGetX87ControlWord() { return readControlWord(); }

uint32_t vpSetX87ControlWord(uint64_t value, uint64_t mask) {
  const uint32_t old = readControlWord();
  writeControlWord(static_cast<uint16_t>((value & mask) | (old & ~mask)));
  return old;
}

uint32_t vpUpdateX87ControlWord(uint32_t value, uint32_t mask) {
  const uint32_t old = readControlWord();
  // The value must lie inside the mask; stray bits would defeat the comparison and be written too.
  if ((old & mask) != value) writeControlWord(static_cast<uint16_t>((old & ~mask) | value));
  return old;
}

void vpLoadX87ControlWord(uint32_t value) { writeControlWord(static_cast<uint16_t>(value)); }

uint32_t vpGetX87StatusWord() { return readStatusWord(); }

uint32_t vpClearX87Status() {
  const uint32_t sw = readStatusWord();
  clearX87Exceptions();
  return sw;
}

// Merges in the portable layout, then converts back. It returns the new setting, unlike the other
// control-word updates here, which return the old word.
uint32_t vpControlX87(uint32_t value, uint32_t mask) {
  const uint32_t oldCw = readControlWord();
  const uint32_t next = (value & mask) | (controlToPortable(oldCw) & ~mask);
  writeControlWord(static_cast<uint16_t>(portableToControl(next, oldCw)));
  return next;
}

uint32_t vpStatusX87() { return exceptionsToPortable(readStatusWord() & 0x3f); }

uint32_t vpClearStatusX87() {
  // Read first, because clearing wipes the flags being returned.
  const uint32_t s = vpStatusX87();
  clearX87Exceptions();
  return s;
}

int32_t vpIsNan(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  // An all-ones exponent with a zero fraction is infinity, so the fraction must be nonzero too.
  return ((b >> 52) & 0x7ff) == 0x7ff && (b & 0xfffffffffffffull) != 0;
}

int32_t vpIsFinite(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  return ((b >> 52) & 0x7ff) != 0x7ff;
}
