// Bitmap input: a BMP file or a bitmap in memory, delivered row by row as raster lines. One-bit
// rows are moved with a block copy and an inversion; colour and grey rows are turned into black
// and white against an ordered threshold pattern.

#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_bitmapreader.h"
#include "fax/convert/awfaxcvt_pagelimit.h"
#include "platform/images/imageload.h"
#include "platform/images/thresholdpattern.h"
#include "platform/messaging/eventpump.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

BitmapReaderData* readerOf(TAbsFaxCvt* cvt)
{
    return static_cast<BitmapReaderData*>(cvt->InputData);
}

inline int luminanceSum(std::uint32_t argb)
{
    return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
}

// One-bit bitmaps are read by their bit values, 1 white; a palette that puts the lighter colour
// at index 0 is honoured, so such files do not come out as negatives.
std::uint8_t monoInvertMask(const BitmapImage& image)
{
    const auto table = image.colorTable();
    if (table.size() >= 2 && luminanceSum(table[0]) > luminanceSum(table[1]))
        return 0x00;
    return 0xFF;
}

void placeMonoRow(const BitmapReaderData& r, const std::uint8_t* row, std::uint8_t* out, int room)
{
    const int placed = std::min(r.RowBytes, room);
    const int wholeBytes = r.PixelWidth / 8;
    const int restBits = r.PixelWidth % 8;
    int i = 0;
    for (const int end = std::min(wholeBytes, placed); i < end; ++i)
        out[i] = row[i] ^ r.InvertMask;
    if (i < placed && restBits != 0) {
        out[i] = static_cast<std::uint8_t>((row[i] ^ r.InvertMask) & (0xFF << (8 - restBits)));
        ++i;
    }
    std::fill(out + i, out + placed, 0); // nothing beyond the image is black
}

// Sampled rows: pixel x is black when its R + G + B lies below the threshold of its place. The
// comparisons are made 32 pixels at a time into a byte per pixel (which the compiler turns into
// vector code), then every eight of those bytes are packed into one raster byte. A block that
// surelyWhite() vouches for is skipped: no threshold exceeds 150.
template <class SumOf, class SurelyWhite>
void sampleRow(const int* thresholdsOfRow, int pixels, std::uint8_t* out, SumOf sumOf, SurelyWhite surelyWhite)
{
    std::uint8_t black[32 + 8];
    for (int start = 0; start < pixels; start += 32) {
        const int count = std::min(32, pixels - start);
        if (count == 32) {
            if (surelyWhite(start)) {
                std::memset(out + start / 8, 0, 4);
                continue;
            }
            for (int k = 0; k < 32; ++k)
                black[k] = sumOf(start + k) < thresholdsOfRow[k] ? 1 : 0;
        } else {
            std::fill(std::begin(black), std::end(black), 0);
            for (int k = 0; k < count; ++k)
                black[k] = sumOf(start + k) < thresholdsOfRow[k] ? 1 : 0;
        }
        for (int k = 0; k < count; k += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, black + k, 8);
            // One 0/1 byte per pixel, first pixel lowest; the product gathers them into the top
            // byte, first pixel in its highest bit.
            if constexpr (std::endian::native != std::endian::little)
                eight = __builtin_bswap64(eight);
            out[(start + k) / 8] = static_cast<std::uint8_t>((eight * 0x8040201008040201ull) >> 56);
        }
    }
}

// True when every colour byte of the 32 pixels at `pixels` is 128 or more: each of their sums
// then exceeds every threshold. Paper is light, so this decides most of a scanned page with a few
// wide ANDs instead of per-pixel sums. HighBits marks the top bit of each colour byte in eight
// bytes read in native order (a byte that is not colour, alpha or unused, is left out).
template <int BytesPerPixel, std::uint64_t HighBits>
bool allColourBytesLight(const std::uint8_t* pixels)
{
    static_assert(3 * 128 > MaxThreshold);
    std::uint64_t all = HighBits;
    for (int i = 0; i < 32 * BytesPerPixel; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, pixels + i, 8);
        all &= eight;
    }
    return all == HighBits;
}

constexpr bool LittleEndian = std::endian::native == std::endian::little;
constexpr std::uint64_t BgrHighBits = 0x8080808080808080ull;
constexpr std::uint64_t GreyHighBits = 0x8080808080808080ull;
constexpr std::uint64_t BgrxHighBits = LittleEndian ? 0x0080808000808080ull : 0x8080800080808000ull;
constexpr std::uint64_t ArgbHighBits = 0x0080808000808080ull; // two native 0xAARRGGBB words

void placeSampledRow(const BitmapReaderData& r, int y, std::uint8_t* out, int pixels)
{
    int thresholds[32];
    for (int column = 0; column < 32; ++column)
        thresholds[column] = Thresholds.at[column][y % 32];
    const std::uint8_t* row = r.BitmapHandle->constScanLine(y);
    const auto never = [](int) { return false; };
    switch (r.BitmapHandle->format()) {
    case BitmapImage::Format::Indexed8:
        if (r.GreyRamp)
            sampleRow(
                thresholds, pixels, out, [&](int x) { return r.PaletteSums[row[x]]; },
                [&](int x) { return allColourBytesLight<1, GreyHighBits>(row + x); });
        else
            sampleRow(
                thresholds, pixels, out, [&](int x) { return r.PaletteSums[row[x]]; }, never);
        break;
    case BitmapImage::Format::Bgr24:
        sampleRow(
            thresholds, pixels, out, [&](int x) { return row[3 * x] + row[3 * x + 1] + row[3 * x + 2]; },
            [&](int x) { return allColourBytesLight<3, BgrHighBits>(row + 3 * x); });
        break;
    case BitmapImage::Format::Bgrx32:
        sampleRow(
            thresholds, pixels, out, [&](int x) { return row[4 * x] + row[4 * x + 1] + row[4 * x + 2]; },
            [&](int x) { return allColourBytesLight<4, BgrxHighBits>(row + 4 * x); });
        break;
    case BitmapImage::Format::Rgb32: {
        const auto* argb = reinterpret_cast<const std::uint32_t*>(row);
        sampleRow(
            thresholds, pixels, out, [&](int x) { return luminanceSum(argb[x]); },
            [&](int x) { return allColourBytesLight<4, ArgbHighBits>(row + 4 * x); });
        break;
    }
    default: break;
    }
}

} // namespace

int bcDitherThreshold(int column, int row)
{
    return Thresholds.at[column & 31][row & 31];
}

namespace {

int initBitmapReader(TAbsFaxCvt*& cvt, TOpenFileCallback open, TCloseFileCallback close, const char* defaultExt)
{
    auto* data = new (std::nothrow) BitmapReaderData;
    if (data == nullptr)
        return ecOutOfMemory;
    if (int rc = acInitFaxConverter(cvt, data, bcGetBitmapRasterLine, open, close, defaultExt); rc < 0) {
        delete data;
        return rc;
    }
    return ecOK;
}

} // namespace

int bcInitBmpConverter(TAbsFaxCvt*& cvt)
{
    return initBitmapReader(cvt, bcOpenFile, bcCloseFile, "BMP");
}
int bcInitBitmapConverter(TAbsFaxCvt*& cvt)
{
    return initBitmapReader(cvt, bcOpenBitmap, bcCloseBitmap, "");
}

void bcDoneBmpConverter(TAbsFaxCvt*& cvt)
{
    if (cvt == nullptr)
        return;
    delete readerOf(cvt);
    cvt->InputData = nullptr;
    acDoneFaxConverter(cvt);
}

void bcDoneBitmapConverter(TAbsFaxCvt*& cvt)
{
    bcDoneBmpConverter(cvt);
}

int bcSetInputBitmap(TAbsFaxCvt* cvt, const BitmapImage* bitmap)
{
    BitmapReaderData* r = readerOf(cvt);
    if (bitmap != nullptr) {
        if (bitmap->depth() != 1)
            return ecBadArgument;
        r->BitmapHandle = bitmap;
        return ecOK;
    }
    if (cvt->SourceBitmap == nullptr || cvt->SourceBitmap->isNull())
        return ecBadArgument;
    r->BitmapCopy = *cvt->SourceBitmap;
    r->BitmapHandle = &r->BitmapCopy;
    return ecOK;
}

int bcOpenFile(TAbsFaxCvt* cvt, const char* fileName)
{
    BitmapImage loaded;
    readerOf(cvt)->Problem.clear();
    if (int rc = loaded.loadBmpFile(fileName != nullptr ? fileName : "", &readerOf(cvt)->Problem); rc < 0)
        return rc;
    const BitmapImage* previous = cvt->SourceBitmap;
    cvt->SourceBitmap = &loaded;
    int rc = bcSetInputBitmap(cvt, nullptr);
    cvt->SourceBitmap = previous; // the reader keeps only its copy
    if (rc == ecOK)
        rc = bcOpenBitmap(cvt, fileName);
    return rc;
}

std::string bcDocumentProblem(const TAbsFaxCvt* cvt)
{
    return cvt != nullptr && cvt->InputData != nullptr ? static_cast<const BitmapReaderData*>(cvt->InputData)->Problem
                                                       : std::string();
}

int bcOpenBitmap(TAbsFaxCvt* cvt, const char* /*fileName*/)
{
    return bitmapReaderOpen(cvt, *readerOf(cvt));
}

int bitmapReaderOpen(TAbsFaxCvt* cvt, BitmapReaderData& reader)
{
    BitmapReaderData* r = &reader;
    if (r->BitmapHandle == nullptr || r->BitmapHandle->isNull()
        || r->BitmapHandle->format() == BitmapImage::Format::Null)
        return ecBadArgument;
    const BitmapImage& bitmap = *r->BitmapHandle;
    r->RowBytes = static_cast<int>(bitmap.bytesPerLine());
    r->PixelWidth = bitmap.width();
    r->RowCount = bitmap.height();
    r->NextRow = 1;
    cvt->InputSize = r->RowBytes * r->RowCount;
    cvt->InputDone = 0;

    r->NeedsDither = bitmap.depth() > 1;
    if (r->NeedsDither) {
        const auto palette = bitmap.colorTable();
        std::fill(std::begin(r->PaletteSums), std::end(r->PaletteSums), 0);
        for (std::size_t i = 0; i < palette.size() && i < 256; ++i)
            r->PaletteSums[i] = luminanceSum(palette[i]);
        r->GreyRamp = palette.size() == 256;
        for (std::size_t i = 0; i < palette.size() && r->GreyRamp; ++i)
            r->GreyRamp = (palette[i] & 0xFFFFFF) == i * 0x010101u;
    } else {
        r->InvertMask = monoInvertMask(bitmap);
    }

    const long long W = cvt->LineWidth;
    const long long M = cvt->MarginLeft;
    const long long w = r->PixelWidth;
    cvt->WidenActive = acOptionsAreOn(cvt, coDoubleWidth) && !cvt->FineMode && W - 2 * M >= 2 * w;
    cvt->HalveActive = !cvt->FineMode && !cvt->WidenActive && acOptionsAreOn(cvt, coHalfHeight);
    cvt->CenterBytes = 0;
    if (acOptionsAreOn(cvt, coCenterImage)) {
        const long long offset = cvt->WidenActive ? (W - 2 * (w + M)) / 32 : (W - w - M) / 16;
        cvt->CenterBytes = static_cast<int>(std::max(0LL, offset));
    }
    // The page's length is known now, before a row is coded. The page loop counts pages from
    // the first row on; this one is the next.
    const long long rows = cvt->MarginTop + (cvt->HalveActive ? (r->RowCount + 1LL) / 2 : r->RowCount);
    return acCheckPageRows(cvt, cvt->PageNo + 1, rows);
}

void bcCloseBitmap(TAbsFaxCvt* cvt)
{
    if (BitmapReaderData* r = readerOf(cvt))
        *r = BitmapReaderData{};
}

void bcCloseFile(TAbsFaxCvt* cvt)
{
    bcCloseBitmap(cvt);
}

int bcGetBitmapRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages)
{
    return bitmapReaderReadLine(cvt, *readerOf(cvt), data, len, endOfPage, morePages);
}

int bitmapReaderReadLine(TAbsFaxCvt* cvt, BitmapReaderData& reader, std::uint8_t* data, int& len, bool& endOfPage,
                         bool& morePages)
{
    BitmapReaderData* r = &reader;
    morePages = false;
    endOfPage = r->NextRow > r->RowCount;
    if (endOfPage)
        return ecOK;

    const int y = r->NextRow - 1;
    const int center = std::min(cvt->CenterBytes, FaxLineBufferSize);
    std::uint8_t* out = data + center;
    const int room = FaxLineBufferSize - center;
    if (!r->NeedsDither) {
        placeMonoRow(*r, r->BitmapHandle->constScanLine(y), out, room);
    } else {
        // Only pixels the coder can reach are sampled; the rest would be cut off anyway.
        const int reachable = std::max(0, std::min(static_cast<int>(cvt->LineWidth) - 8 * center, 8 * room));
        placeSampledRow(*r, y, out, std::min(r->PixelWidth, reachable));
        pumpPendingEvents(); // sampling is slow: keep the user interface alive
    }

    len = static_cast<int>(cvt->LineWidth / 8);
    ++r->NextRow;
    cvt->InputDone += r->RowBytes;
    return ecOK;
}
