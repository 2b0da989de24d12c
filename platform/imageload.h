#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;

// A bitmap in memory, in one of the layouts the fax converter reads: one bit per pixel (most
// significant bit first), eight-bit palette indices, 32-bit 0xffRRGGBB pixels, or, for plain
// 24-bit and 32-bit BMP files, their own rows as stored: bytes B, G, R (Bgr24) or B, G, R and an
// unused byte (Bgrx32). Those are read straight from the file's bytes, since decoding a colour
// page costs many times its thresholding. Rows are numbered top row first, each
// bytesPerLine() long. Copies share the pixels until one is changed.
class BitmapImage
{
public:
    enum class Format { Null, Mono, Indexed8, Rgb32, Bgr24, Bgrx32 };

    BitmapImage();
    ~BitmapImage();
    BitmapImage(const BitmapImage& other);
    BitmapImage& operator=(const BitmapImage& other);

    // New white-filled bitmaps (mono: palette 0 black, 1 white, every bit 1).
    static BitmapImage createMono(int width, int height);
    static BitmapImage createRgb32(int width, int height);

    // Loads a Windows BMP file. 0; ecBadGraphicsFormat when the file cannot be opened or is not
    // a BMP this loader reads (an absurd size included); the I/O code of a read failure.
    int loadBmpFile(const std::string& path);
    // The same from bytes in memory.
    int loadBmpData(const std::uint8_t* data, std::size_t size);

    bool isNull() const;
    Format format() const;
    int width() const;
    int height() const;
    int depth() const; // bits per pixel: 1, 8, 24 or 32; 0 when null
    std::size_t bytesPerLine() const;
    const std::uint8_t* constScanLine(int y) const;
    // Changing pixels of a file's own rows first turns them into Rgb32.
    std::uint8_t* scanLine(int y);
    // The palette of a mono or indexed bitmap as 0xAARRGGBB.
    std::vector<std::uint32_t> colorTable() const;

    // Loads through the general decoder only, never in place (for tests that compare the two).
    int loadBmpDataDecoded(const std::uint8_t* data, std::size_t size);

    // For the platform layer and tools only (a file's own rows become Rgb32 first).
    const QImage& qimage() const;
    explicit BitmapImage(const QImage& image);

    struct RawRows;

private:
    void toDecoded() const;

    mutable std::unique_ptr<QImage> FImage;
    mutable std::shared_ptr<const RawRows> FRaw; // set when the rows are the file's own
};
