#pragma once
// Public interface of the vector-primitives frame: processor detection and
// level choice, floating-point modes, processor queries, aligned memory and
// the memory functions. Every memory function here is a dispatched entry;
// the first call of any entry before a level is chosen runs vpInit itself.
#include <cstdint>

#include "vector/frame/status.h"

enum class ProcessorLevel : int32_t { Baseline = 0, Sse42 = 1, Avx = 2, Avx2 = 3, Avx512 = 4 };

namespace vp::feature {
// Bits of CpuFeatureMask and EnabledFeatureMask.
inline constexpr uint64_t kMmx = 0x1, kSse = 0x2, kSse2 = 0x4, kSse3 = 0x8, kSsse3 = 0x10,
                          kMovbe = 0x20, kSse41 = 0x40, kSse42 = 0x80, kAvx = 0x100,
                          kAvxOs = 0x200, kAes = 0x400, kPclmulqdq = 0x800, kRdrand = 0x2000,
                          kF16c = 0x4000, kAvx2Group = 0x8000, kAdx = 0x10000,
                          kRdseed = 0x20000, kPrefetchw = 0x40000, kSha = 0x80000,
                          kAvx512F = 0x100000, kAvx512Cd = 0x200000, kAvx512Er = 0x400000,
                          kAvx512Pf = 0x800000, kAvx512Bw = 0x1000000, kAvx512Dq = 0x2000000,
                          kAvx512Vl = 0x4000000, kAvx512Vbmi = 0x8000000, kMpx = 0x10000000,
                          kAvx5124Fmaps = 0x20000000, kAvx5124Vnniw = 0x40000000,
                          kFamilyB = 0x80000000, kAvx512Ifma = 0x100000000,
                          kAvx512Os = 0x200000000;
// Bits no processor reports (34..62) and the "take the request as it stands" bit.
inline constexpr uint64_t kUnknownBits = 0x7ffffffc00000000;
inline constexpr uint64_t kAsItStands = 0x8000000000000000;
}  // namespace vp::feature

// Processor detection and level choice.
VectorStatus vpInit();
int32_t vpDetectCpuFeatures(uint64_t* out);
VectorStatus vpGetCpuFeatures(uint64_t* record, uint32_t* regs);
VectorStatus vpSelectProcessorLevel(uint64_t requested, int32_t* level);
VectorStatus vpSetCpuFeatures(uint64_t requested);
// The level whose kernels the entries run (0..4), chosen first if none is yet.
int32_t vpProcessorLevel();
VectorStatus vpLevelForFeatures(uint64_t* mask, int32_t* level);
int32_t vpCpuVendorIsIntel();
void vpCpuId(uint32_t regs[4], int32_t leaf, int32_t subleaf);
int32_t vpCpuIdAvailable();
uint32_t vpCpuIdMaxLeaf();
int32_t vpSetEnabledFeatures(uint64_t mask);
VectorStatus vpStoreEnabledFeatures(uint64_t mask);
uint64_t vpGetEnabledFeatures();
int32_t vpFeaturesEnabled(uint64_t mask);
void vpAdoptEnabledFeatures();

// Floating-point modes of the calling thread.
VectorStatus vpSetFlushToZero(int32_t enable, int32_t* savedUnderflowMask);
VectorStatus vpSetDenormalsAreZero(int32_t enable);
uint32_t vpGetMxcsr();
uint32_t vpUpdateMxcsr(uint64_t value, uint64_t mask);
void vpSetMxcsr(uint32_t value);
uint32_t vpResetMxcsr();
uint32_t vpSetSseRounding(uint32_t rounding);
int32_t vpDazSupported();
uint32_t vpGetX87ControlWord();
uint32_t vpSetX87ControlWord(uint64_t value, uint64_t mask);
uint32_t vpUpdateX87ControlWord(uint32_t value, uint32_t mask);
void vpLoadX87ControlWord(uint32_t value);
uint32_t vpGetX87StatusWord();
uint32_t vpClearX87Status();
uint32_t vpControlX87(uint32_t value, uint32_t mask);  // PortableFpControl layout
uint32_t vpStatusX87();
uint32_t vpClearStatusX87();
int32_t vpIsNan(double x);
int32_t vpIsFinite(double x);

// Processor queries.
struct ProcessorInfo {
  int32_t family, stepping, model, processorType, featureFlags, leaf2Eax, leaf2Edx;
  int32_t mmx, unused, sse, sse2, hyperThreading, sse3, mode64, ssse3, coresPerPackage;
  int32_t sse41, sse42, extendedFamily, extendedModel, movbe, avx, osxsave;
};
VectorStatus vpGetCacheSize(int32_t* bytes);
void vpGetCacheLineSize(int32_t* bytes);
uint64_t vpReadCycleCounter();
uint64_t vpReadCycleCounterSerialAfter();
uint64_t vpReadCycleCounterSerialBefore();
uint64_t vpReadCycleCounterPAfter();
uint64_t vpReadCycleCounterPBefore();
int32_t vpGetCoreCount();
int32_t vpCoresPerPackage();
void vpGetProcessorInfo(ProcessorInfo* record);
int32_t vpHasTsc();
int32_t vpHasMmx();
int32_t vpHasSse();
int32_t vpHasSse2();
int32_t vpHasHyperThreading();
int32_t vpHasSse3();
int32_t vpHas64Bit();
int32_t vpHasSsse3();
int32_t vpHasSse41();
int32_t vpHasSse42();
int32_t vpHasMovbe();
int32_t vpAvxEnabledByOs();
int32_t vpAvx512EnabledByOs();
// Largest cache named by the leaf-2 descriptors, asked afresh on every call;
// -1 when there is none to be had (the SSE-level kernels' own query).
int32_t vpKernelCacheSize();

// Aligned memory: 64-byte aligned blocks, released only with vpAlignedFree.
void* vpAlignedAlloc(int32_t bytes);
void vpAlignedFree(void* block);

// Memory functions (dispatched entries).
uint8_t* vpAllocBytes(int32_t n);
float* vpAllocF32(int32_t n);
double* vpAllocF64(int32_t n);
// n bytes that read as zeros, 64-byte aligned, released with vpFree. A large
// block is not touched here: its pages become resident only as they are
// written (or made resident below), so memory that is never written costs
// address space only.
uint8_t* vpAllocZeroedBytes(int32_t n);
void vpFree(void* block);
// Makes the pages of [block, block + bytes) resident and writable without
// changing what they hold, so that a later write to them does not wait for
// the system; safe while another thread writes the same pages, and harmless
// on memory already resident. Where the system has no request for it, the
// pages are locked and unlocked, or failing that written without a change.
// False when the memory cannot be had (or for an empty block).
bool vpMakeResident(void* block, int64_t bytes);
VectorStatus vpCopyF32(const float* src, float* dst, int32_t n);
VectorStatus vpCopyF64(const double* src, double* dst, int32_t n);
VectorStatus vpMoveF64(const double* src, double* dst, int32_t n);
VectorStatus vpFillF64(double* dst, int32_t n, double value);
VectorStatus vpZeroF32(float* dst, int32_t n);
VectorStatus vpZeroF64(double* dst, int32_t n);
