/*
 * Builds the input files the document tests convert and reads back what the converter wrote. PDFs
 * come two ways: writeSamplePdf draws pages through QPdfWriter, which needs the QGuiApplication
 * that ensureGuiApplication creates once, while writeTextCasesPdf hand-assembles raw PDF objects
 * that minimalPdf numbers and indexes by byte offset. writeTiff writes one TIFF directory per
 * TiffPageSpec, choosing bit depth, samples and photometric from the image format and handing the
 * rows to writeRows. On the reading side, decodeApf and pageFlags go through apfReadDocument, and
 * pageData returns the raw bytes after a 64-byte header.
 */
#include "documentfixtures.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// Creates the application object only when none exists, so every test may call it. argc and argv
// are static because Qt requires them to stay valid for the application's whole life, which
// outlasts this call; the object is never deleted.
void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "documents_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

// LeakSanitizer looks this hook up by its C name and ignores leaks whose stack passes through
// libfontconfig.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// At 300 dpi device units are pixels of an A4 page about 2480 by 3508, so every coordinate below
// is in those pixels, with y growing downwards.
void writeSamplePdf(const std::string& path, int pages)
{
    ensureGuiApplication();
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The open painter already holds the first page, so newPage is needed only between pages;
        // a count below 1 draws nothing.
        if (page > 1)
            writer.newPage();
        // Pixel size 90 is 90 device pixels at 300 dpi, about 21.6 points; the family is looked up
        // by name and the system may substitute another.
        QFont font("DejaVu Sans");
        font.setPixelSize(90);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(250, 400), QString("Invoice 4711, page %1").arg(page));
        for (int k = 0; k < 4; ++k) {
            // Pen widths are 2, 8, 14 and 20 pixels for k = 0 to 3, and each line's right end
            // drops 40 pixels per page number, so pages differ in more than their title: on page 2
            // the first line runs from (250, 600) to (2200, 680).
            painter.setPen(QPen(Qt::black, 2 + 6 * k));
            painter.drawLine(250, 600 + 120 * k, 2200, 600 + 120 * k + 40 * page);
        }
        // A dark (60) and a light (150) grey give the thresholding in the tests two mid tones to
        // meet besides black and white.
        painter.fillRect(QRect(300, 1300, 900, 500), QColor(60, 60, 60));
        painter.fillRect(QRect(1300, 1300, 700, 500), QColor(150, 150, 150));
        // Half transparent, over the paper and over the grey box: drawn as the paper shows through.
        painter.fillRect(QRect(1800, 1500, 500, 700), QColor(20, 20, 20, 128));
        painter.drawText(QPointF(250, 3300), "Signed: J. Smith");
    }
    // Ending the painter closes the last page and completes the file before the function returns.
    painter.end();
}

namespace {

// Wraps data as a stream object whose /Length is data's byte count, with the extra dictionary
// entries before the closing >>; "abc" gives << /Length 3  >>, then stream, abc, endstream. The
// newline before endstream is not counted.
std::string pdfStream(const std::string& data, const std::string& dictionary = {})
{
    return "<< /Length " + std::to_string(data.size()) + " " + dictionary + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

// Numbers objects from 1 in vector order, records each one's byte offset, then writes an xref
// table with the free entry 0 plus one line per object, and a trailer whose /Root is object 1. Two
// objects give the subsection "0 3" and /Size 3.
std::string minimalPdf(const std::vector<std::string>& objects, const std::string& trailerExtra)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before appending, so it is the object's first byte; the first object sits at 9,
        // right after the 9-byte header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // startxref must name the byte offset of the word xref, so it is read before the table is
    // appended.
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        // %010zu pads to ten digits, so each entry is exactly the 20 bytes the cross-reference
        // format requires: offset 9 becomes "0000000009 00000 n " and a newline. The 24-byte
        // buffer holds that and the terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // trailerExtra goes into the trailer dictionary verbatim.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra
           + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Page content in PDF units on a 612 by 792 page, origin bottom left. Grey and render mode persist
// past ET, so they are reset explicitly ("0 g", "0 Tr") and other state is kept inside q…Q. The
// Type 3 font scales its 100-unit glyphs by 0.2, so at size 1 "abab" draws four 20-unit shapes.
// The soft mask's luminosity is 0.2 except for a white box at 50,140 of 200 by 40, so the masked
// text is faint outside that box. The last line sets mode 7: the text becomes the clip, and the
// following 500 by 100 fill shows only through "Clip mode".
void writeTextCasesPdf(const std::string& path)
{
    const std::string content =
        "BT /F1 24 Tf 50 780 Td (Render 0 plain) Tj ET\n"
        "BT /F1 24 Tf 0.5 g 50 750 Td (Grey text) Tj ET 0 g\n"
        "BT /F1 24 Tf 1 Tr 50 720 Td (Stroked) Tj ET\n"
        "BT /F1 24 Tf 2 Tr 50 690 Td (Filled and stroked) Tj ET\n"
        "BT /F1 24 Tf 3 Tr 50 660 Td (Invisible) Tj ET\n"
        "BT /F1 24 Tf 0 Tr 50 630 Td (After invisible) Tj ET\n"
        "q /Half gs BT /F1 24 Tf 50 600 Td (Half transparent) Tj ET Q\n"
        "q 0.6 g 40 565 300 28 re f /Multiply gs 0.5 g BT /F1 24 Tf 50 570 Td (Multiplied) Tj ET Q\n"
        "q 40 540 200 8 re W n BT /F1 24 Tf 50 535 Td (Clipped through the middle) Tj ET Q\n"
        "BT /F1 30 Tf -10 500 Td (Off the left edge) Tj ET\n"
        "BT /F1 30 Tf 500 470 Td (Off the right edge) Tj ET\n"
        "BT /F1 30 Tf 200 780 Td (Off the top) Tj ET\n"
        "BT /F1 30 Tf 200 -10 Td (Off the bottom) Tj ET\n"
        "BT /F1 20 Tf 0.7071 0.7071 -0.7071 0.7071 300 300 Tm (Turned text) Tj ET\n"
        "BT /F1 20 Tf 1 0 0 1 100.25 400 Tm (Quarter points) Tj ET\n"
        "BT /F1 20 Tf 1 0 0 1 100 380 Tm (Whole points) Tj ET\n"
        "q /Group Do Q\n"
        "q /Pattern cs /Tile scn 50 200 400 60 re f Q\n"
        "q /Masked gs BT /F1 36 Tf 50 150 Td (Soft masked text) Tj ET Q\n"
        "BT /F2 1 Tf 50 100 Td (abab) Tj ET\n"
        "BT /F1 12 Tf 7 Tr 50 60 Td (Clip mode) Tj ET 0 0 500 100 re f\n";
    // Given to the group form and the tiling pattern as their own resources so that /F1 resolves
    // inside them.
    const std::string font = "/Font << /F1 5 0 R >>";
    // Position in this vector is object number minus one, and every reference such as 5 0 R or 12
    // 0 R relies on it; inserting an object shifts all later numbers.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 12 0 R >> /ExtGState << /Half 6 0 R /Multiply 7 0 R /Masked 10 0 R >> /XObject << /Group 8 0 R >> "
        "/Pattern << /Tile 9 0 R >> >> >>",
        pdfStream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>",
        "<< /Type /ExtGState /BM /Multiply >>",
        pdfStream("BT /F1 24 Tf 50 440 Td (In a transparency group) Tj ET 0.5 g 40 400 300 30 re f",
                  "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /I true >> "
                  "/Resources << "
                      + font + " >>"),
        pdfStream("BT /F1 10 Tf 2 5 Td (Tile) Tj ET", "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                      "/BBox [0 0 30 20] /XStep 30 /YStep 20 /Resources << "
                                                          + font + " >>"),
        "<< /Type /ExtGState /SMask << /S /Luminosity /G 11 0 R >> >>",
        pdfStream("0.2 g 0 0 612 792 re f 1 g 50 140 200 40 re f",
                  "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >>"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.2 0 0 0.2 0 0] /CharProcs << /a 13 0 "
        "R /b 14 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths "
        "[100 100] /Resources << >> >>",
        pdfStream("100 0 0 0 100 100 d1 0 0 100 100 re f"),
        pdfStream("100 0 0 0 100 100 d1 10 10 m 90 50 l 10 90 l f"),
    };
    // Binary mode keeps the bytes, and so the xref offsets, exact; the temporary stream closes at
    // the end of the statement.
    std::ofstream(path, std::ios::binary) << minimalPdf(objects);
}

// Index 0 is white and 1 black through the colour table, and fill(0) starts all white. A pixel is
// black when its cell (x / (7+seed), y / (5+seed)) has a coordinate sum divisible by 3 and (31x +
// 17y + seed) mod 11 is below 7. With seed 1, pixel (0, 0) is in cell (0, 0), sum 0, and 1 mod 11
// is 1, so it is black.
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

// One buffer of TIFFScanlineSize bytes is reused for each row, written in order 0 to height - 1.
// RGB32 pixels are unpacked to R, G, B bytes, dropping the fourth; other rows are copied byte for
// byte, since Mono's most significant bit first and Grayscale8's one byte per pixel match the TIFF
// scanline.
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
            // Flips every bit when the caller says index 0 is dark, so that stored 0 still means
            // white under MINISWHITE.
            if (invertMono)
                for (auto& b : row)
                    b = static_cast<std::uint8_t>(~b);
        }
        // With compression, libtiff takes scanlines only in increasing row order, which the loop
        // keeps.
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
}

} // namespace

// Each page becomes its own directory marked FILETYPE_PAGE, and every field is set again per page
// because TIFFWriteDirectory starts a fresh directory. Returns false only when TIFFOpen fails.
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
        // Mono is 1 bit with 1 sample, Grayscale8 8 bits with 1 sample; any other format is tagged
        // as 8-bit RGB with three samples.
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, mono ? 1 : 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, mono || grey ? 1 : 3);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
        // One-bit pages as a scanner writes them: 0 is white.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     mono   ? PHOTOMETRIC_MINISWHITE
                     : grey ? PHOTOMETRIC_MINISBLACK
                            : PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // A mono page goes in one strip of all its rows; others use 16-row strips, so 450 grey
        // rows make 29 strips, 28 full and one of 2.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, mono ? image.height() : 16);
        // Resolution tags are written only for a positive xDpi; the tests pass 0 to leave the
        // resolution out.
        if (page.xDpi > 0) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.xDpi);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.yDpi);
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // The picture's palette says 0 white, 1 black, which is what MINISWHITE stores.
        writeRows(tiff, image, mono && qGray(image.color(0)) < 128);
        // Closes the current page; the next loop pass fills a new directory.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

// All or nothing: the document is read once, then each page decoded by index; a failed read, or a
// failure on any page, returns an empty list, discarding pages already decoded. Problem texts are
// dropped.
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

// Page flags in stored order, taken from each page header; empty unless apfReadDocument returns 0.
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

// Reads the whole file and drops its first 64 bytes, so a 100-byte file gives 36; a file of 64
// bytes or fewer, or one that does not open, gives an empty vector.
std::vector<std::uint8_t> pageData(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses stop the declaration being parsed as a function.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.size() > 64 ? std::vector<std::uint8_t>(bytes.begin() + 64, bytes.end()) : std::vector<std::uint8_t>{};
}
