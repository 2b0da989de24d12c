// Our BMP reader: every variant it reads gives the pixels Qt's decoder gives, a file that holds
// less than its image is refused, and memory follows the image, not the file.

#include "base/adexcept_codes.h"
#include "bmpfixtures.h"
#include "platform/images/imageload.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills n bytes from a Mersenne Twister seeded with seed, keeping the low 8 bits of each draw, so
// the same n and seed always give the same bytes and a failing case comes back identically on the
// next run.
BmpBytes randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    BmpBytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Bytes per BMP row: the row's bits rounded up to whole 32-bit words, times 4. For 37 pixels at 1
// bit, (37 + 31) / 32 = 2 words, 8 bytes; for 9 pixels at 24 bits, (216 + 31) / 32 = 7 words, 28
// bytes.
std::size_t strideOf(int width, int bits)
{
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// Random pixels (padding too, to show nothing reads it) of a bottom-up or top-down file.
BmpBytes randomBmp(int width, int height, int bits, int compression = 0, std::vector<std::uint32_t> palette = {})
{
    // Indexed depths need a palette, so one of 2^bits entries is made when none is given. The
    // multiplier 0x010305 * 7 is odd, so products taken modulo 2^24 stay distinct for every i, and
    // a wrong index shows up as a wrong colour.
    if (bits <= 8 && palette.empty()) {
        for (int i = 0; i < (1 << bits); ++i)
            palette.push_back(static_cast<std::uint32_t>(i * 0x010305 * 7) & 0xFFFFFF);
    }
    // A negative height marks a top-down file, but the pixel bytes still count rows by its
    // magnitude. The seed mixes width and bits, so cases of different shape get different pixels.
    const int rows = height < 0 ? -height : height;
    return bmpFile(width, height, bits, compression, palette,
                   randomBytes(strideOf(width, bits) * rows, width * 31 + bits));
}

// The same file (without palette) with a larger info header: the pixels move behind it.
BmpBytes withInfoHeader(BmpBytes b, std::uint32_t infoSize)
{
    // The 40-byte info header ends at offset 54, and the zeros inserted there widen it to
    // infoSize. The fields at 14 (header size), 10 (pixel offset) and 2 (file size) are then
    // rewritten. For 124 this inserts 84 zeros and sets the offset to 138, which is right only
    // when no palette follows the header.
    b.insert(b.begin() + 54, infoSize - 40, 0);
    putLe(b, 14, infoSize, 4);
    putLe(b, 10, 14 + infoSize, 4);
    putLe(b, 2, b.size(), 4);
    return b;
}

// An 8-bit file with the oldest (12-byte) header and a 3-byte palette.
BmpBytes coreHeaderBmp(int width, int height)
{
    // The palette holds 256 three-byte entries, so the pixels start at 14 + 12 + 768 = 794.
    const std::size_t palette = 3 * 256, stride = strideOf(width, 8);
    BmpBytes b(14 + 12 + palette + stride * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, b.size(), 4);
    putLe(b, 10, 14 + 12 + palette, 4);
    putLe(b, 14, 12, 4);
    // The core header stores width and height as 16-bit fields, at 18 and 20, unlike the 32-bit
    // fields of the larger header.
    putLe(b, 18, width, 2);
    putLe(b, 20, height, 2);
    putLe(b, 22, 1, 2);
    putLe(b, 24, 8, 2);
    // Everything after the 26 header bytes, palette and pixels alike, is random, so the palette
    // colours are random too.
    const BmpBytes fill = randomBytes(b.size() - 26, 99);
    std::copy(fill.begin(), fill.end(), b.begin() + 26);
    return b;
}

// Reads pixel (x, y) as 0xRRGGBB from the image's own layout, so it can be compared with
// QImage::pixel. Indexed formats look the index up in the colour table and give 0 for an index
// past its end. Mono takes the most significant bit first: for x = 10 that is byte 1, shifted
// right by 5. Bgr24 and Bgrx32 only step to the pixel and fall through to the shared blue, green,
// red read at the end.
std::uint32_t ourRgb(const BitmapImage& image, int x, int y)
{
    const std::uint8_t* row = image.constScanLine(y);
    const auto palette = image.colorTable();
    switch (image.format()) {
    case BitmapImage::Format::Mono: {
        const unsigned index = (row[x / 8] >> (7 - x % 8)) & 1;
        return index < palette.size() ? palette[index] & 0xFFFFFF : 0;
    }
    case BitmapImage::Format::Indexed8: return row[x] < palette.size() ? palette[row[x]] & 0xFFFFFF : 0;
    case BitmapImage::Format::Rgb32: return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    case BitmapImage::Format::Bgr24: row += 3 * x; break;
    case BitmapImage::Format::Bgrx32: row += 4 * x; break;
    // A null image fails the test but still returns 0, so the calling loop runs on and reports
    // every pixel.
    case BitmapImage::Format::Null: ADD_FAILURE() << "null image"; return 0;
    }
    return std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0];
}

// Each of the three 8-bit channels is compared on its own. With tolerance 8, 0x808080 and 0x878080
// are near, but 0x898080 is not.
bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class ImageLoad : public TempFolderTest
{
protected:
    // Each test has its own folder, and a later save to the same name replaces the file, so every
    // case in a loop reuses in.bmp.
    std::string save(const BmpBytes& bytes, const char* name = "in.bmp")
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

} // namespace

// The 16-bit cases allow 8 because a 5-bit 31 becomes 31 << 3 = 248 by shifting but 255 by
// scaling, a difference of 7.
TEST_F(ImageLoad, EveryVariantGivesThePixelsQtsDecoderGives)
{
    const struct {
        const char* what;
        BmpBytes bytes;
        BitmapImage::Format format;
        int tolerance;
    } cases[] = {
        {"1 bit", randomBmp(37, 5, 1, 0, {0x102030, 0xF0E0D0}), BitmapImage::Format::Mono, 0},
        {"4 bits", randomBmp(13, 4, 4), BitmapImage::Format::Indexed8, 0},
        {"8 bits", randomBmp(13, 4, 8), BitmapImage::Format::Indexed8, 0},
        {"8 bits, old header", coreHeaderBmp(9, 3), BitmapImage::Format::Indexed8, 0},
        // Qt widens 5 bits by a shift; we scale them to the full range (white stays white).
        {"16 bits 5-5-5", randomBmp(11, 3, 16), BitmapImage::Format::Rgb32, 8},
        {"16 bits 5-6-5 fields", bmpFile(3, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, randomBytes(16, 5)),
         BitmapImage::Format::Rgb32, 8},
        {"24 bits", randomBmp(70, 33, 24), BitmapImage::Format::Bgr24, 0},
        {"24 bits top-down", randomBmp(7, -4, 24), BitmapImage::Format::Bgr24, 0},
        {"24 bits, large header", withInfoHeader(randomBmp(13, 5, 24), 124), BitmapImage::Format::Bgr24, 0},
        {"32 bits", randomBmp(69, 33, 32), BitmapImage::Format::Bgrx32, 0},
        {"32 bits fields", bmpFile(3, 2, 32, 3, {0xFF0000, 0xFF00, 0xFF}, randomBytes(24, 6)),
         BitmapImage::Format::Bgrx32, 0},
        {"32 bits other fields", bmpFile(3, 2, 32, 3, {0xFF00, 0xFF0000, 0xFF000000}, randomBytes(24, 7)),
         BitmapImage::Format::Rgb32, 0},
    };
    for (const auto& c : cases) {
        QImage expected;
        // An assertion here ends the whole test, because a fixture Qt cannot read has nothing to
        // compare against.
        ASSERT_TRUE(expected.loadFromData(c.bytes.data(), static_cast<int>(c.bytes.size()), "BMP")) << c.what;
        BitmapImage fromFile, inMemory;
        ASSERT_EQ(fromFile.loadBmpFile(save(c.bytes)), 0) << c.what;
        ASSERT_EQ(inMemory.loadBmpData(c.bytes.data(), c.bytes.size()), 0) << c.what;
        // Both entry points, the file and the memory buffer, must agree with Qt and so with each
        // other.
        for (const BitmapImage* image : {&fromFile, &inMemory}) {
            EXPECT_EQ(image->format(), c.format) << c.what;
            ASSERT_EQ(image->width(), expected.width()) << c.what;
            ASSERT_EQ(image->height(), expected.height()) << c.what;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    ASSERT_TRUE(near(ourRgb(*image, x, y), expected.pixel(x, y) & 0xFFFFFF, c.tolerance))
                        << c.what << " pixel " << x << "," << y << ": " << std::hex << ourRgb(*image, x, y) << " "
                        << (expected.pixel(x, y) & 0xFFFFFF);
        }
        // Writing to a copy's pixels leaves the original alone; a file's colour rows become Rgb32.
        BitmapImage copy = fromFile;
        // Flips the first byte of the copy's first row. The original must still match the
        // in-memory load, which shows the copy holds its own pixels.
        copy.scanLine(0)[0] ^= 0xFF;
        EXPECT_EQ(ourRgb(fromFile, 0, 0), ourRgb(inMemory, 0, 0)) << c.what;
        // The last pixel lies in another row (every case has at least two rows), so the rest of
        // the copy must be unchanged.
        EXPECT_EQ(ourRgb(copy, copy.width() - 1, copy.height() - 1),
                  ourRgb(fromFile, copy.width() - 1, copy.height() - 1))
            << c.what;
    }
}

// Qt's RLE decoder leaves the pixels a run never reaches as it found them, so the fixture's
// pixels are written down here: what no run reaches is colour 0.
TEST_F(ImageLoad, RunLengthCodedPixelsAndThoseNoRunReaches)
{
    // Bottom row: 7 7 1 2 5; next: 9 9, a move one to the right, 3; the top row never reached.
    const BmpBytes rle8Runs = {2, 7, 0, 3, 1, 2, 5, 0, 0, 0, 2, 9, 0, 2, 1, 0, 1, 3, 0, 1};
    // Compression 1 is RLE8, with ten palette entries for indices 0 to 9.
    const BmpBytes bytes = bmpFile(
        5, 3, 8, 1, {0, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x404040, 0xC0C0C0, 0x123456, 0x654321},
        rle8Runs);
    // Rows are listed top first, so the file's bottom row is the last entry. In the middle row,
    // index 9 gives 0x654321 twice, the pixel skipped by the move and the one after the last run
    // stay 0, and index 3 gives 0x00FF00.
    const std::uint32_t expected[3][5] = {
        {0, 0, 0, 0, 0},
        {0x654321, 0x654321, 0, 0x00FF00, 0},
        {0xC0C0C0, 0xC0C0C0, 0xFFFFFF, 0xFF0000, 0x808080},
    };
    BitmapImage fromFile, inMemory;
    ASSERT_EQ(fromFile.loadBmpFile(save(bytes)), 0);
    ASSERT_EQ(inMemory.loadBmpData(bytes.data(), bytes.size()), 0);
    for (const BitmapImage* image : {&fromFile, &inMemory}) {
        EXPECT_EQ(image->format(), BitmapImage::Format::Indexed8);
        ASSERT_EQ(image->width(), 5);
        ASSERT_EQ(image->height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(ourRgb(*image, x, y), expected[y][x]) << "pixel " << x << "," << y;
    }
}

TEST_F(ImageLoad, PixelDataThatEndsEarlyIsRefusedWhateverTheOffsetSays)
{
    // Both helpers take the bytes by value, so the shared fixtures below stay whole.
    const auto cut = [](BmpBytes b, std::size_t bytes) {
        return BmpBytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(bytes));
    };
    const auto offset = [](BmpBytes b, std::uint32_t at) {
        putLe(b, 10, at, 4);
        return b;
    };
    const BmpBytes mono = randomBmp(64, 8, 1, 0, {0, 0xFFFFFF});
    const BmpBytes grey = randomBmp(9, 6, 8);
    const BmpBytes colour = randomBmp(9, 6, 24);
    // Each "a row missing" cut equals one row's stride: 28 bytes for colour (9 × 24 bits), 8 for
    // mono (64 × 1 bit) and 12 for grey (9 × 8 bits). Only the shortage, not the offset, can cause
    // the refusal.
    const struct {
        const char* what;
        BmpBytes bytes;
    } cases[] = {
        {"1 bit, last byte missing", cut(mono, 1)},
        {"4 bits, last byte missing", cut(randomBmp(9, 6, 4), 1)},
        {"8 bits, last byte missing", cut(grey, 1)},
        {"16 bits, last byte missing", cut(randomBmp(9, 6, 16), 1)},
        {"24 bits, last byte missing", cut(colour, 1)},
        {"32 bits fields, last byte missing",
         cut(bmpFile(3, 2, 32, 3, {0xFF00, 0xFF0000, 0xFF000000}, randomBytes(24, 6)), 1)},
        {"offset inside the header, a row missing", offset(cut(colour, 28), 20)},
        {"offset zero, a row missing", offset(cut(mono, 8), 0)},
        {"offset inside the palette, a row missing", offset(cut(grey, 12), 54 + 4)},
        {"offset past the end", offset(colour, static_cast<std::uint32_t>(colour.size() + 1))},
        {"offset far out", offset(colour, 0xFFFFFFF0u)},
        {"palette cut", BmpBytes(grey.begin(), grey.begin() + 54 + 100)},
        {"RLE8 without its end", bmpFile(4, 2, 8, 1, {0, 0xFFFFFF}, {2, 0, 2, 1, 0, 0, 4, 0})},
        {"RLE8 run of pixels cut", bmpFile(8, 1, 8, 1, {0, 0xFFFFFF}, {0, 6, 1, 1, 1})},
        {"RLE4 run of pixels cut", bmpFile(8, 1, 4, 2, {0, 0xFFFFFF}, {0, 8, 0x11})},
        {"header only", BmpBytes(mono.begin(), mono.begin() + 30)},
    };
    for (const auto& c : cases) {
        BitmapImage fromFile, inMemory;
        // Both entry points must give the same code and leave their image null.
        EXPECT_EQ(fromFile.loadBmpFile(save(c.bytes)), ecBadGraphicsFormat) << c.what;
        EXPECT_EQ(inMemory.loadBmpData(c.bytes.data(), c.bytes.size()), ecBadGraphicsFormat) << c.what;
        EXPECT_TRUE(fromFile.isNull() && inMemory.isNull()) << c.what;
    }
    // Complete files whose offset points back into the headers: the pixels follow the palette.
    BitmapImage image;
    // The temporary from offset lives until the end of the full expression, so its data stays
    // valid during the call. The length passed is that of the unchanged file.
    EXPECT_EQ(image.loadBmpData(offset(grey, 20).data(), grey.size()), 0);
    EXPECT_EQ(image.loadBmpData(offset(mono, 0).data(), mono.size()), 0);
}

TEST_F(ImageLoad, SizeLimitsFollowTheImageInMemory)
{
    // A 1200-dpi A4 scan of one bit per pixel (17 MB) loads; the file is sparse, all black.
    const int width = 9921, height = 14031;
    // Only the headers and palette are written, and truncate extends the file with zeros. Every
    // pixel is therefore index 0, which is black. The stride is (9921 + 31) / 32 × 4 = 1244 bytes,
    // and 1244 × 14031 comes to about 17.5 MB.
    BmpBytes head = bmpFile(width, height, 1, 0, {0, 0xFFFFFF}, {});
    const std::string scan = save(head, "scan.bmp");
    ASSERT_EQ(::truncate(scan.c_str(), static_cast<off_t>(head.size() + strideOf(width, 1) * height)), 0);
    BitmapImage image;
    ASSERT_EQ(image.loadBmpFile(scan), 0);
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    EXPECT_EQ(image.format(), BitmapImage::Format::Mono);

    // Genuinely too large: refused as such before anything is read or allocated.
    for (int bits : {1, 8, 24}) {
        // At 100000 × 100000 a 1-bit image needs 12500 × 100000 = 1.25 GB and a 24-bit one 300000
        // × 100000 = 30 GB. Only 64 pixel bytes follow, so ecOutOfMemory rather than
        // ecBadGraphicsFormat shows that the size was judged first.
        const BmpBytes huge = bmpFile(
            100000, 100000, bits, 0, bits == 1 ? std::vector<std::uint32_t>{0, 0xFFFFFF} : std::vector<std::uint32_t>{},
            BmpBytes(64, 0));
        EXPECT_EQ(image.loadBmpData(huge.data(), huge.size()), ecOutOfMemory) << bits;
        EXPECT_EQ(image.loadBmpFile(save(huge)), ecOutOfMemory) << bits;
    }
}

TEST_F(ImageLoad, ASmallImageInAHugeFileTakesTheImagesMemory)
{
    // A 4 × 4 colour image padded to 1 GiB (sparse): loading it in a child process must not
    // take anything near the file's size.
    const BmpBytes small = randomBmp(4, 4, 24);
    const std::string path = save(small, "padded.bmp");
    // 1 << 30 bytes is 1 GiB, added as a hole after the small image.
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BitmapImage image;
        ::_exit(image.loadBmpFile(path) == 0 && image.width() == 4 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and returns its resource usage. On Linux ru_maxrss is in
    // kilobytes, so the bound is 256 MiB.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "kilobytes at most"; // far below the 1 GiB file
}
