#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A bitmap in memory, in one of the layouts the fax converter reads: one bit per pixel (most
// significant bit first), eight-bit palette indices, 32-bit 0xffRRGGBB pixels, or, for plain
// 24-bit and 32-bit BMP files, their own rows as stored: bytes B, G, R (Bgr24) or B, G, R and an
// unused byte (Bgrx32). Those are kept as read, since decoding a colour page costs many times
// its thresholding. Rows are numbered top row first, each bytesPerLine() long. Copies share the
// pixels until one is changed.
class BitmapImage
{
public:
    enum class Format { Null, Mono, Indexed8, Rgb32, Bgr24, Bgrx32 };

    // Images whose pixels would take more memory than this are refused as too large
    // (ecOutOfMemory): a 1200-dpi A4 scan of one bit per pixel takes about 17 MB.
    static constexpr std::uint64_t MaxPixelBytes = 256u << 20;

    BitmapImage();
    ~BitmapImage();
    BitmapImage(const BitmapImage& other);
    BitmapImage& operator=(const BitmapImage& other);

    // New white-filled bitmaps (mono: palette 0 black, 1 white, every bit 1). A null bitmap when
    // the size is not positive or the memory cannot be had.
    static BitmapImage createMono(int width, int height);
    static BitmapImage createRgb32(int width, int height);

    // Loads a Windows BMP file (1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, RLE4, RLE8
    // or bit fields). Every byte of the image must be in the file: 0; ecBadGraphicsFormat when
    // the file cannot be opened, is not such a BMP, or holds less pixel data than its image
    // needs; ecOutOfMemory when the image is too large (above) or its memory cannot be had; the
    // I/O code of a read failure. Memory follows the image's size, never the file's.
    // `problem`, when given, says in words why a too large image was refused.
    int loadBmpFile(const std::string& path, std::string* problem = nullptr);
    // The same from bytes in memory.
    int loadBmpData(const std::uint8_t* data, std::size_t size);

    bool isNull() const;
    Format format() const;
    int width() const;
    int height() const;
    int depth() const; // bits per pixel: 1, 8, 24 or 32; 0 when null
    std::size_t bytesPerLine() const;
    const std::uint8_t* constScanLine(int y) const;
    // Changing pixels of a file's own colour rows first turns them into Rgb32.
    std::uint8_t* scanLine(int y);
    // The palette of a mono or indexed bitmap as 0xAARRGGBB.
    std::vector<std::uint32_t> colorTable() const;

    // The pixels and their layout; filled by the loader and the create functions.
    struct Pixels;
    explicit BitmapImage(std::shared_ptr<Pixels> pixels);

private:
    void detach();

    std::shared_ptr<Pixels> FPixels; // null for a null bitmap
};

// The pixels of a BitmapImage. Rows lie `stride` bytes apart, the top row first unless
// `bottomUp` (a BMP file's own order).
struct BitmapImage::Pixels {
    BitmapImage::Format format = BitmapImage::Format::Null;
    int width = 0;
    int height = 0;
    int depth = 0;
    std::size_t stride = 0;
    bool bottomUp = false;
    std::unique_ptr<std::uint8_t[]> bytes; // height × stride
    std::vector<std::uint32_t> palette;

    // Room for the rows, uninitialised; false when the memory cannot be had.
    bool allocate();
};
