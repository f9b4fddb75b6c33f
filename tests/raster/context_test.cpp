// Drawing contexts, drawing objects, their pools and system bitmaps.
#include <gtest/gtest.h>

#include <vector>

#include "raster/emu_context.h"
#include "raster/pix_sysbitmap.h"

namespace {

// Widths round up to a stride that is a multiple of four pixels, 10 to 12 and 13 to 16. Code that
// walks rows must step by RowStride(), not by PixelWidth().
TEST(SysBitmap, StrideShrinkAndGrowth) {
  PIX_SysBitmap b(10, 10);
  ASSERT_NE(b.PixelData(), nullptr);
  ASSERT_NE(b.DrawingContext(), nullptr);
  EXPECT_EQ(b.RowStride(), 12);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.PixelData()) % 64, 0u);
  // The count is stride times height, so the two padding pixels at the end of each row must start
  // at zero too.
  for (int i = 0; i < 12 * 10; ++i) ASSERT_EQ(b.PixelData()[i], 0u);
  RasterPixel* pixels = b.PixelData();
  // A shrink reuses the block along with its layout: 8 is already a multiple of four, yet the
  // stride stays 12.
  EXPECT_TRUE(b.SetSize(8, 8));
  EXPECT_EQ(b.PixelData(), pixels);
  EXPECT_EQ(b.RowStride(), 12);
  EXPECT_EQ(b.PixelWidth(), 8);
  EXPECT_TRUE(b.SetSize(13, 10));
  EXPECT_EQ(b.RowStride(), 16);
  // The context's width is the stride, 16, and not the 13 visible pixels.
  EXPECT_EQ(b.DrawingContext()->width, 16);
  // The result tells whether the bitmap was resized, not whether it is usable, so repeating the
  // same size gives false.
  EXPECT_FALSE(b.SetSize(13, 10));
  EXPECT_EQ(b.ExtensionCall(0x59555678, nullptr), 0);
}

TEST(SysBitmap, EmptySizesHaveNoContext) {
  PIX_SysBitmap b(0, 0);
  EXPECT_EQ(b.DrawingContext(), nullptr);
  EXPECT_EQ(b.PixelData(), nullptr);
  // False comes back although the height below becomes 5: one zero side means there is still no
  // block and no context.
  EXPECT_FALSE(b.SetSize(0, 5));
  EXPECT_EQ(b.PixelWidth(), 0);
  EXPECT_EQ(b.PixelHeight(), 5);
  EXPECT_EQ(b.PixelData(), nullptr);
  EXPECT_TRUE(b.SetSize(3, 3));
  EXPECT_NE(b.PixelData(), nullptr);
}

TEST(EmuContext, DoubleReleaseAndPoolLimit) {
  std::vector<EmuContext*> contexts;
  // All 101 contexts are alive together, so releasing them offers the pool one more than it can
  // hold.
  for (int i = 0; i < kEmuContextPoolMax + 1; ++i) contexts.push_back(EmuCreateBitmapContext(4, 4));
  for (EmuContext* c : contexts) ASSERT_NE(c, nullptr);
  const int before = EmuPooledContextCount();
  EmuReleaseContext(contexts[0]);
  EXPECT_EQ(EmuPooledContextCount(), std::min(before + 1, kEmuContextPoolMax));
  EmuReleaseContext(contexts[0]);  // pooled already: nothing happens
  EXPECT_EQ(EmuPooledContextCount(), std::min(before + 1, kEmuContextPoolMax));
  // Starts at 1 because contexts[0] has already gone back.
  for (size_t i = 1; i < contexts.size(); ++i) EmuReleaseContext(contexts[i]);
  EXPECT_EQ(EmuPooledContextCount(), kEmuContextPoolMax);  // the 101st record was freed
  // A pooled record ignores every operation.
  EmuContext* pooled = EmuCreateBitmapContext(2, 2);
  // The two checks below use the record after its release, so they count on it lying in the pool
  // and not having been freed.
  EmuReleaseContext(pooled);
  EXPECT_EQ(EmuContextPixels(pooled), nullptr);
  EXPECT_EQ(EmuBindObject(pooled, EmuKindCode(3)), nullptr);
}

// Binding returns what the slot held before. An empty slot answers with its kind code, and that
// code is also accepted as an argument, so a caller can restore the earlier state by binding
// whatever it got back. Kind 3 lives in selected[2], one below its number.
TEST(EmuObject, BindingCodesAndSlots) {
  EmuContext* ctx = EmuCreateBitmapContext(4, 4);
  EmuObject* font = EmuCreateObject(EmuKindFont);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(EmuBindObject(ctx, font), EmuKindCode(3));  // empty slot: its kind code
  EXPECT_EQ(EmuBindObject(ctx, font), font);            // already selected
  EXPECT_EQ(EmuBindObject(ctx, EmuKindCode(3)), font);  // the code empties the slot
  EXPECT_EQ(ctx->selected[2], nullptr);
  EXPECT_EQ(EmuBindObject(ctx, EmuKindCode(3)), EmuKindCode(3));
  EXPECT_EQ(EmuBindObject(ctx, EmuKindCode(4)), nullptr);
  EmuObject* region = EmuCreateObject(EmuKindRegion);
  EXPECT_EQ(EmuBindObject(ctx, region), nullptr);  // kinds above 3 cannot be selected
  EmuReleaseObject(region);
  EmuReleaseObject(font);
  EmuReleaseContext(ctx);
}

TEST(EmuObject, ExtraReferenceAndPooling) {
  EmuObject* o = EmuCreateObject(EmuKindFont);
  o->extraRefs = 1;
  const int before = EmuPooledObjectCount();
  // The first release only uses up the extra reference. The record stays live until the second
  // one.
  EmuReleaseObject(o);
  EXPECT_EQ(o->pooled, 0);
  EXPECT_EQ(o->extraRefs, 0);
  EmuReleaseObject(o);
  EXPECT_EQ(EmuPooledObjectCount(), std::min(before + 1, kEmuObjectPoolMax));
  EmuReleaseObject(o);  // a second release of a pooled record does nothing
  EXPECT_EQ(EmuPooledObjectCount(), std::min(before + 1, kEmuObjectPoolMax));
  // A kind code is not a pointer to a record, but it can come out of EmuBindObject, so releasing
  // it has to be harmless.
  EmuReleaseObject(EmuKindCode(2));
}

TEST(EmuObject, OwnedPlatformObjectIsReleasedWithIt) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // function around it.
  static int released = 0;
  struct Counted : EmuPlatformObject {
    ~Counted() override { ++released; }
  };
  EmuObject* owned = EmuCreateObject(EmuKindPen);
  owned->platformObject = new Counted;
  owned->ownership = 1;
  owned->colour = EmuCreateCgColor(0x102030);
  EmuReleaseObject(owned);
  EXPECT_EQ(released, 1);
  EmuObject* stock = EmuCreateObject(EmuKindBrush);
  stock->ownership = -1;  // a stock object is never released
  EmuReleaseObject(stock);
  EXPECT_EQ(stock->pooled, 0);
  // With the stock mark cleared, the next release can take the record back.
  stock->ownership = 0;
  EmuReleaseObject(stock);
}

TEST(EmuColor, ComponentsFromRgb) {
  EmuColor* c = EmuCreateCgColor(0xFF8000);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->red, 1.0f);
  // The quotient is formed in double and then narrowed to float, as the comparison is exact: 0x80
  // is 128, so green is about 0.502.
  EXPECT_EQ(c->green, float(128 / 255.0));
  EXPECT_EQ(c->blue, 0.0f);
  EXPECT_EQ(c->alpha, 1.0f);
  EXPECT_EQ(c->space, EmuProcessColorSpace());
  EmuReleaseColor(c);
}

TEST(EmuContext, TextAndBackgroundState) {
  EmuContext* ctx = EmuCreateBitmapContext(4, 4);
  EXPECT_EQ(ctx->textColor, 0);
  ASSERT_NE(ctx->platformTextColor, nullptr);
  EmuAssignTextColor(ctx, 0x00FF00);
  EXPECT_EQ(ctx->platformTextColor->green, 1.0f);
  EmuAssignBackColor(ctx, 0x123456);
  EmuAssignBackMode(ctx, 1);
  EXPECT_EQ(ctx->backColor, 0x123456);
  EXPECT_EQ(ctx->backMode, 1);
  EXPECT_EQ(EmuCreateBitmapContext(0, 4), nullptr);
  // 70000 x 70000 is 4.9e9 pixels, more than 32 bits can count, so creation fails and gives null.
  EXPECT_EQ(EmuCreateBitmapContext(70000, 70000), nullptr);
  EmuReleaseContext(ctx);
}

}  // namespace
