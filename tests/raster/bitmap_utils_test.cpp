// Run fill, comparison, downsampling and copying of whole bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/pix_bitmap_utils.h"
#include "raster_test_util.h"

namespace {

using rt::At;
using rt::Filled;

// A U: two arms (columns 1 and 5, rows 0..4) joined by a bar (row 4).
std::unique_ptr<PIX_MemBitmap> UShape() {
  // Columns 0 and 6 and row 5 stay 0 and form a margin that a correct fill never enters.
  auto b = Filled(7, 6, 0);
  for (int y = 0; y <= 4; ++y) rt::Set(b.get(), 1, y, 1), rt::Set(b.get(), 5, y, 1);
  for (int x = 1; x <= 5; ++x) rt::Set(b.get(), x, 4, 1);
  return b;
}

TEST(RunFill, FollowsTheSeedColumn) {
  auto b = UShape();
  // Filled pixels go from 1 to 0x101. The fill moves up and down only along the seed's column and
  // takes the whole horizontal run in each row. The run in row 4 therefore reaches (5,4), but
  // nothing climbs from there into the right arm.
  PIX_FillRunsThroughColumn(b.get(), 1, 1, 0x100, 0xFFFFFFFF, 0xFFFFFFFF);
  std::vector<std::string> filled;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x)
      if (At(b.get(), x, y) == 0x101) filled.push_back(std::to_string(x) + "," + std::to_string(y));
  // The left arm and the bar; the right arm above the bar is not reached.
  EXPECT_EQ(filled, (std::vector<std::string>{"1,0", "1,1", "1,2", "1,3", "1,4", "2,4", "3,4", "4,4", "5,4"}));
  EXPECT_EQ(At(b.get(), 5, 2), 1u);
  auto same = UShape();
  // With a value of 0 the filled pixels look the same as before, so the fill can't rely on changed
  // pixels to know when to stop.
  PIX_FillRunsThroughColumn(same.get(), 1, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF);  // nothing changes, and it ends
  EXPECT_EQ(PIX_CompareBitmaps(same.get(), UShape().get(), nullptr), 0);
  // Column 7 is the first one outside the 7-pixel width. No check follows this call or the null
  // one; both only have to return.
  PIX_FillRunsThroughColumn(same.get(), 7, 0, 1, 0xFFFFFFFF, 0);
  PIX_FillRunsThroughColumn(nullptr, 0, 0, 1, 0xFFFFFFFF, 0);
}

TEST(Compare, SizesEqualityAndDifferenceBox) {
  auto a = Filled(10, 10, 5);
  // A size difference is reported as the second bitmap's size minus the first's: 12 - 10 = 2 for
  // the width, 7 - 10 = -3 for the height. A null bitmap orders before a real one, and two nulls
  // are equal.
  EXPECT_EQ(PIX_CompareBitmaps(a.get(), Filled(12, 10, 5).get(), nullptr), 2);
  EXPECT_EQ(PIX_CompareBitmaps(a.get(), Filled(10, 7, 5).get(), nullptr), -3);
  EXPECT_EQ(PIX_CompareBitmaps(nullptr, a.get(), nullptr), -1);
  EXPECT_EQ(PIX_CompareBitmaps(a.get(), nullptr, nullptr), 1);
  EXPECT_EQ(PIX_CompareBitmaps(nullptr, nullptr, nullptr), 0);
  auto b = Filled(10, 10, 5);
  // Filled with nines so that the zeros expected for equal bitmaps must have been written by the
  // call.
  RasterBox box{9, 9, 9, 9};
  EXPECT_EQ(PIX_CompareBitmaps(a.get(), b.get(), &box), 0);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{0, 0, 0, 0}));
  rt::Set(b.get(), 3, 4, 6);
  // With a box to fill in, a difference returns 1 whichever bitmap is smaller. Without one, the
  // sign gives the order of the first differing byte.
  EXPECT_EQ(PIX_CompareBitmaps(a.get(), b.get(), &box), 1);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{3, 4, 1, 1}));
  EXPECT_LT(PIX_CompareBitmaps(a.get(), b.get(), nullptr), 0);  // the first differing byte of a is smaller
  // Together with (3,4) the differences span x 0..8 and y 2..7, so the box is 9 wide and 6 high.
  // The extremes come from different pixels, which tests each side of the box separately.
  rt::Set(b.get(), 8, 2, 6), rt::Set(b.get(), 1, 7, 6), rt::Set(b.get(), 0, 5, 6);
  EXPECT_EQ(PIX_CompareBitmaps(a.get(), b.get(), &box), 1);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{0, 2, 9, 6}));
  // Under the mask 0x000000FF only the A bytes count.
  auto c = Filled(4, 4, PIX_MakePixel(7, 1, 2, 3)), d = Filled(4, 4, PIX_MakePixel(7, 9, 9, 9));
  EXPECT_EQ(PIX_CompareBitmapsMasked(c.get(), d.get(), 0x000000FF, &box), 0);
  rt::Set(d.get(), 2, 2, PIX_MakePixel(8, 1, 2, 3));
  // Unlike the unmasked comparison, this returns 1 without a box even though the first bitmap's A,
  // 7, is the smaller one.
  EXPECT_EQ(PIX_CompareBitmapsMasked(c.get(), d.get(), 0x000000FF, nullptr), 1);
}

TEST(Downsample, QuarterSumsPerByte) {
  auto src = Filled(5, 5, 0xFFFFFFFF);
  auto d = Filled(4, 4, 0);
  // A 5 x 5 source gives 2 x 2 pixels: the odd last row and column are dropped, and the rest of
  // the larger destination stays untouched.
  PIX_DownsampleHalf(d.get(), src.get());
  EXPECT_EQ(rt::Changed(d.get(), 0), (std::vector<std::string>{"0,0", "1,0", "0,1", "1,1"}));
  EXPECT_EQ(At(d.get(), 1, 1), 0xFCFCFCFCu);  // 4 x 63 = 252
  auto s = Filled(2, 2, 0);
  // Each byte is divided by 4 before summing, so remainders are lost: 255 gives 63 + 63 = 126,
  // where dividing the sum 510 would give 127. The other channels are multiples of 4 and come out
  // exactly.
  rt::Set(s.get(), 0, 0, PIX_MakePixel(4, 8, 12, 255));
  rt::Set(s.get(), 1, 1, PIX_MakePixel(4, 8, 12, 255));
  auto one = Filled(1, 1, 0);
  PIX_DownsampleHalf(one.get(), s.get());
  EXPECT_EQ(At(one.get(), 0, 0), PIX_MakePixel(2, 4, 6, 126));
}

TEST(CopyBitmap, ResizesAndCopiesAllBytes) {
  auto src = Filled(3, 2, PIX_MakePixel(12, 34, 56, 78));
  auto dest = Filled(9, 9, 0);
  // The destination takes on the source's size, here shrinking from 9 x 9 to 3 x 2. The final
  // comparison covers the A bytes too.
  PIX_CopyBitmap(dest.get(), src.get());
  EXPECT_EQ(dest->PixelWidth(), 3);
  EXPECT_EQ(dest->PixelHeight(), 2);
  EXPECT_EQ(PIX_CompareBitmaps(dest.get(), src.get(), nullptr), 0);
}

}  // namespace
