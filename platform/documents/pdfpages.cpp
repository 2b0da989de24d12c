// PDF pages through Poppler, each drawn straight in grey at the fax resolution and at the size
// that fills the line. Poppler's C++ binding draws eight-bit grey, a quarter of the memory of
// the 32-bit colour that its Qt binding draws, and needs no window system.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagelayout.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QImage>

namespace {

// Poppler reports damage it repairs on stderr; the user is told about a document only when it
// cannot be converted, so its messages are kept, the last one for the problem text.
void keepPopplerMessage(const std::string& message, void* closure) { *static_cast<std::string*>(closure) = message; }

std::string withDetail(const std::string& text, const std::string& detail)
{
    return detail.empty() ? text : text + " (" + detail + ")";
}

// The page's pixels stay in Poppler's image, which the picture owns from here: eight-bit
// palette indices into a grey ramp, the layout the bitmap reader thresholds without a copy.
QImage greyPicture(poppler::image* drawn)
{
    static const QList<QRgb> greys = [] {
        QList<QRgb> ramp;
        for (int g = 0; g < 256; ++g)
            ramp.append(qRgb(g, g, g));
        return ramp;
    }();
    QImage picture(reinterpret_cast<uchar*>(drawn->data()), drawn->width(), drawn->height(), drawn->bytes_per_row(),
                   QImage::Format_Indexed8, [](void* info) { delete static_cast<poppler::image*>(info); }, drawn);
    picture.setColorTable(greys);
    return picture;
}

class PdfPages : public DocumentPages
{
public:
    PdfPages(std::unique_ptr<poppler::document> document, std::unique_ptr<std::string> messages)
        : document_(std::move(document)), messages_(std::move(messages))
    {
        // Grey fills and pictures come out grey, for the threshold pattern to turn into black
        // and white. Edges are drawn without antialiasing: on a one-bit page grey edges only add
        // pattern noise to the type, and they double the drawing time.
        renderer_.set_image_format(poppler::image::format_gray8);
        renderer_.set_render_hint(poppler::page_renderer::antialiasing, false);
        renderer_.set_render_hint(poppler::page_renderer::text_antialiasing, false);
    }

    int pageCount() const override { return document_->pages(); }

    int readPage(int index, const PageRequest& request, DocumentPage& page, std::string& problem) override
    {
        const std::unique_ptr<poppler::page> pdfPage(document_->create_page(index));
        if (!pdfPage) {
            problem = "cannot be read";
            return ecBadGraphicsFormat;
        }
        // Drawn turned as the page asks; its box is given unturned.
        const poppler::rectf box = pdfPage->page_rect();
        const bool turned = pdfPage->orientation() == poppler::page::landscape ||
                            pdfPage->orientation() == poppler::page::seascape;
        const double widthPoints = turned ? box.height() : box.width();
        const double heightPoints = turned ? box.width() : box.height();
        PageLayout layout;
        if (int rc = layoutPage(widthPoints / 72, heightPoints / 72, request, true, layout, problem); rc < 0)
            return rc;
        messages_->clear();
        auto drawn = std::make_unique<poppler::image>(renderer_.render_page(
            pdfPage.get(), layout.width * 72.0 / widthPoints, layout.height * 72.0 / heightPoints, 0, 0, layout.width,
            layout.height));
        if (!drawn->is_valid() || drawn->format() != poppler::image::format_gray8) {
            problem = withDetail("cannot be drawn", *messages_);
            return ecBadGraphicsFormat;
        }
        page.faxNative = false;
        page.image = BitmapImage(greyPicture(drawn.release()));
        return ecOK;
    }

private:
    std::unique_ptr<poppler::document> document_;
    std::unique_ptr<std::string> messages_;
    poppler::page_renderer renderer_;
};

} // namespace

int openPdfPages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem)
{
    if (int rc = checkReadable(path, problem); rc < 0)
        return rc;
    auto messages = std::make_unique<std::string>();
    poppler::set_debug_error_function(keepPopplerMessage, messages.get());
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document) {
        problem = withDetail("not a readable PDF", *messages);
        return ecBadGraphicsFormat;
    }
    if (document->is_locked()) {
        problem = "the PDF is encrypted and needs a password";
        return ecBadGraphicsFormat;
    }
    if (document->pages() <= 0) {
        problem = "the PDF has no pages";
        return ecBadGraphicsFormat;
    }
    pages = std::make_unique<PdfPages>(std::move(document), std::move(messages));
    return ecOK;
}
