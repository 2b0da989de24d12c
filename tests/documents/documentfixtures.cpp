#include "documentfixtures.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <iterator>

void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "documents_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

void writeSamplePdf(const std::string& path, int pages)
{
    ensureGuiApplication();
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        QFont font("DejaVu Sans");
        font.setPixelSize(90);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(250, 400), QString("Invoice 4711, page %1").arg(page));
        for (int k = 0; k < 4; ++k) {
            painter.setPen(QPen(Qt::black, 2 + 6 * k));
            painter.drawLine(250, 600 + 120 * k, 2200, 600 + 120 * k + 40 * page);
        }
        painter.fillRect(QRect(300, 1300, 900, 500), QColor(60, 60, 60));
        painter.fillRect(QRect(1300, 1300, 700, 500), QColor(150, 150, 150));
        // Half transparent, over the paper and over the grey box: drawn as the paper shows through.
        painter.fillRect(QRect(1800, 1500, 500, 700), QColor(20, 20, 20, 128));
        painter.drawText(QPointF(250, 3300), "Signed: J. Smith");
    }
    painter.end();
}

QImage faxPicture(int width, int rows, int seed)
{
    QImage image(width, rows, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (((x / (7 + seed)) + (y / (5 + seed))) % 3 == 0 && (x * 31 + y * 17 + seed) % 11 < 7)
                image.setPixel(x, y, 1);
    return image;
}

namespace {

void writeRows(TIFF* tiff, const QImage& image, bool invertMono)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    for (int y = 0; y < image.height(); ++y) {
        if (image.format() == QImage::Format_RGB32) {
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row[3 * x] = static_cast<std::uint8_t>(qRed(in[x]));
                row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
                row[3 * x + 2] = static_cast<std::uint8_t>(qBlue(in[x]));
            }
        } else {
            std::memcpy(row.data(), image.constScanLine(y), row.size());
            if (invertMono)
                for (auto& b : row)
                    b = static_cast<std::uint8_t>(~b);
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
}

} // namespace

bool writeTiff(const std::string& path, const std::vector<TiffPageSpec>& pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    for (const TiffPageSpec& page : pages) {
        const QImage& image = page.image;
        const bool mono = image.format() == QImage::Format_Mono;
        const bool grey = image.format() == QImage::Format_Grayscale8;
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, mono ? 1 : 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, mono || grey ? 1 : 3);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
        // One-bit pages as a scanner writes them: 0 is white.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     mono   ? PHOTOMETRIC_MINISWHITE
                     : grey ? PHOTOMETRIC_MINISBLACK
                            : PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, mono ? image.height() : 16);
        if (page.xDpi > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.xDpi);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.yDpi);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // The picture's palette says 0 white, 1 black, which is what MINISWHITE stores.
        writeRows(tiff, image, mono && qGray(image.color(0)) < 128);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

std::vector<DecodedPage> decodeApf(const std::string& path)
{
    std::vector<DecodedPage> pages;
    ApfDocument doc;
    std::string problem;
    if (apfReadDocument(path, doc, problem) < 0)
        return pages;
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        DecodedPage page;
        if (apfDecodePage(path, doc, i, page, problem) < 0)
            return {};
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<std::uint16_t> pageFlags(const std::string& path)
{
    std::vector<std::uint16_t> flags;
    ApfDocument doc;
    std::string problem;
    if (apfReadDocument(path, doc, problem) == 0)
        for (const ApfPage& page : doc.pages)
            flags.push_back(page.header.PageFlags);
    return flags;
}

std::vector<std::uint8_t> pageData(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.size() > 64 ? std::vector<std::uint8_t>(bytes.begin() + 64, bytes.end()) : std::vector<std::uint8_t>{};
}
