// Processor queries: cache size, cycle counter, core count, probes.
#include <x86intrin.h>

#include "vector/frame/cpu.h"
#include "vector/frame/internal.h"
#include "vector/frame/vp.h"

namespace vp {
namespace {

// Cache state shared by vpGetCacheSize and vpGetCacheLineSize. Size and line
// size are stored before the status, which readers load first.
constexpr int32_t kNotComputed = 1;
// Before the first query, and after forgetCacheState, size and line size are -1; a finished
// computation never leaves the line size at -1, only at 0 or a real value.
std::atomic<int32_t> gCacheSize{-1};
std::atomic<int32_t> gCacheStatus{kNotComputed};
std::atomic<int32_t> gCacheLineSize{-1};

struct Descriptor {
  uint8_t code;
  int32_t bytes;
};

// Largest size first, so the first match is the largest cache named.
constexpr Descriptor kCacheDescriptors[] = {
    {0xec, 25165824}, {0xeb, 18874368}, {0x4d, 16777216}, {0xea, 12582912}, {0x4c, 12582912},
    {0xe4, 8388608},  {0xde, 8388608},  {0x4b, 8388608},  {0x47, 8388608},  {0x4e, 6291456},
    {0x4a, 6291456},  {0xe3, 4194304},  {0xdd, 4194304},  {0xd8, 4194304},  {0x49, 4194304},
    {0x29, 4194304},  {0x46, 4194304},  {0x48, 3145728},  {0xe2, 2097152},  {0xdc, 2097152},
    {0xd7, 2097152},  {0xd2, 2097152},  {0x25, 2097152},  {0x7d, 2097152},  {0x85, 2097152},
    {0x45, 2097152},  {0xd6, 1048576},  {0xd1, 1048576},  {0x23, 1048576},  {0x87, 1048576},
    {0x7c, 1048576},  {0x78, 1048576},  {0x84, 1048576},  {0x44, 1048576},  {0xd0, 524288},
    {0x22, 524288},   {0x7b, 524288},   {0x80, 524288},   {0x86, 524288},   {0x3e, 524288},
    {0x7f, 524288},   {0x83, 524288},   {0x43, 524288},   {0x3d, 393216},   {0x21, 262144},
    {0x7a, 262144},   {0x82, 262144},   {0x3c, 262144},   {0x3f, 262144},   {0x42, 262144},
    {0x3a, 196608},   {0x79, 131072},   {0x39, 131072},   {0x3b, 131072},   {0x41, 131072},
};

// The kernels' own table: {descriptor, size code}, a code k meaning
// (k >> 4) << (18 + (k & 15)) bytes.
constexpr uint8_t kKernelCacheDescriptors[][2] = {
    {0xEC, 0xC3}, {0xEB, 0x93}, {0x4D, 0x16}, {0xEA, 0x34}, {0x4C, 0x34}, {0xE4, 0x15},
    {0xDE, 0x15}, {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33}, {0xE3, 0x14},
    {0xDD, 0x14}, {0xD8, 0x14}, {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32},
    {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13}, {0xD2, 0x13}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0xD6, 0x12}, {0xD1, 0x12}, {0x23, 0x12}, {0x87, 0x12},
    {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0xD0, 0x11}, {0x22, 0x11},
    {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11},
    {0x43, 0x11}, {0, 0},
};

// Descriptor bytes of leaf 2, or false when the leaf needs more than one call.
struct Leaf2Bytes {
  // Four registers of four bytes, less the low byte of EAX, give at most 15 descriptors.
  uint8_t bytes[15];
  int count = 0;
  bool has(uint8_t code) const {
    for (int i = 0; i < count; ++i)
      if (bytes[i] == code) return true;
    return false;
  }
};

// Appends to out, which must come in empty. Zero bytes are kept like any other, so has(0) can be
// true and a lookup must not use 0 as a real code.
bool leaf2Descriptors(const CpuProvider& p, Leaf2Bytes& out) {
  const CpuIdRegs r = p.cpuid(2, 0);
  if ((r.eax & 0xff) != 1) return false;
  const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
  for (int i = 0; i < 4; ++i) {
    // A set top bit marks a register that holds no descriptors; all four of its bytes are skipped.
    if (regs[i] & 0x80000000u) continue;
    // In EAX the low byte is the call count tested above, so its descriptors start at byte 1.
    for (int b = (i == 0 ? 1 : 0); b < 4; ++b) out.bytes[out.count++] = (regs[i] >> (8 * b)) & 0xff;
  }
  return true;
}

// The table's order decides, not the registers': with 0x43 and 0x4a both present, 0x4a comes first
// in the table and 6291456 is returned.
int32_t cacheSizeFromDescriptors(const CpuProvider& p) {
  Leaf2Bytes d;
  if (!leaf2Descriptors(p, d)) return -1;
  for (const Descriptor& e : kCacheDescriptors)
    if (d.has(e.code)) return e.bytes;
  return -1;
}

// Threads that make the first query together may each run this; there is no lock, and with the
// same processor answers they store the same values.
void computeCacheState() {
  const CpuProvider& p = cpu();
  const uint32_t maxLeaf = p.cpuid(0, 0).eax;
  int32_t size = -1, line = 0, st;
  if (maxLeaf < 2 || !vendorIsIntel(p)) {
    st = status::kCpuUnsupported;
  } else {
    int32_t best = 0;
    if (maxLeaf >= 4) {
      // The list normally ends at a sub-leaf of type 0; the bound of 32 ends the loop even if none
      // is reported.
      for (uint32_t sub = 0; sub < 32; ++sub) {
        const CpuIdRegs r = p.cpuid(4, sub);
        const uint32_t type = r.eax & 0x1f;
        if (type == 0) break;
        // Type 2 is an instruction cache, which says nothing about room for data.
        if (type == 2) continue;
        const uint32_t lineSize = (r.ebx & 0xfff) + 1;
        // Ways, partitions, line size and sets are each reported less one. 16 ways, 1 partition,
        // 64-byte lines and 8192 sets give 16 * 1 * 64 * 8192 = 8388608 bytes.
        const uint32_t bytes = ((r.ebx >> 22) + 1) * (((r.ebx >> 12) & 0x3ff) + 1) * lineSize *
                               (r.ecx + 1);
        if (static_cast<int32_t>(bytes) > best) {
          best = static_cast<int32_t>(bytes);
          line = static_cast<int32_t>(lineSize);
        }
      }
    } else {
      // Descriptors yield only a size, so the line size stays 0 even though the status is then
      // kOk. A result of -1 falls into the unknown case below.
      best = cacheSizeFromDescriptors(p);
      line = 0;
    }
    if (best > 0) {
      size = best;
      st = status::kOk;
    } else {
      size = 0;
      line = 0;
      st = status::kCacheUnknown;
    }
  }
  gCacheLineSize.store(line, std::memory_order_relaxed);
  gCacheSize.store(size, std::memory_order_relaxed);
  gCacheStatus.store(st, std::memory_order_release);
}

int32_t cacheStatus() {
  int32_t st = gCacheStatus.load(std::memory_order_acquire);
  if (st == kNotComputed) {
    computeCacheState();
    st = gCacheStatus.load(std::memory_order_acquire);
  }
  return st;
}

bool leaf1Ecx(int bit) { return (cpuid(1).ecx >> bit) & 1u; }
bool leaf1Edx(int bit) { return (cpuid(1).edx >> bit) & 1u; }

// CPUID is used for its ordering effect: earlier instructions complete before later ones start.
// Both results are discarded.
uint64_t serialise() {
  cpuid(0);
  return 0;
}

}  // namespace

// The status goes last, so a reader that sees kNotComputed runs the computation again instead of
// using the reset values.
void forgetCacheState() {
  gCacheSize.store(-1, std::memory_order_relaxed);
  gCacheLineSize.store(-1, std::memory_order_relaxed);
  gCacheStatus.store(kNotComputed, std::memory_order_release);
}

}  // namespace vp

using namespace vp;

// The size is written on failure too: -1 with kCpuUnsupported, 0 with kCacheUnknown.
VectorStatus vpGetCacheSize(int32_t* bytes) {
  if (bytes == nullptr) return status::kNullPointer;
  const int32_t st = cacheStatus();
  *bytes = gCacheSize.load(std::memory_order_relaxed);
  return st;
}

// No status is returned and the pointer is not tested, so it must be valid. A 0 means the line
// size is not known.
void vpGetCacheLineSize(int32_t* bytes) {
  cacheStatus();
  *bytes = gCacheLineSize.load(std::memory_order_relaxed);
}

// Works from leaf 2 alone and stores nothing, so it can differ from vpGetCacheSize. Its table
// stops at 512 KiB: descriptor 0x3d, 393216 bytes in the other table, gives -1 here.
int32_t vpKernelCacheSize() {
  const CpuProvider& p = cpu();
  if (!vendorIsIntel(p)) return -1;
  Leaf2Bytes d;
  if (!leaf2Descriptors(p, d) || d.count == 0) return -1;
  for (const auto& e : kKernelCacheDescriptors) {
    // The end mark must be caught before the lookup, because a zero descriptor byte would match
    // it.
    if (e[0] == 0) break;
    // For 0xC3 this is 12 << 21 = 25165824, the size the first table gives for 0xec.
    if (d.has(e[0])) return (e[1] >> 4) << (18 + (e[1] & 15));
  }
  return -1;
}

uint64_t vpReadCycleCounter() { return __rdtsc(); }

// Work before the call has finished when the counter is read, so it is not counted in an interval
// that starts here.
uint64_t vpReadCycleCounterSerialAfter() {
  serialise();
  return __rdtsc();
}

// Later work cannot start before the read, but earlier work may still be running when it happens.
uint64_t vpReadCycleCounterSerialBefore() {
  const uint64_t t = __rdtsc();
  serialise();
  return t;
}

uint64_t vpReadCycleCounterPAfter() {
  serialise();
  unsigned aux;
  return __rdtscp(&aux);
}

// RDTSCP waits for earlier instructions to execute and CPUID holds back later ones, so the read is
// fenced on both sides. The processor id in aux is not used.
uint64_t vpReadCycleCounterPBefore() {
  unsigned aux;
  const uint64_t t = __rdtscp(&aux);
  serialise();
  return t;
}

int32_t vpGetCoreCount() {
  const CpuIdRegs l0 = cpuid(0);
  if (vendorIsIntel(cpu())) {
    if (l0.eax < 4) return 1;
    if (l0.eax >= 11) {
      const CpuIdRegs smt = cpuid(0xb, 0);
      // A zero here means the topology leaf gives nothing, and the count falls back to leaf 4.
      if (smt.ebx != 0) {
        int32_t n = static_cast<int32_t>(cpuid(0xb, 1).ebx & 0xffff);
        // Sub-leaf 1 counts logical processors; with two threads per core, 16 of them are 8 cores.
        if (smt.ebx & 2) n /= 2;
        return n;
      }
    }
    return static_cast<int32_t>(cpuid(4, 0).eax >> 26) + 1;
  }
  if (l0.ecx == 0x444d4163) {
    // The highest extended leaf is checked before the one with the count is read; its low byte is
    // the count less one, so 7 means 8.
    if (cpuid(0x80000000u).eax >= 0x80000008u)
      return static_cast<int32_t>(cpuid(0x80000008u).ecx & 0xff) + 1;
    return 1;
  }
  return 1;
}

int32_t vpCoresPerPackage() {
  if (cpuid(0).eax < 4) return 1;
  return static_cast<int32_t>(cpuid(4, 0).eax >> 26) + 1;
}

// Family and model are stored as raw fields, not combined with their extensions: a leaf 1 EAX of
// 0x906EA gives family 6, model 14, extended model 9 and stepping 10. The caller's pointer must be
// valid.
void vpGetProcessorInfo(ProcessorInfo* r) {
  const CpuIdRegs l1 = cpuid(1);
  const CpuIdRegs l2 = cpuid(2);
  auto bit = [](uint32_t reg, int b) { return static_cast<int32_t>((reg >> b) & 1u); };
  r->family = static_cast<int32_t>((l1.eax >> 8) & 0xf);
  r->stepping = static_cast<int32_t>(l1.eax & 0xf);
  r->model = static_cast<int32_t>((l1.eax >> 4) & 0xf);
  r->processorType = static_cast<int32_t>((l1.eax >> 12) & 0x3);
  r->featureFlags = static_cast<int32_t>(l1.edx);
  r->leaf2Eax = static_cast<int32_t>(l2.eax);
  r->leaf2Edx = static_cast<int32_t>(l2.edx);
  r->mmx = bit(l1.edx, 23);
  r->sse = bit(l1.edx, 25);
  r->sse2 = bit(l1.edx, 26);
  r->hyperThreading = vpHasHyperThreading();
  r->sse3 = bit(l1.ecx, 0);
  r->mode64 = vpHas64Bit();
  r->ssse3 = bit(l1.ecx, 9);
  r->coresPerPackage = vpCoresPerPackage();
  r->sse41 = bit(l1.ecx, 19);
  r->sse42 = bit(l1.ecx, 20);
  r->extendedFamily = static_cast<int32_t>((l1.eax >> 20) & 0xff);
  r->extendedModel = static_cast<int32_t>((l1.eax >> 16) & 0xf);
  r->movbe = bit(l1.ecx, 22);
  // The processor's own bit only; whether the system saves the wide registers is answered by
  // vpAvxEnabledByOs.
  r->avx = bit(l1.ecx, 28);
  r->osxsave = bit(l1.ecx, 27);
}

int32_t vpHasTsc() { return leaf1Edx(4); }
int32_t vpHasMmx() { return leaf1Edx(23); }
int32_t vpHasSse() { return leaf1Edx(25); }
int32_t vpHasSse2() { return leaf1Edx(26); }
int32_t vpHasHyperThreading() {
  const CpuIdRegs l1 = cpuid(1);
  // The feature bit alone is not enough: the logical processor count in EBX must also exceed one.
  return ((l1.edx >> 28) & 1u) && ((l1.ebx >> 16) & 0xff) > 1;
}
int32_t vpHasSse3() { return leaf1Ecx(0); }
int32_t vpHas64Bit() {
  if (cpuid(0x80000000u).eax < 0x80000001u) return 0;
  return (cpuid(0x80000001u).edx >> 29) & 1u;
}
int32_t vpHasSsse3() { return leaf1Ecx(9); }
int32_t vpHasSse41() { return leaf1Ecx(19); }
int32_t vpHasSse42() { return leaf1Ecx(20); }
int32_t vpHasMovbe() { return leaf1Ecx(22); }
int32_t vpAvxEnabledByOs() {
  // Bit 27 must be tested before xcr0(), as reading that register without it faults.
  if (!leaf1Ecx(27) || !leaf1Ecx(28)) return 0;
  // Bits 1 and 2 are the SSE and AVX register state; both must be on, so a value of 0x3 gives 0.
  return (cpu().xcr0() & 0x6) == 0x6;
}
// Looks only at the three AVX-512 state bits, 5 to 7: 0xe7 gives 1 and 0x7 gives 0. Processor
// support for the instructions is a separate question.
int32_t vpAvx512EnabledByOs() {
  if (!leaf1Ecx(27)) return 0;
  return (cpu().xcr0() & 0xe0) == 0xe0;
}
