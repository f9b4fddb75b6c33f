// Processor detection and the choice of the process-wide ProcessorLevel.
#include <cstring>

#include "vector/frame/cpu.h"
#include "vector/frame/dispatch.h"
#include "vector/frame/internal.h"
#include "vector/frame/vp.h"

namespace vp {

// Minus one means no level is chosen yet. VP_CALL adds one to this value to index its table, so a
// call made in that state lands in slot 0, which runs the initialisation.
std::atomic<int32_t> gProcessorLevel{-1};
std::atomic<uint64_t> gEnabledFeatureMask{feature::kMmx | feature::kSse | feature::kSse2};

namespace {

// Detection cache; the mask is stored before the flag is raised.
std::atomic<uint64_t> gFeatureCache{0};
// Raised with release and read with acquire, so a thread that sees 1 also sees the stored mask.
// Threads that race on the first call may each run detection, and no lock is taken.
std::atomic<uint32_t> gFeaturesComputed{0};

constexpr uint64_t bitIf(uint32_t reg, int bit, uint64_t feature) {
  return (reg >> bit) & 1u ? feature : 0;
}

constexpr uint64_t kAvx512Bits = 0x6ff00000;  // F, CD, ER, PF, BW, DQ, VL, VBMI, 4FMAPS, 4VNNIW
// Every bit detection can set; a request for one of these the processor
// lacks is dropped, so no level runs instructions the processor does not have.
constexpr uint64_t kKnownBits = 0x3ffffffff;

}  // namespace

// Builds the mask from the given provider alone and touches no shared state, so machineLevel can
// query the hardware while another provider is installed.
uint64_t readFeatureMask(const CpuProvider& p) {
  using namespace feature;
  const uint32_t maxLeaf = p.cpuid(0, 0).eax;
  const uint32_t maxExt = p.cpuid(0x80000000u, 0).eax;
  const CpuIdRegs l1 = p.cpuid(1, 0);
  // Without OSXSAVE the XGETBV instruction faults, so XCR0 counts as 0 and both operating-system
  // bits stay clear.
  const bool osxsave = (l1.ecx >> 27) & 1u;
  const uint64_t xcr0 = osxsave ? p.xcr0() : 0;

  uint64_t m = bitIf(l1.edx, 23, kMmx) | bitIf(l1.edx, 25, kSse) | bitIf(l1.edx, 26, kSse2) |
               bitIf(l1.ecx, 0, kSse3) | bitIf(l1.ecx, 9, kSsse3) | bitIf(l1.ecx, 22, kMovbe) |
               bitIf(l1.ecx, 19, kSse41) | bitIf(l1.ecx, 20, kSse42) | bitIf(l1.ecx, 28, kAvx) |
               bitIf(l1.ecx, 25, kAes) | bitIf(l1.ecx, 1, kPclmulqdq) |
               bitIf(l1.ecx, 30, kRdrand) | bitIf(l1.ecx, 29, kF16c);
  // XCR0 bits 1 and 2 mean the system saves the XMM and YMM registers; the processor's AVX bit
  // alone does not promise that.
  if (osxsave && ((l1.ecx >> 28) & 1u) && (xcr0 & 0x6) == 0x6) m |= kAvxOs;

  // Leaves above the reported maximum can return unrelated data, so leaf 7 is read only when it
  // exists.
  if (maxLeaf >= 7) {
    const CpuIdRegs l7 = p.cpuid(7, 0);
    const bool fma = (l1.ecx >> 12) & 1u;
    const bool avx2 = (l7.ebx >> 5) & 1u, bmi1 = (l7.ebx >> 3) & 1u, bmi2 = (l7.ebx >> 8) & 1u;
    // One mask bit stands for four features, so a processor missing any one of them reports none
    // of the group.
    if (fma && avx2 && bmi1 && bmi2) m |= kAvx2Group;
    m |= bitIf(l7.ebx, 19, kAdx) | bitIf(l7.ebx, 18, kRdseed) | bitIf(l7.ebx, 29, kSha) |
         bitIf(l7.ebx, 16, kAvx512F) | bitIf(l7.ebx, 28, kAvx512Cd) |
         bitIf(l7.ebx, 27, kAvx512Er) | bitIf(l7.ebx, 26, kAvx512Pf) |
         bitIf(l7.ebx, 30, kAvx512Bw) | bitIf(l7.ebx, 17, kAvx512Dq) |
         bitIf(l7.ebx, 31, kAvx512Vl) | bitIf(l7.ecx, 1, kAvx512Vbmi) |
         bitIf(l7.ebx, 14, kMpx) | bitIf(l7.edx, 3, kAvx5124Fmaps) |
         bitIf(l7.edx, 2, kAvx5124Vnniw) | bitIf(l7.ebx, 21, kAvx512Ifma);
    // XCR0 bits 5 to 7 cover the mask registers and the two parts of the ZMM state; all three must
    // be enabled.
    if (osxsave && (xcr0 & 0xe0) == 0xe0) m |= kAvx512Os;
  }
  if (maxExt >= 0x80000001u) m |= bitIf(p.cpuid(0x80000001u, 0).ecx, 8, kPrefetchw);
  // Bits 4 to 11 of the signature hold model and family, so this matches family 11, model 1, at
  // any stepping.
  if ((l1.eax & 0xff0) == 0xb10) m |= kFamilyB;
  return m;
}

// Takes the first row whose test bits are all present and adds that row's implied bits. A mask of
// only 0x100 yields level 2 and 0x1df, with kFeatureInconsistent because the implied bits were not
// all given.
LevelChoice levelRules(uint64_t m) {
  struct Rule {
    uint64_t test;
    int32_t level;
    uint64_t implied;
  };
  // Rows run from the highest level down. A mask that meets a high row often meets lower ones too,
  // so reordering them would pick too low a level.
  static constexpr Rule kRules[] = {
      {0x7300000, 4, 0x73081df}, {0xf00000, 3, 0xf081df}, {0x8000, 3, 0x81df},
      {0x100, 2, 0x1df},         {0x80, 1, 0xdf},         {0x40, 0, 0x5f},
      {0x20, 0, 0x3f},           {0x10, 0, 0x1f},         {0x8, 0, 0xf},
      {0x4, 0, 0x7},
  };
  for (const Rule& r : kRules) {
    if ((m & r.test) == r.test) {
      const VectorStatus s =
          (m & r.implied) == r.implied ? status::kOk : status::kFeatureInconsistent;
      return {r.level, m | r.implied, s};
    }
  }
  if (m & feature::kSse) return {0, m | 0x3, status::kCpuUnsupported};
  return {0, m | 0x1, status::kCpuUnsupported};
}

LevelChoice chooseLevel(uint64_t m, uint64_t d) {
  VectorStatus warning = status::kOk;
  if (m & feature::kUnknownBits) warning = status::kFeatureUnknown;
  // Without system support for the wide registers these bits go, and the rules settle on a lower
  // level from what remains.
  if ((m & (feature::kAvx | feature::kAvx2Group)) && !(d & feature::kAvxOs)) {
    m &= ~(feature::kAvx | feature::kAvx2Group);
    warning = status::kFeatureUnavailable;
  }
  if ((m & kAvx512Bits) && !(d & feature::kAvx512Os)) {
    m &= ~kAvx512Bits;
    warning = status::kFeatureUnavailable;
  }
  if (m & ~d) {
    warning = status::kFeatureUnavailable;
    // Clears only known bits that detection did not find: 0x180 against a detected 0x80 leaves
    // 0x80.
    m &= ~(~d & kKnownBits);
  }
  LevelChoice c = levelRules(m);
  // A warning replaces the rules' own status, while level and mask still come from the rules.
  if (warning != status::kOk) c.status = warning;
  return c;
}

bool vendorIsIntel(const CpuProvider& p) {
  const CpuIdRegs r = p.cpuid(0, 0);
  return r.ebx == 0x756e6547 && r.edx == 0x49656e69 && r.ecx == 0x6c65746e;
}

void forgetFeatureCache() {
  gFeaturesComputed.store(0, std::memory_order_relaxed);
  gFeatureCache.store(0, std::memory_order_relaxed);
}

// With the detected mask as its own request, only the two operating-system checks can remove
// anything.
int32_t machineLevel() {
  const uint64_t d = readFeatureMask(hardwareCpu());
  return chooseLevel(d, d).level;
}

// Reads the stored level and ignores vpInit's status, which can be a warning although a level was
// chosen.
int32_t initFromEntry() noexcept {
  vpInit();
  return gProcessorLevel.load(std::memory_order_relaxed);
}

}  // namespace vp

using namespace vp;

int32_t vpDetectCpuFeatures(uint64_t* out) {
  if (gFeaturesComputed.load(std::memory_order_acquire) == 0) {
    gFeatureCache.store(readFeatureMask(cpu()), std::memory_order_relaxed);
    gFeaturesComputed.store(1, std::memory_order_release);
  }
  *out = gFeatureCache.load(std::memory_order_relaxed);
  return 1;
}

VectorStatus vpGetCpuFeatures(uint64_t* record, uint32_t* regs) {
  if (record == nullptr) return status::kNullPointer;
  if (regs != nullptr) {
    uint32_t leaf = 1, subleaf = 0;
    // The record is input before it is output: its eight bytes are compared here, then overwritten
    // with the mask. A caller that passes regs must therefore initialise it.
    if (std::memcmp(record, "getinfoa", 8) == 0) {
      leaf = regs[0];
      subleaf = regs[2];
    }
    const CpuIdRegs r = cpu().cpuid(leaf, subleaf);
    regs[0] = r.eax;
    regs[1] = r.ebx;
    regs[2] = r.ecx;
    regs[3] = r.edx;
  }
  vpDetectCpuFeatures(record);
  return status::kOk;
}

// Stores the enabled mask but only returns the level; vpSetCpuFeatures is what makes the level
// current.
VectorStatus vpSelectProcessorLevel(uint64_t requested, int32_t* level) {
  *level = 0;
  LevelChoice c;
  if (requested & feature::kAsItStands) {
    // Runs before the new mask is stored below, so the detection cache receives the previously
    // enabled mask.
    vpAdoptEnabledFeatures();
    // This path skips chooseLevel, so the caller must request only features the processor can run.
    c = levelRules(requested & ~feature::kAsItStands);
  } else {
    uint64_t detected;
    vpDetectCpuFeatures(&detected);
    c = chooseLevel(requested, detected);
  }
  *level = c.level;
  gEnabledFeatureMask.store(c.enabled, std::memory_order_relaxed);
  return c.status;
}

VectorStatus vpSetCpuFeatures(uint64_t requested) {
  int32_t level = 0;
  const VectorStatus s = vpSelectProcessorLevel(requested, &level);
  // Stored whatever the status, so a warning still leaves dispatch with a level.
  gProcessorLevel.store(level, std::memory_order_relaxed);
  return s;
}

int32_t vpProcessorLevel() { return vp::currentLevel(); }

VectorStatus vpLevelForFeatures(uint64_t* mask, int32_t* level) {
  const LevelChoice c = levelRules(*mask);
  *mask = c.enabled;
  *level = c.level;
  return c.status;
}

VectorStatus vpInit() {
  uint64_t mask = 0;
  vpGetCpuFeatures(&mask, nullptr);
  VectorStatus s = vpSetCpuFeatures(mask);
  // The vendor status replaces any earlier one, but the level is already in force by now.
  if (!vpCpuVendorIsIntel()) s = status::kOtherVendor;
  return s;
}

int32_t vpCpuVendorIsIntel() { return vendorIsIntel(cpu()) ? 1 : 0; }

void vpCpuId(uint32_t regs[4], int32_t leaf, int32_t subleaf) {
  const CpuIdRegs r = cpu().cpuid(static_cast<uint32_t>(leaf), static_cast<uint32_t>(subleaf));
  regs[0] = r.eax;
  regs[1] = r.ebx;
  regs[2] = r.ecx;
  regs[3] = r.edx;
}

int32_t vpCpuIdAvailable() { return 1; }
uint32_t vpCpuIdMaxLeaf() { return cpu().cpuid(0, 0).eax; }

// Changes only the reported mask; the level, and so the kernels that VP_CALL picks, stays as it
// was.
int32_t vpSetEnabledFeatures(uint64_t mask) {
  gEnabledFeatureMask.store(mask, std::memory_order_relaxed);
  return 1;
}

VectorStatus vpStoreEnabledFeatures(uint64_t mask) {
  gEnabledFeatureMask.store(mask, std::memory_order_relaxed);
  return status::kOk;
}

uint64_t vpGetEnabledFeatures() { return gEnabledFeatureMask.load(std::memory_order_relaxed); }

// Every requested bit must be enabled; an empty mask gives 1.
int32_t vpFeaturesEnabled(uint64_t mask) { return (vpGetEnabledFeatures() & mask) == mask ? 1 : 0; }

void vpAdoptEnabledFeatures() {
  gFeatureCache.store(gEnabledFeatureMask.load(std::memory_order_relaxed), std::memory_order_relaxed);
  gFeaturesComputed.store(1, std::memory_order_release);
}
