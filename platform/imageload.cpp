#include "platform/imageload.h"

#include "fax/components/adexcept_codes.h"
#include "platform/ioresult.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Decoded images above this many megabytes are refused before anything is allocated.
constexpr int AllocationLimitMb = 256;

// Brings a decoded image into one of the three layouts; others become 32-bit pixels.
QImage normalised(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_MonoLSB:
        return image.convertToFormat(QImage::Format_Mono);
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

std::uint32_t le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The decoder fills missing rows of a cut-off file with whatever it likes; a scanned page that
// lost its end must be refused instead. True when the headers promise more uncompressed pixel
// data than the file holds, or an empty image.
bool truncatedOrEmpty(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize)
{
    if (headSize < 30 || head[0] != 'B' || head[1] != 'M')
        return false; // the decoder will refuse it
    const std::uint32_t offBits = le(head + 10, 4);
    const std::uint32_t infoSize = le(head + 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {
        width = le(head + 18, 2);
        height = static_cast<std::int16_t>(le(head + 20, 2));
        bits = le(head + 24, 2);
    } else if (infoSize >= 40 && headSize >= 34) {
        width = static_cast<std::int32_t>(le(head + 18, 4));
        height = static_cast<std::int32_t>(le(head + 22, 4));
        bits = le(head + 28, 2);
        compression = le(head + 30, 4);
    } else {
        return false;
    }
    if (width <= 0 || height == 0)
        return true;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || bits == 0 || bits > 32)
        return false;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    return fileSize < offBits + stride * rows;
}

int readBmp(QIODevice* device, QImage& out)
{
    std::uint8_t head[34] = {};
    const qint64 headSize = device->peek(reinterpret_cast<char*>(head), sizeof head);
    if (headSize <= 0 || truncatedOrEmpty(head, static_cast<std::size_t>(headSize), static_cast<std::uint64_t>(device->size())))
        return ecBadGraphicsFormat;

    QImageReader reader(device, "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(AllocationLimitMb);
    errno = 0;
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) {
        if (reader.error() == QImageReader::DeviceError && errno != 0)
            return ioResultFromErrno(errno);
        return ecBadGraphicsFormat;
    }
    out = normalised(std::move(image));
    return out.isNull() ? ecBadGraphicsFormat : ecOK;
}

} // namespace

BitmapImage::BitmapImage() : FImage(std::make_unique<QImage>()) {}
BitmapImage::~BitmapImage() = default;
BitmapImage::BitmapImage(const BitmapImage& other) : FImage(std::make_unique<QImage>(*other.FImage)) {}
BitmapImage::BitmapImage(const QImage& image) : FImage(std::make_unique<QImage>(normalised(image))) {}

BitmapImage& BitmapImage::operator=(const BitmapImage& other)
{
    *FImage = *other.FImage;
    return *this;
}

BitmapImage BitmapImage::createMono(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    return BitmapImage(image);
}

BitmapImage BitmapImage::createRgb32(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return BitmapImage(image);
}

int BitmapImage::loadBmpFile(const std::string& path)
{
    // A file that cannot be opened counts as no bitmap at all, as the loader reports it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ecBadGraphicsFormat;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ecBadGraphicsFormat;
    }
    return readBmp(&file, *FImage);
}

int BitmapImage::loadBmpData(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readBmp(&buffer, *FImage);
}

bool BitmapImage::isNull() const { return FImage->isNull(); }

BitmapImage::Format BitmapImage::format() const
{
    switch (FImage->format()) {
    case QImage::Format_Mono: return Format::Mono;
    case QImage::Format_Indexed8: return Format::Indexed8;
    case QImage::Format_RGB32: return Format::Rgb32;
    default: return Format::Null;
    }
}

int BitmapImage::width() const { return FImage->width(); }
int BitmapImage::height() const { return FImage->height(); }
int BitmapImage::depth() const { return FImage->isNull() ? 0 : FImage->depth(); }
std::size_t BitmapImage::bytesPerLine() const { return static_cast<std::size_t>(FImage->bytesPerLine()); }
const std::uint8_t* BitmapImage::constScanLine(int y) const { return FImage->constScanLine(y); }
std::uint8_t* BitmapImage::scanLine(int y) { return FImage->scanLine(y); }

std::vector<std::uint32_t> BitmapImage::colorTable() const
{
    const QList<QRgb> table = FImage->colorTable();
    return std::vector<std::uint32_t>(table.begin(), table.end());
}

const QImage& BitmapImage::qimage() const { return *FImage; }
