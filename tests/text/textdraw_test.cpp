/*
 * Checks the monochrome text bitmap against a real GUI application, which the fixture creates
 * before each test. One test picks a font, measures the text height and sizes the bitmap to it. It
 * then draws two letters, copies out the packed rows and counts the set bits. The other test
 * checks that doubling the point size about doubles the measured height.
 */
#include "platform/images/textdraw.h"

#include "guiapp.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class TextDrawTest : public testing::Test
{
protected:
    void SetUp() override { ensureGuiApplication(); }
};

TEST_F(TextDrawTest, DrawsInkAsOneBitsInsideTheTextOnly)
{
    TMonoTextBitmap bitmap;
    ASSERT_TRUE(TMonoTextBitmap::Available());
    bitmap.SetFont(TFont{"DejaVu Sans Mono", 12});
    const int height = bitmap.TextHeight("Wy");
    EXPECT_GE(height, 12);
    EXPECT_LE(height, 30);
    bitmap.SetSize(300, height);
    // The stride counts bytes: 300 pixels take 320 bits, which is 40 bytes per row.
    EXPECT_EQ(bitmap.RowStride(), 40); // 300 bits rounded up to 32
    bitmap.DrawText("HH");
    // CopyRows writes stride × height bytes, so the buffer is sized to exactly that.
    std::vector<uint8_t> rows(static_cast<size_t>(bitmap.RowStride()) * height);
    bitmap.CopyRows(rows.data());

    int ink = 0;
    int rightmost = -1;
    // Pixel x of row y is in byte x/8 of that row, most significant bit first. For example, x = 10
    // is byte 1, mask 0x20.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 300; ++x)
            if (rows[y * bitmap.RowStride() + x / 8] & (0x80 >> (x % 8))) {
                ++ink;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(ink, 20);
    EXPECT_LT(rightmost, 40); // two characters of a 12-point monospaced font
}

TEST_F(TextDrawTest, DoublePointSizeDoublesTheHeight)
{
    TMonoTextBitmap bitmap;
    bitmap.SetFont(TFont{"DejaVu Sans", 10});
    const int normal = bitmap.TextHeight("Wy");
    bitmap.SetFontSize(bitmap.FontSize() * 2);
    EXPECT_EQ(bitmap.FontSize(), 20);
    // Two pixels of slack allow for rounding in how each size's line height comes out.
    EXPECT_NEAR(bitmap.TextHeight("Wy"), 2 * normal, 2);
}

} // namespace
