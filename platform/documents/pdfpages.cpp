// PDF pages through Poppler, each rendered straight at the fax resolution and the size that
// fills the line.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagelayout.h"

#include <poppler-qt6.h>

#include <QImage>

namespace {

// Poppler reports damage it repairs on stderr; the user is told about a document only when it
// cannot be converted, so its messages are kept, the last one for the problem text.
thread_local std::string lastPopplerMessage;

void keepPopplerMessage(const QString& message, const QVariant&) { lastPopplerMessage = message.toStdString(); }

class PdfPages : public DocumentPages
{
public:
    explicit PdfPages(std::unique_ptr<Poppler::Document> document) : document_(std::move(document)) {}

    int pageCount() const override { return document_->numPages(); }

    int readPage(int index, const PageRequest& request, DocumentPage& page, std::string& problem) override
    {
        const std::unique_ptr<Poppler::Page> pdfPage = document_->page(index);
        if (!pdfPage) {
            problem = "cannot be read";
            return ecBadGraphicsFormat;
        }
        const QSizeF points = pdfPage->pageSizeF(); // turned as the page is shown
        PageLayout layout;
        if (int rc = layoutPage(points.width() / 72, points.height() / 72, request, true, layout, problem); rc < 0)
            return rc;
        const double dpiX = layout.width * 72.0 / points.width();
        const double dpiY = layout.height * 72.0 / points.height();
        lastPopplerMessage.clear();
        const QImage image = pdfPage->renderToImage(dpiX, dpiY, 0, 0, layout.width, layout.height);
        if (image.isNull()) {
            problem = "cannot be drawn" + (lastPopplerMessage.empty() ? std::string() : " (" + lastPopplerMessage + ")");
            return ecBadGraphicsFormat;
        }
        page.faxNative = false;
        page.image = BitmapImage(image);
        return ecOK;
    }

private:
    std::unique_ptr<Poppler::Document> document_;
};

} // namespace

int openPdfPages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem)
{
    if (int rc = checkReadable(path, problem); rc < 0)
        return rc;
    Poppler::setDebugErrorFunction(keepPopplerMessage, QVariant());
    lastPopplerMessage.clear();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromStdString(path));
    if (!document) {
        problem = "not a readable PDF" + (lastPopplerMessage.empty() ? std::string() : " (" + lastPopplerMessage + ")");
        return ecBadGraphicsFormat;
    }
    if (document->isLocked()) {
        problem = "the PDF is encrypted and needs a password";
        return ecBadGraphicsFormat;
    }
    if (document->numPages() <= 0) {
        problem = "the PDF has no pages";
        return ecBadGraphicsFormat;
    }
    // Grey edges on text and lines, which the threshold pattern turns into black and white.
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    pages = std::make_unique<PdfPages>(std::move(document));
    return ecOK;
}
