#pragma once

// The bitmap reader's own record and its two steps, shared with readers that hand it one page
// bitmap after another (documents of many pages).

#include "fax/convert/awfaxcvt.h"
#include "platform/images/imageload.h"

#include <cstdint>
#include <string>

struct BitmapReaderData {
    const BitmapImage* BitmapHandle = nullptr;
    BitmapImage BitmapCopy; // the reader's own copy of SourceBitmap
    int RowBytes = 0;
    int PixelWidth = 0;
    int RowCount = 0;
    int NextRow = 0; // from 1, the top row
    bool NeedsDither = false;
    std::uint8_t InvertMask = 0xFF; // one-bit rows: 1 bits are white unless the palette says otherwise
    int PaletteSums[256] = {};      // R + G + B of each palette entry of an indexed bitmap
    bool GreyRamp = false;          // the palette is the 256 greys in order: index = grey level
    std::string Problem;            // why the file was refused, in words; empty when not known
};

// What was wrong with the BMP file last opened, in words; empty when nothing is known.
std::string bcDocumentProblem(const TAbsFaxCvt* cvt);

// Takes the geometry of BitmapHandle and decides widening, halving and centring from the
// record's options, as a bitmap opened for conversion.
int bitmapReaderOpen(TAbsFaxCvt* cvt, BitmapReaderData& reader);
// The next row as a raster line, or the end of the page (more pages: false).
int bitmapReaderReadLine(TAbsFaxCvt* cvt, BitmapReaderData& reader, std::uint8_t* data, int& len, bool& endOfPage,
                         bool& morePages);
