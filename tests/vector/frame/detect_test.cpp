/*
 * Feeds invented CPUID and XCR0 values to the detection code and checks the feature mask, the
 * dispatch level from 0 to 4 and the status that come out. The usual path is to fill a FakeCpu,
 * call forget() so that the new registers are read, then call an entry such as vpInit or
 * vpSetCpuFeatures and look at vp::gProcessorLevel and the enabled mask. Both outlive a single
 * call, so the order of calls inside a test matters. The last two tests turn to the real
 * processor.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vector/frame/cpu.h"
#include "vector/frame/vp.h"
#include "vector/kit/fake_cpu.h"
#include "vector/kit/kit.h"

namespace {

using namespace vp::feature;

// Identification bits used to build processors.
constexpr uint32_t kEdxBase = (1u << 23) | (1u << 25) | (1u << 26);  // MMX SSE SSE2
constexpr uint32_t kEcxSse42 = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20);
constexpr uint32_t kEcxAvx = kEcxSse42 | (1u << 27) | (1u << 28);  // + OSXSAVE, AVX
constexpr uint32_t kEcxFma = 1u << 12;
constexpr uint32_t kEbxAvx2 = (1u << 3) | (1u << 5) | (1u << 8);  // BMI1 AVX2 BMI2
constexpr uint32_t kEbxAvx512 = (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);
// XCR0 bits 0 to 2 cover x87, SSE and AVX state; 0xe7 adds bits 5 to 7, the AVX-512 state. An
// instruction set whose state is not enabled there cannot be used, whatever CPUID reports.
constexpr uint64_t kXcrAvx = 0x7, kXcrAvx512 = 0xe7;

// The fields up to xcr0 are what the fake processor reports; level and status are what vpInit must
// make of them.
struct Processor {
  const char* name;
  const char* vendor;
  uint32_t maxLeaf, ecx, edx, ebx7;
  uint64_t xcr0;
  int32_t level;
  VectorStatus status;
};

void present(vpkit::FakeCpu& cpu, const Processor& p) {
  cpu.setVendor(p.vendor);
  cpu.leaf(0).eax = p.maxLeaf;
  cpu.leaf(1).ecx = p.ecx;
  cpu.leaf(1).edx = p.edx;
  cpu.leaf(7).ebx = p.ebx7;
  cpu.setXcr0(p.xcr0);
  // Comes last: an earlier detection result would otherwise hide the registers just set.
  cpu.forget();
}

TEST(Detect, LevelAndStatusOfPresentedProcessors) {
  const Processor cases[] = {
      {"avx2", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2, kXcrAvx, 3, 0},
      {"avx512", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2 | kEbxAvx512, kXcrAvx512, 4, 0},
      {"avx512 without OS state", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase,
       kEbxAvx2 | kEbxAvx512, kXcrAvx, 3, 49},
      {"avx512 without OS state or BMI2", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase,
       (kEbxAvx2 & ~(1u << 8)) | kEbxAvx512, kXcrAvx, 2, 49},
      {"avx without OS state", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2, 0x1, 1, 49},
      {"fma and avx2 without bmi2", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase,
       kEbxAvx2 & ~(1u << 8), kXcrAvx, 2, 0},
      {"other vendor", "AuthenticAMD", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2, kXcrAvx, 3, 20},
      {"leaf 7 not offered", "GenuineIntel", 6, kEcxAvx | kEcxFma, kEdxBase,
       kEbxAvx2 | kEbxAvx512, kXcrAvx512, 2, 0},
      {"sse only", "GenuineIntel", 7, 0, (1u << 23) | (1u << 25), 0, 0, 0, 36},
      {"nothing", "GenuineIntel", 7, 0, 0, 0, 0, 0, 36},
      {"ssse3", "GenuineIntel", 7, (1u << 0) | (1u << 9), kEdxBase, 0, 0, 0, 0},
  };
  // A new FakeCpu for each case keeps the leaves of one processor out of the next. Missing OS
  // state lowers the level and gives 49, while a missing BMI2 alone lowers 3 to 2 with status 0.
  for (const Processor& p : cases) {
    SCOPED_TRACE(p.name);
    vpkit::FakeCpu cpu;
    present(cpu, p);
    EXPECT_EQ(vpInit(), p.status);
    EXPECT_EQ(vp::gProcessorLevel.load(), p.level);
  }
}

TEST(Detect, EnabledMaskAndFeatureBits) {
  vpkit::FakeCpu cpu;
  present(cpu, {"avx2", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2, kXcrAvx, 3, 0});
  uint64_t detected = 0;
  EXPECT_EQ(vpDetectCpuFeatures(&detected), 1);
  EXPECT_EQ(detected, 0x81dfu | kAvxOs);
  EXPECT_EQ(vpInit(), 0);
  EXPECT_EQ(vpGetEnabledFeatures(), detected);
  EXPECT_EQ(vpFeaturesEnabled(kAvx2Group | kSse42), 1);
  EXPECT_EQ(vpFeaturesEnabled(kAvx512F), 0);

  // Family 0xB model 1 and the extended-leaf PREFETCHW bit.
  cpu.leaf(1).eax = 0xb10;
  cpu.leaf(0x80000001u).ecx = 1u << 8;
  cpu.forget();
  vpDetectCpuFeatures(&detected);
  EXPECT_EQ(detected & (kFamilyB | kPrefetchw), kFamilyB | kPrefetchw);
}

TEST(Detect, RequestsThroughSetCpuFeatures) {
  vpkit::FakeCpu cpu;
  present(cpu, {"avx512", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2 | kEbxAvx512,
                kXcrAvx512, 4, 0});
  uint64_t detected;
  vpDetectCpuFeatures(&detected);

  // An unknown bit is also unavailable: 49 wins, the level follows the
  // other bits and the bit stays enabled.
  EXPECT_EQ(vpSetCpuFeatures(detected | (1ull << 40)), 49);
  EXPECT_EQ(vp::gProcessorLevel.load(), 4);
  EXPECT_NE(vpGetEnabledFeatures() & (1ull << 40), 0u);

  // A plain request below the processor.
  EXPECT_EQ(vpSetCpuFeatures(kMmx | kSse | kSse2), 0);
  EXPECT_EQ(vp::gProcessorLevel.load(), 0);
  EXPECT_EQ(vpGetEnabledFeatures(), 0x7u);

  // Taken as it stands: unchecked, and the detection cache adopts the mask
  // in force before the call.
  EXPECT_EQ(vpSetCpuFeatures(kAsItStands | kAvx | 0xdf), 0);
  EXPECT_EQ(vp::gProcessorLevel.load(), 2);
  vpDetectCpuFeatures(&detected);
  // The 0x7 comes from the plain request above, which was in force when the unchecked one arrived;
  // the fake leaves still describe an AVX-512 processor.
  EXPECT_EQ(detected, 0x7u);
}

TEST(Detect, RequestForFeaturesTheProcessorLacksNeverPicksTheirLevel) {
  // The operating system enables the AVX-512 state, but the processor has
  // only the AVX2 group: asking for AVX-512 must not choose level 4.
  vpkit::FakeCpu cpu;
  present(cpu, {"avx2, os avx512", "GenuineIntel", 7, kEcxAvx | kEcxFma, kEdxBase, kEbxAvx2,
                kXcrAvx512, 3, 0});
  uint64_t detected;
  vpDetectCpuFeatures(&detected);
  // 0x73081df is the mask that the rules alone turn into level 4. Here the bits the processor
  // lacks are dropped, so level 3 remains, with 49 for the refused part.
  EXPECT_EQ(vpSetCpuFeatures(detected | 0x73081df), 49);
  EXPECT_EQ(vp::gProcessorLevel.load(), 3);
  EXPECT_EQ(vpGetEnabledFeatures() & kAvx512F, 0u);
}

TEST(Detect, LevelRulesAlone) {
  struct Case {
    uint64_t mask;
    int32_t level;
    uint64_t out;
    VectorStatus status;
  } cases[] = {
      {kAvx | 0x7, 2, 0x1df, 51},  // AVX without SSE4.2 and the rest
      {0x73081df, 4, 0x73081df, 0},
      {0xf081df, 3, 0xf081df, 0},
      {kSse41 | 0x7, 0, 0x5f, 51},
      {kSse, 0, 0x3, 36},
      {0, 0, 0x1, 36},
  };
  for (const Case& c : cases) {
    uint64_t mask = c.mask;
    // Starts outside 0 to 4, so a function that leaves it unwritten fails the test.
    int32_t level = -1;
    EXPECT_EQ(vpLevelForFeatures(&mask, &level), c.status) << std::hex << c.mask;
    EXPECT_EQ(level, c.level) << std::hex << c.mask;
    // Requested bits must survive, and the function adds lower ones: AVX with 0x7 comes back as
    // 0x1df with status 51, an empty mask as 0x1 with 36.
    EXPECT_EQ(mask, c.out | c.mask) << std::hex << c.mask;
  }
}

TEST(Detect, GetCpuFeaturesRecordAndRegisters) {
  vpkit::FakeCpu cpu;
  cpu.leaf(1) = {0x11, 0x22, 0, kEdxBase};
  cpu.leaf(7) = {0x71, 0x1, 0, 0};  // no bit the mask reads
  EXPECT_EQ(vpGetCpuFeatures(nullptr, nullptr), -8);

  uint64_t record = 0;
  uint32_t regs[4] = {7, 0, 0, 0};
  EXPECT_EQ(vpGetCpuFeatures(&record, regs), 0);
  EXPECT_EQ(record, 0x7u);
  EXPECT_EQ(regs[0], 0x11u);  // leaf 1 without the magic

  // The record is input as well as output: these eight bytes let regs[0] pick the leaf, here 7,
  // and the call then overwrites them with the mask. Without them the 7 above was ignored and leaf
  // 1 came back.
  std::memcpy(&record, "getinfoa", 8);
  regs[0] = 7;
  regs[2] = 0;
  EXPECT_EQ(vpGetCpuFeatures(&record, regs), 0);
  EXPECT_EQ(regs[1], 0x1u);
  EXPECT_EQ(record, 0x7u);
}

TEST(Detect, FirstEntryCallInitialises) {
  vpkit::FakeCpu keepsLevel;  // restores the level afterwards
  vp::setCpuProvider(nullptr);
  // A level of -1 means not yet chosen, so the fill below has to initialise before it can
  // dispatch.
  vp::gProcessorLevel.store(-1);
  std::vector<double> v(32, 0.0);
  EXPECT_EQ(vpFillF64(v.data(), 32, 0.5), 0);
  EXPECT_EQ(vp::gProcessorLevel.load(), vp::machineLevel());
  for (double x : v) EXPECT_EQ(x, 0.5);
}

TEST(Detect, ThisMachine) {
  const VectorStatus s = vpInit();
  EXPECT_EQ(s, vpCpuVendorIsIntel() ? 0 : 20);
  EXPECT_EQ(vp::gProcessorLevel.load(), vp::machineLevel());
  RecordProperty("chosen_level", vp::gProcessorLevel.load());
  RecordProperty("init_status", s);
}

}  // namespace
