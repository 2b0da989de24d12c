// PDF pages through Poppler, each drawn straight in grey at the fax resolution and at the size
// that fills the line. Poppler's C++ binding draws eight-bit grey, a quarter of the memory of
// the 32-bit colour that its Qt binding draws, and needs no Qt. Drawing is nearly all
// of the work, so the next page is drawn on a second thread while this one is drawn and coded.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagebitmap.h"
#include "platform/documents/pagelayout.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <array>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Poppler reports damage it repairs on stderr; the user is told about a document only when it
// cannot be converted, so its messages are kept, the last one for the problem text.
struct PopplerMessages {
    std::mutex lock;
    std::string last;

    std::string take()
    {
        const std::lock_guard hold(lock);
        return std::exchange(last, {});
    }
};

void keepPopplerMessage(const std::string& message, void* closure)
{
    auto* messages = static_cast<PopplerMessages*>(closure);
    const std::lock_guard hold(messages->lock);
    messages->last = message;
}

// Poppler has one message function for the process, so there is one place for its messages.
PopplerMessages& popplerMessages()
{
    static PopplerMessages messages;
    static const bool installed = (poppler::set_debug_error_function(keepPopplerMessage, &messages), true);
    (void)installed;
    return messages;
}

std::string withDetail(const std::string& text, const std::string& detail)
{
    return detail.empty() ? text : text + " (" + detail + ")";
}

// A document of its own and a renderer: Poppler draws one page of a document at a time.
struct Lane {
    std::mutex busy;
    std::unique_ptr<poppler::document> document; // opened when first needed
    poppler::page_renderer renderer;

    Lane()
    {
        // Grey fills and pictures come out grey, for the threshold pattern to turn into black
        // and white. Edges are drawn without antialiasing: on a one-bit page grey edges only
        // add pattern noise to the type, and they double the drawing time.
        renderer.set_image_format(poppler::image::format_gray8);
        renderer.set_render_hint(poppler::page_renderer::antialiasing, false);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, false);
    }
};

struct DrawnPage {
    int rc = ecOK;
    std::string problem;
    BitmapImage bitmap;
};

DrawnPage drawPage(Lane& lane, const std::string& path, int index, const PageRequest& request)
{
    const std::lock_guard hold(lane.busy);
    PopplerMessages& messages = popplerMessages();
    DrawnPage result;
    if (!lane.document)
        lane.document.reset(poppler::document::load_from_file(path));
    const std::unique_ptr<poppler::page> pdfPage(lane.document ? lane.document->create_page(index) : nullptr);
    if (!pdfPage) {
        result.problem = withDetail("cannot be read", messages.take());
        result.rc = ecBadGraphicsFormat;
        return result;
    }
    // Drawn turned as the page asks; its box is given unturned.
    const poppler::rectf box = pdfPage->page_rect();
    const bool turned =
        pdfPage->orientation() == poppler::page::landscape || pdfPage->orientation() == poppler::page::seascape;
    const double widthPoints = turned ? box.height() : box.width();
    const double heightPoints = turned ? box.width() : box.height();
    PageLayout layout;
    if (result.rc = layoutPage(widthPoints / 72, heightPoints / 72, request, true, layout, result.problem);
        result.rc < 0)
        return result;
    const poppler::image drawn =
        lane.renderer.render_page(pdfPage.get(), layout.width * 72.0 / widthPoints, layout.height * 72.0 / heightPoints,
                                  0, 0, layout.width, layout.height);
    if (!drawn.is_valid() || drawn.format() != poppler::image::format_gray8) {
        result.problem = withDetail("cannot be drawn", messages.take());
        result.rc = ecBadGraphicsFormat;
        return result;
    }
    result.bitmap = bitmapFromGrey(reinterpret_cast<const std::uint8_t*>(drawn.const_data()), drawn.width(),
                                   drawn.height(), static_cast<std::size_t>(drawn.bytes_per_row()));
    if (result.bitmap.isNull())
        result.rc = ecOutOfMemory;
    return result;
}

bool sameRequest(const PageRequest& a, const PageRequest& b)
{
    return a.lineWidth == b.lineWidth && a.marginLeft == b.marginLeft && a.fine == b.fine;
}

class PdfPages : public DocumentPages
{
public:
    PdfPages(std::string path, std::unique_ptr<poppler::document> document)
        : path_(std::move(path)), count_(document->pages())
    {
        lanes_[0].document = std::move(document);
    }

    int pageCount() const override { return count_; }

    // Pages are drawn at most two at a time: the one asked for and the one after it. Any other
    // drawing still under way is waited for and dropped, so memory holds a few pages at most.
    int readPage(int index, const PageRequest& request, DocumentPage& page, std::string& problem) override
    {
        startDrawing(index, request);
        if (index + 1 < count_)
            startDrawing(index + 1, request);
        DrawnPage drawn = pending_.at(index).drawn.get();
        for (auto it = pending_.begin(); it != pending_.end();)
            it = it->first == index + 1 ? std::next(it) : pending_.erase(it);
        if (drawn.rc < 0) {
            problem = drawn.problem;
            return drawn.rc;
        }
        page.faxNative = false;
        page.image = drawn.bitmap;
        return ecOK;
    }

private:
    struct Pending {
        PageRequest request;
        std::future<DrawnPage> drawn;
    };

    void startDrawing(int index, const PageRequest& request)
    {
        if (auto it = pending_.find(index); it != pending_.end()) {
            if (sameRequest(it->second.request, request))
                return;
            pending_.erase(it);
        }
        Lane& lane = lanes_[static_cast<std::size_t>(index) % lanes_.size()];
        pending_[index] = Pending{request, std::async(std::launch::async, [this, &lane, index, request] {
                                      return drawPage(lane, path_, index, request);
                                  })};
    }

    std::string path_;
    int count_;
    std::array<Lane, 2> lanes_;
    std::map<int, Pending> pending_; // last, so that drawing under way ends before the lanes go
};

} // namespace

int openPdfPages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem)
{
    if (int rc = checkReadable(path, problem); rc < 0)
        return rc;
    PopplerMessages& messages = popplerMessages();
    messages.take();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document) {
        problem = withDetail("not a readable PDF", messages.take());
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
    pages = std::make_unique<PdfPages>(path, std::move(document));
    return ecOK;
}
