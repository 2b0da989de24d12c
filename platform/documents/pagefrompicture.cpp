/*
 * Turns a decoded QImage into a DocumentPage. A picture that is already a fax page goes through
 * unscaled, with its width and fine flag recorded. Any other picture is sized by layoutPage and
 * resized to that layout before conversion. Both paths first flatten transparency onto white.
 */
#include "platform/documents/pagefrompicture.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagebitmap.h"
#include "platform/documents/pagelayout.h"

#include <QImage>

namespace {

// Transparent pixels would turn black once their colour is read without alpha.
QImage onWhitePaper(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return picture;
    QImage flat = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < flat.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < flat.width(); ++x) {
            const int a = qAlpha(pixel[x]);
            // Blends over white with rounding: a = 0 gives 255, a = 255 keeps c, and a = 128 over
            // c = 0 gives (0 + 32385 + 127) / 255 = 127.
            const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            pixel[x] = qRgb(over(qRed(pixel[x])), over(qGreen(pixel[x])), over(qBlue(pixel[x])));
        }
    }
    return flat.convertToFormat(QImage::Format_RGB32);
}

} // namespace

int pageFromPicture(const QImage& picture, double xDpi, double yDpi, const PageRequest& request, DocumentPage& page,
                    std::string& problem)
{
    if (picture.isNull()) {
        problem = "the picture cannot be decoded";
        return ecBadGraphicsFormat;
    }
    // A zero, negative or NaN value fails these tests. Both axes then take DefaultImageDpi, so a
    // picture that states only one axis counts as stating none.
    if (!(xDpi > 0) || !(yDpi > 0))
        xDpi = yDpi = DefaultImageDpi;
    bool fine = false;
    // For example, 1728 pixels wide at 204 x 196 dpi is taken as a fine fax page, and its width
    // becomes the line width.
    if (isFaxPage(picture.width(), xDpi, yDpi, fine)) {
        page.faxNative = true;
        page.lineWidth = static_cast<unsigned>(picture.width());
        page.fine = fine;
        page.image = bitmapFromPicture(onWhitePaper(picture));
        return page.image.isNull() ? ecOutOfMemory : ecOK;
    }
    PageLayout layout;
    // With fill false the picture keeps its physical size: 800 x 600 pixels at 200 dpi is 4 x 3
    // inches, which lays out as 816 x 294 at normal resolution.
    if (int rc = layoutPage(picture.width() / xDpi, picture.height() / yDpi, request, false, layout, problem); rc < 0)
        return rc;
    const QImage flat = onWhitePaper(picture);
    page.faxNative = false;
    // The picture is scaled only when its size differs from the layout. Ignoring the aspect ratio
    // is right here because layoutPage already kept the proportions.
    page.image = bitmapFromPicture(
        flat.size() == QSize(layout.width, layout.height)
            ? flat
            : flat.scaled(layout.width, layout.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return page.image.isNull() ? ecOutOfMemory : ecOK;
}
