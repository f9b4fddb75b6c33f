/*
 * Sets the floating-point control registers through the vp functions and reads them back,
 * comparing whole register values. The MXCSR tests hold an MxcsrGuard and the x87 control test
 * reloads the word it found, since these registers belong to the running thread and a changed mode
 * would reach later tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vector/frame/vp.h"
#include "vector/kit/fake_cpu.h"
#include "vector/kit/kit.h"

namespace {

TEST(FpModes, FlushToZeroKeepsTheUnderflowMaskProtocol) {
  vpkit::MxcsrGuard guard;
  int32_t saved = -1;

  vpSetMxcsr(0x1f80);
  EXPECT_EQ(vpSetFlushToZero(1, &saved), 0);
  EXPECT_EQ(vpGetMxcsr(), 0x9f80u);
  EXPECT_EQ(saved, 0x800);
  EXPECT_EQ(vpSetFlushToZero(0, nullptr), 0);
  EXPECT_EQ(vpGetMxcsr(), 0x1f80u);

  vpSetMxcsr(0x1780);  // underflow unmasked
  EXPECT_EQ(vpSetFlushToZero(1, &saved), 0);
  // Switching on also masks underflow: 0x1780 gains 0x8000 and 0x800, giving 0x9f80. The saved 0
  // records that the mask bit was clear, and handing it back on switching off clears it again.
  EXPECT_EQ(vpGetMxcsr(), 0x9f80u);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(vpSetFlushToZero(0, &saved), 0);
  EXPECT_EQ(vpGetMxcsr(), 0x1780u);
}

TEST(FpModes, DenormalsAreZero) {
  vpkit::MxcsrGuard guard;
  ASSERT_EQ(vpDazSupported(), 1) << "every processor with SSE2 in 64-bit mode has it";
  vpSetMxcsr(0x1f80);
  EXPECT_EQ(vpSetDenormalsAreZero(1), 0);
  EXPECT_EQ(vpGetMxcsr(), 0x1fc0u);
  EXPECT_EQ(vpSetDenormalsAreZero(0), 0);
  EXPECT_EQ(vpGetMxcsr(), 0x1f80u);
}

TEST(FpModes, UnavailableWithoutSse) {
  vpkit::MxcsrGuard guard;
  vpkit::FakeCpu cpu;  // reports no SSE
  vpSetMxcsr(0x1f80);
  int32_t saved = 7;
  EXPECT_EQ(vpSetFlushToZero(1, &saved), -9999);
  EXPECT_EQ(vpSetDenormalsAreZero(1), -9999);
  EXPECT_EQ(vpGetMxcsr(), 0x1f80u);
  EXPECT_EQ(saved, 7);
}

TEST(FpModes, MxcsrOperationsReturnTheOldValue) {
  vpkit::MxcsrGuard guard;
  vpSetMxcsr(0x1f80);
  // Only bits in the second argument change: 0x40 is asked for but lies outside 0x8000, so it is
  // dropped.
  EXPECT_EQ(vpUpdateMxcsr(0x8040, 0x8000), 0x1f80u);
  EXPECT_EQ(vpGetMxcsr(), 0x9f80u);
  EXPECT_EQ(vpSetSseRounding(0x6000), 0x9f80u);
  EXPECT_EQ(vpGetMxcsr(), 0xff80u);
  EXPECT_EQ(vpResetMxcsr(), 0xff80u);
  EXPECT_EQ(vpGetMxcsr(), 0x1f80u);
}

TEST(FpModes, X87ControlInPortableLayout) {
  const uint32_t original = vpGetX87ControlWord();
  // Round toward zero, 53-bit precision, all exceptions masked.
  vpLoadX87ControlWord(0x0e7f);
  // A zero mask reads without writing. In the result 0x300 is round toward zero, 0x10000 is 53-bit
  // precision and 0x8001f are the masked exceptions.
  EXPECT_EQ(vpControlX87(0, 0), 0x9031fu);
  EXPECT_EQ(vpGetX87ControlWord(), 0x0e7fu);
  // 24-bit precision, round to nearest, through the layout.
  EXPECT_EQ(vpControlX87(0x20000, 0x30300), 0x2001fu | 0x80000u);
  EXPECT_EQ(vpGetX87ControlWord(), 0x007fu);
  // Masked update: only the rounding bits change.
  EXPECT_EQ(vpSetX87ControlWord(0x0c00, 0x0c00), 0x007fu);
  EXPECT_EQ(vpGetX87ControlWord(), 0x0c7fu);
  EXPECT_EQ(vpUpdateX87ControlWord(0x0200, 0x0300), 0x0c7fu);
  EXPECT_EQ(vpGetX87ControlWord(), 0x0e7fu);
  vpLoadX87ControlWord(original);
}

TEST(FpModes, X87StatusFlags) {
  vpClearX87Status();
  volatile long double zero = 0.0L;
  // The volatile operands keep the division at run time, and long double makes it an x87 one.
  volatile long double r = 1.0L / zero;  // zero divide, masked
  (void)r;
  EXPECT_EQ(vpStatusX87() & 0x8u, 0x8u);
  EXPECT_EQ(vpClearStatusX87() & 0x8u, 0x8u);
  EXPECT_EQ(vpStatusX87(), 0u);
}

TEST(FpModes, NanAndFiniteTests) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(vpIsNan(inf), 0);
  EXPECT_EQ(vpIsNan(nan), 1);
  EXPECT_EQ(vpIsNan(big), 0);
  EXPECT_EQ(vpIsFinite(inf), 0);
  EXPECT_EQ(vpIsFinite(-nan), 0);
  EXPECT_EQ(vpIsFinite(big), 1);
  EXPECT_EQ(vpIsFinite(0.0), 1);
}

}  // namespace
