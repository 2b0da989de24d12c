// What a receiver must see for a page the engine sent: the blank top margin, the header line
// drawn with the fax font, then the page's own rows. Built from the same converter calls the
// engine makes (coded and decoded again), and compared pixel for pixel with a received TIFF.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../vmodem/vmodem_harness.h"

namespace sentimage {

// Raster rows of one width, one bit a pixel, most significant bit first, 1 = black.
struct Rows {
    unsigned width = 1728;
    std::vector<std::vector<std::uint8_t>> rows;
    void append(const Rows& more);
};

Rows blankRows(int count);
// The glyph rows of `text` (code page 437) in the fax font of `bytesPerGlyph` (fcSmallFont for
// header lines, fcStandardFont for text covers), as the line coder sends them.
Rows textRows(const std::string& text, int bytesPerGlyph, bool fine);
// Page `index` (from 0) of an APF file, decoded. Fails the test when the file is bad.
Rows apfPageRows(const std::string& path, std::size_t index, bool* fine = nullptr);

// The top of every page: 8 blank rows, then the header rows when there is a header.
Rows pageTop(const std::string& expandedHeader, bool fine);

// Every row of `received` equals the row of `expected`; rows narrower than the received page
// are compared with white beyond their width.
::testing::AssertionResult samePixels(const vmtest::Bitmap& received, const Rows& expected);

} // namespace sentimage
