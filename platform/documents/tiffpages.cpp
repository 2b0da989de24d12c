// TIFF pages through libtiff: every directory a page, any compression libtiff decodes, the
// resolution tags honoured.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagefrompicture.h"
#include "platform/documents/pagelayout.h"

#include <QImage>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <set>

namespace {

// libtiff's messages go to the reader, not to stderr: errors make the problem text.
struct TiffMessages {
    // Set by keepError and cleared before each page is read, so a problem text names only the
    // latest libtiff error for that page.
    std::string lastError;
};

// Formats into a fixed buffer, so a longer message is cut at 511 characters; returning 1 keeps
// libtiff from passing it on to its global handler.
int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<TiffMessages*>(user)->lastError = std::string(module != nullptr ? module : "") + ": " + text;
    return 1;
}

// Warnings are dropped: only errors make a page or file fail.
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Defaults are an uncompressed one-bit page with 0 meaning white; a resolution of 0 means the file
// gave none.
struct Geometry {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, compression = COMPRESSION_NONE;
    double xDpi = 0, yDpi = 0;
};

Geometry geometryOf(TIFF* tiff)
{
    Geometry g;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &g.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &g.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &g.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &g.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &g.compression);
    // A file without a photometric tag is read as 0 meaning white.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &g.photometric))
        g.photometric = PHOTOMETRIC_MINISWHITE;
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Both resolutions must be present and the unit not "none"; centimetres become inches, so 80
    // per cm gives 203.2 dpi.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)
        && unit != RESUNIT_NONE) {
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        g.xDpi = x * perInch;
        g.yDpi = y * perInch;
    }
    return g;
}

// One bit, one sample, either polarity; other one-bit layouts go through the RGBA reader.
bool isBilevel(const Geometry& g)
{
    return g.bits == 1 && g.samples == 1
           && (g.photometric == PHOTOMETRIC_MINISWHITE || g.photometric == PHOTOMETRIC_MINISBLACK);
}

bool isGrey(const Geometry& g)
{
    return g.bits == 8 && g.samples == 1 && g.photometric == PHOTOMETRIC_MINISBLACK;
}

// Bilevel and eight-bit grey strips row by row; everything else through libtiff's RGBA reader.
int decode(TIFF* tiff, const Geometry& g, QImage& image)
{
    // Tiled pages are never read by scanline, even when bilevel or grey.
    const bool rows = !TIFFIsTiled(tiff) && (isBilevel(g) || isGrey(g));
    if (rows) {
        image = QImage(static_cast<int>(g.width), static_cast<int>(g.height),
                       isGrey(g) ? QImage::Format_Grayscale8 : QImage::Format_Mono);
        // libtiff writes a whole scanline into each row, so a row wider than the image's is
        // refused; a 1728-pixel bilevel row is 216 bytes in both.
        if (image.isNull() || TIFFScanlineSize(tiff) > image.bytesPerLine())
            return ecBadGraphicsFormat;
        if (!isGrey(g)) {
            // Index 0 is a pixel bit of 0: white for min-is-white, black for min-is-black.
            const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
            image.setColorTable(g.photometric == PHOTOMETRIC_MINISWHITE ? QList<QRgb>{white, black}
                                                                        : QList<QRgb>{black, white});
        }
        // Rows are read in order from the top, sample 0, as strip decoding needs.
        for (std::uint32_t y = 0; y < g.height; ++y)
            if (TIFFReadScanline(tiff, image.scanLine(static_cast<int>(y)), y, 0) < 0)
                return ecBadGraphicsFormat;
        return ecOK;
    }
    image = QImage(static_cast<int>(g.width), static_cast<int>(g.height), QImage::Format_RGBA8888);
    // libtiff fills width × height words in one run, so the image rows must have no padding.
    if (image.isNull() || image.bytesPerLine() != static_cast<qsizetype>(g.width) * 4)
        return ecBadGraphicsFormat;
    // Packed A B G R words are the bytes R G B A in memory.
    if (!TIFFReadRGBAImageOriented(tiff, g.width, g.height, reinterpret_cast<std::uint32_t*>(image.bits()),
                                   ORIENTATION_TOPLEFT, 0))
        return ecBadGraphicsFormat;
    return ecOK;
}

class TiffPages : public DocumentPages
{
public:
    // Takes over the open handle, closed in the destructor; the messages live as long as it
    // because the error handler writes into them.
    TiffPages(TIFF* tiff, std::unique_ptr<TiffMessages> messages, int count)
        : tiff_(tiff), messages_(std::move(messages)), count_(count)
    {}
    ~TiffPages() override { TIFFClose(tiff_); }

    int pageCount() const override { return count_; }

    int readPage(int index, const PageRequest& request, DocumentPage& page, std::string& problem) override
    {
        // Cleared first so that an error from an earlier page is not reported against this one.
        messages_->lastError.clear();
        // Page indexes count directories from 0.
        if (!TIFFSetDirectory(tiff_, static_cast<tdir_t>(index)))
            return fail(problem, "cannot be read");
        const Geometry g = geometryOf(tiff_);
        // Checked before decoding so that an unsupported codec gets its own problem text with its
        // number.
        if (!TIFFIsCODECConfigured(g.compression))
            return fail(problem, "compression " + std::to_string(g.compression) + " cannot be decoded");
        // Scaling works on 32-bit pixels whatever the page was stored as.
        if (int rc = checkDecodedSize(g.width, g.height, 4, problem); rc < 0)
            return rc;
        QImage image;
        // Any decode failure, whatever its code, is reported as a format problem.
        if (decode(tiff_, g, image) < 0)
            return fail(problem, "cannot be decoded");
        return pageFromPicture(image, g.xDpi, g.yDpi, request, page, problem);
    }

private:
    // Adds libtiff's last error in brackets, when there is one, and always returns the format
    // error.
    int fail(std::string& problem, const std::string& what)
    {
        problem = what + (messages_->lastError.empty() ? std::string() : " (" + messages_->lastError + ")");
        return ecBadGraphicsFormat;
    }

    TIFF* tiff_;
    std::unique_ptr<TiffMessages> messages_;
    int count_;
};

// Walks the directory chain once. A chain that comes back to a directory it has passed would
// make a document without end: libtiff stops reading there, and a chain that goes on where
// libtiff stopped is refused rather than cut short.
int countPages(TIFF* tiff, TiffMessages& messages, int& count, std::string& problem)
{
    // Each directory offset is remembered; for a chain A, B, A the third pass finds A again and
    // sets looped with count 3, and the file is refused.
    std::set<std::uint64_t> seen;
    count = 0;
    bool looped = false;
    do {
        looped = !seen.insert(TIFFCurrentDirOffset(tiff)).second;
        ++count;
    } while (!looped && TIFFReadDirectory(tiff));
    // A clean end reads no further directory and is the last one; otherwise an error text
    // mentioning a loop, or none at all, is reported as a loop, and any other names the page after
    // the last counted.
    if (looped || !TIFFLastDirectory(tiff)) {
        problem = messages.lastError.empty() || messages.lastError.find("loop") != std::string::npos
                      ? "the TIFF file's pages loop back on themselves"
                      : "page " + std::to_string(count + 1) + " cannot be read (" + messages.lastError + ")";
        return ecBadGraphicsFormat;
    }
    return ecOK;
}

} // namespace

int openTiffPages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem)
{
    if (int rc = checkReadable(path, problem); rc < 0)
        return rc;
    // Made before opening, since the error handler holds a pointer to it from the first read.
    auto messages = std::make_unique<TiffMessages>();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, messages.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    // "m": read, not mapped; a file shortened by another program meanwhile must not crash us.
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    // The options are only needed while opening.
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        problem = "not a readable TIFF file"
                  + (messages->lastError.empty() ? std::string() : " (" + messages->lastError + ")");
        return ecBadGraphicsFormat;
    }
    int count = 0;
    // Until TiffPages owns the handle, it is closed here on failure.
    if (int rc = countPages(tiff, *messages, count, problem); rc < 0) {
        TIFFClose(tiff);
        return rc;
    }
    pages = std::make_unique<TiffPages>(tiff, std::move(messages), count);
    return ecOK;
}
