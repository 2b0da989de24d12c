/*
 * Renders text into a greyscale QImage using non-antialiased Qt fonts, then packs it into one-bit
 * rows in which any grey value below 128 becomes a set bit. TMonoTextBitmap keeps a font and an
 * image in its Impl. SetFont or SetFontSize shape the font, SetSize creates a white 96 dpi image,
 * DrawText repaints it, and CopyRows packs it into the caller's memory. DrawSystemGlyph stands
 * apart from the class: it picks the largest system font whose line fits the height, checks that
 * the character has a real glyph, then draws and packs it the same way into a TGlyphImage.
 */
#include "platform/images/textdraw.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cstring>

namespace {
// 96 dots per inch, as a screen: point sizes keep their usual meaning.
constexpr int kDotsPerMeter = 3780;

// An empty name keeps Qt's default family, and a size of 0 or less keeps its default point size;
// bold and italic are always copied.
QFont toQFont(const TFont& font)
{
    QFont q;
    if (!font.Name.empty()) {
        q.setFamily(QString::fromStdString(font.Name));
        // Names of fonts that Linux systems rarely have still get the right kind of face.
        if (font.Name.find("Courier") != std::string::npos)
            q.setStyleHint(QFont::TypeWriter);
        else
            q.setStyleHint(QFont::SansSerif);
    }
    if (font.Size > 0)
        q.setPointSize(font.Size);
    q.setBold(font.Bold);
    q.setItalic(font.Italic);
    // Fax pixels are black or white: grey edges would only be thresholded away unevenly.
    q.setStyleStrategy(QFont::NoAntialias);
    return q;
}
} // namespace

struct TMonoTextBitmap::Impl {
    QFont font;
    QImage image; // greyscale, text drawn black on white
};

TMonoTextBitmap::TMonoTextBitmap() : d(std::make_unique<Impl>())
{
    // Set here as well, so a bitmap drawn before any SetFont call still gets hard-edged glyphs.
    d->font.setStyleStrategy(QFont::NoAntialias);
}

TMonoTextBitmap::~TMonoTextBitmap() = default;

bool TMonoTextBitmap::Available()
{
    // Drawing fonts needs a QGuiApplication, so both a plain QCoreApplication and no application
    // at all give false.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void TMonoTextBitmap::SetFont(const TFont& font)
{
    d->font = toQFont(font);
}

int TMonoTextBitmap::FontSize() const
{
    return d->font.pointSize();
}

void TMonoTextBitmap::SetFontSize(int points)
{
    if (points > 0)
        d->font.setPointSize(points);
}

int TMonoTextBitmap::TextHeight(std::string_view) const
{
    // The text is ignored. The height comes from the font's ascent plus descent, measured on a 1x1
    // probe with the surface's 96 dpi, so point sizes convert exactly as in DrawText: 12 points
    // become 16 pixels per em.
    QImage probe(1, 1, QImage::Format_Grayscale8);
    probe.setDotsPerMeterX(kDotsPerMeter);
    probe.setDotsPerMeterY(kDotsPerMeter);
    QFontMetrics metrics(d->font, &probe);
    return metrics.ascent() + metrics.descent();
}

void TMonoTextBitmap::SetSize(int width, int height)
{
    // Negative sizes become 0, which gives a null image. DrawText then returns at once, and
    // CopyRows writes nothing.
    FWidth = width > 0 ? width : 0;
    FHeight = height > 0 ? height : 0;
    d->image = QImage(FWidth, FHeight, QImage::Format_Grayscale8);
    d->image.setDotsPerMeterX(kDotsPerMeter);
    d->image.setDotsPerMeterY(kDotsPerMeter);
    d->image.fill(Qt::white);
}

void TMonoTextBitmap::DrawText(std::string_view utf8)
{
    if (d->image.isNull())
        return;
    // Cleared on every call, so a shorter text leaves no pixels of the previous one behind.
    d->image.fill(Qt::white);
    QPainter painter(&d->image);
    painter.setFont(d->font);
    painter.setPen(Qt::black);
    // Metrics are taken against the image so they match the painter's resolution; drawing at y =
    // ascent puts the top of the tallest glyphs on row 0.
    const QFontMetrics metrics(d->font, &d->image);
    painter.drawText(0, metrics.ascent(), QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void TMonoTextBitmap::CopyRows(uint8_t* dest) const
{
    const int stride = RowStride();
    // The caller must supply RowStride() * Height() bytes. All are zeroed first because only ink
    // bits are ORed in, and the padding at the end of each row must stay 0.
    std::memset(dest, 0, static_cast<size_t>(stride) * FHeight);
    for (int y = 0; y < FHeight; ++y) {
        const uchar* src = d->image.constScanLine(y);
        uint8_t* row = dest + static_cast<size_t>(y) * stride;
        // Pixel x lands in byte x / 8 at bit 7 - x % 8. For x = 10 that is byte 1, mask 0x20.
        for (int x = 0; x < FWidth; ++x)
            if (src[x] < 128)
                row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
}

namespace {

// Whether the fonts Qt would draw `text` with have a glyph for each of its characters (glyph 0
// is the "missing" box).
bool fontsHaveGlyphs(const QString& text, const QFont& font)
{
    // Laying out one line makes Qt choose fallback fonts, so the glyph runs show the glyphs that
    // would really be drawn.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

// The system font at the largest pixel size whose line fits `height` pixels.
QFont glyphFont(int height)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleStrategy(QFont::NoAntialias);
    // Shrinks the pixel size from `height` until the font's line height fits. For example, with
    // height 20, if size 20 gives a line of 23 and size 17 a line of 20, the loop stops at 17. If
    // nothing fits, the font is left at size 2.
    for (int size = height; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= height)
            break;
    }
    return font;
}

} // namespace

bool DrawSystemGlyph(char32_t ch, int height, TGlyphImage& out)
{
    if (!TMonoTextBitmap::Available() || height <= 0)
        return false;
    const QString text = QString::fromUcs4(&ch, 1);
    const QFont font = glyphFont(height);
    if (!fontsHaveGlyphs(text, font))
        return false;
    const QFontMetrics metrics(font);
    // A character with no advance still gets one column, so the image is never empty.
    const int width = std::max(1, metrics.horizontalAdvance(text));
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the scanlines are
        // read below.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), text);
    }
    out.Width = width;
    out.Height = height;
    // Rows here are padded only to whole bytes, not to 32 bits as RowStride is. Width 10 gives 2
    // bytes per row.
    const int stride = (width + 7) / 8;
    out.Rows.assign(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uchar* src = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            if (src[x] < 128)
                out.Rows[static_cast<size_t>(y) * stride + (x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
    return true;
}
