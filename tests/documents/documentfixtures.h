#pragma once

// Documents made by the tests themselves: PDFs drawn with QPdfWriter, TIFF files written by
// libtiff; and what the APF file holds, decoded by our own reader.

#include "fax/convert/apfdecoder.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

void ensureGuiApplication();

// A4 pages, each with a title naming its page, ruled lines of several weights, a dark grey box
// and a light grey one.
void writeSamplePdf(const std::string& path, int pages);

// A PDF of the given objects (numbered from 1, object 1 the catalogue) with a correct
// cross-reference table.
std::string minimalPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");

// One letter-sized page of text in every way a PDF can paint it: each render mode, grey, half
// transparent, blended, clipped, over every page edge, turned, at quarter and whole points, in a
// transparency group, in a pattern tile, under a soft mask, and in a Type 3 font. Hand-written,
// so that each case is there as it stands.
void writeTextCasesPdf(const std::string& path);

struct TiffPageSpec {
    QImage image;              // Mono, Grayscale8 or RGB32
    std::uint16_t compression; // COMPRESSION_...
    float xDpi = 0, yDpi = 0;  // 0: no resolution tags
};
bool writeTiff(const std::string& path, const std::vector<TiffPageSpec>& pages);

// A one-bit fax-shaped picture with a pattern that differs by `seed`.
QImage faxPicture(int width, int rows, int seed);

// Every page of an APF file, decoded; empty when the file cannot be read.
std::vector<DecodedPage> decodeApf(const std::string& path);
std::vector<std::uint16_t> pageFlags(const std::string& path);
// The page data of an APF file: everything after the file header.
std::vector<std::uint8_t> pageData(const std::string& path);

// True when pixel x of a decoded row is black.
inline bool black(const std::vector<std::uint8_t>& row, int x)
{
    return (row[x / 8] >> (7 - x % 8)) & 1;
}
