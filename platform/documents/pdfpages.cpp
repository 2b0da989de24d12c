// PDF pages through Poppler's Splash renderer, each drawn in eight-bit grey at the fax resolution
// and at the size that fills the line, and handed on in one bit. Its own page renderer is used rather than the C++
// binding's, which builds a new renderer for every page (fonts loaded again each time) and
// copies the finished picture twice; here each drawing lane keeps one renderer and its page
// memory for the whole document. Drawing is nearly all of the work, so the next page is drawn
// on a second lane while this one is drawn and coded.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagelayout.h"
#include "platform/documents/pdfrenderer.h"
#include "platform/images/thresholdpattern.h"

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Poppler reports damage it repairs through one callback for the process; the user is told
// about a document only when it cannot be converted, so the last message is kept for the problem
// text. Poppler's settings are process-wide too, made when the first document is opened.
struct PopplerProcess {
    std::mutex lock;
    std::string last;

    std::string take()
    {
        const std::lock_guard hold(lock);
        return std::exchange(last, {});
    }
};

PopplerProcess& popplerProcess()
{
    static PopplerProcess process;
    return process;
}

void keepPopplerMessage(ErrorCategory, Goffset, const char* message)
{
    PopplerProcess& process = popplerProcess();
    const std::lock_guard hold(process.lock);
    process.last = message != nullptr ? message : "";
}

std::unique_ptr<PDFDoc> openDocument(const std::string& path)
{
    static std::mutex opening;
    {
        const std::lock_guard hold(opening);
        setErrorCallback(keepPopplerMessage);
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
    }
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
}

std::string withDetail(const std::string& text, const std::string& detail)
{
    return detail.empty() ? text : text + " (" + detail + ")";
}

// The grey of a pixel drawn over white paper, exactly as Splash composes it.
inline int onPaper(int colour, int alpha)
{
    const int x = (255 - alpha) * 255 + alpha * colour;
    return (x + (x >> 8) + 0x80) >> 8;
}

// For each row of the pattern and each eight columns: the pixels whose threshold is above 0,
// which are the pixels that black ink (grey 0) makes black.
struct InkMasks {
    std::uint8_t at[32][4];
};

constexpr InkMasks buildInkMasks()
{
    InkMasks masks{};
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column)
            if (Thresholds.at[column][row] > 0)
                masks.at[row][column / 8] |= static_cast<std::uint8_t>(0x80 >> (column % 8));
    return masks;
}

constexpr InkMasks Ink = buildInkMasks();
constexpr std::uint64_t HighBits = 0x8080808080808080ull;

// Eight pixels of one 64-bit word each (first pixel in the lowest byte) that are untouched paper,
// or drawn opaque in black or in colours too light for any threshold, are decided at once: the
// common case of type on paper. 0..255 black bits (first pixel highest), or -1 to look at each.
int blackOfEight(std::uint64_t alphas, std::uint64_t colours, int row, int column)
{
    static_assert(3 * 128 > MaxThreshold);
    if constexpr (std::endian::native != std::endian::little)
        return -1;
    const std::uint64_t opaque = ((alphas & HighBits) >> 7) * 0xFF; // 0xFF where the top bit is set
    if (alphas != opaque)
        return -1; // partly transparent pixels
    const std::uint64_t grey = (colours & alphas) | ~alphas;
    const std::uint64_t zero = ~(((grey & ~HighBits) + ~HighBits) | grey) & HighBits;
    if (((grey & HighBits) | zero) != HighBits)
        return -1; // a dark grey
    const auto firstHighest = static_cast<std::uint8_t>(((zero >> 7) * 0x8040201008040201ull) >> 56);
    return firstHighest & Ink.at[row & 31][(column & 31) / 8];
}

// True when none of 64 pixels has been drawn on: most of a page, passed over a line at a time.
bool untouched64(const std::uint8_t* alpha)
{
    std::uint64_t any = 0;
    for (int i = 0; i < 64; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, alpha + i, 8);
        any |= eight;
    }
    return any == 0;
}

// The drawn page on white paper, turned into one bit against the converter's threshold pattern
// right here on the drawing lane: the converter then only copies rows, and a page waiting to be
// coded takes an eighth of the memory.
BitmapImage oneBitRows(const SplashBitmap& drawn)
{
    const int width = drawn.getWidth();
    const int height = drawn.getHeight();
    BitmapImage mono = BitmapImage::createMono(width, height); // white: bits 1
    if (mono.isNull())
        return mono;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* colour = drawn.getDataPtr() + static_cast<std::ptrdiff_t>(y) * drawn.getRowSize();
        const std::uint8_t* alpha = drawn.getAlphaPtr() + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* out = mono.scanLine(y);
        for (int x = 0; x < width; x += 8) {
            if (x % 64 == 0 && x + 64 <= width && untouched64(alpha + x)) {
                x += 56;
                continue;
            }
            const int count = std::min(8, width - x);
            int black = -1;
            if (count == 8) {
                std::uint64_t alphas;
                std::memcpy(&alphas, alpha + x, 8);
                if (alphas == 0)
                    continue; // untouched paper; the colour plane is not even read
                std::uint64_t colours;
                std::memcpy(&colours, colour + x, 8);
                black = blackOfEight(alphas, colours, y, x);
            }
            if (black < 0) {
                black = 0;
                for (int i = 0; i < count; ++i)
                    if (3 * onPaper(colour[x + i], alpha[x + i]) < Thresholds.at[(x + i) & 31][y & 31])
                        black |= 0x80 >> i;
            }
            out[x / 8] = static_cast<std::uint8_t>(~black);
        }
    }
    return mono;
}

// A document of its own and a renderer: Poppler draws one page of a document at a time.
struct Lane {
    std::mutex busy;
    std::unique_ptr<PDFDoc> document; // opened when first needed
    std::unique_ptr<GreyRenderer> renderer;
};

struct DrawnPage {
    int rc = ecOK;
    std::string problem;
    BitmapImage bitmap;
};

bool prepareLane(Lane& lane, const std::string& path)
{
    if (!lane.document)
        lane.document = openDocument(path);
    if (!lane.document->isOk())
        return false;
    if (!lane.renderer) {
        lane.renderer = std::make_unique<GreyRenderer>();
        lane.renderer->startDoc(lane.document.get());
    }
    return true;
}

DrawnPage drawPage(Lane& lane, const std::string& path, int index, const PageRequest& request)
{
    const std::lock_guard hold(lane.busy);
    PopplerProcess& messages = popplerProcess();
    DrawnPage result;
    Page* pdfPage = prepareLane(lane, path) ? lane.document->getPage(index + 1) : nullptr;
    if (pdfPage == nullptr) {
        result.problem = withDetail("cannot be read", messages.take());
        result.rc = ecBadGraphicsFormat;
        return result;
    }
    // Drawn turned as the page asks; its box is given unturned.
    const PDFRectangle* box = pdfPage->getCropBox();
    const bool turned = pdfPage->getRotate() == 90 || pdfPage->getRotate() == 270;
    const double boxWidth = box->x2 - box->x1;
    const double boxHeight = box->y2 - box->y1;
    const double widthPoints = turned ? boxHeight : boxWidth;
    const double heightPoints = turned ? boxWidth : boxHeight;
    PageLayout layout;
    if (result.rc = layoutPage(widthPoints / 72, heightPoints / 72, request, true, layout, result.problem);
        result.rc < 0)
        return result;
    lane.document->displayPageSlice(lane.renderer.get(), index + 1, layout.width * 72.0 / widthPoints,
                                    layout.height * 72.0 / heightPoints, 0, false, true, false, 0, 0, layout.width,
                                    layout.height);
    const SplashBitmap* drawn = lane.renderer->getBitmap();
    if (drawn == nullptr || drawn->getAlphaPtr() == nullptr || drawn->getWidth() != layout.width
        || drawn->getHeight() != layout.height) {
        result.problem = withDetail("cannot be drawn", messages.take());
        result.rc = ecBadGraphicsFormat;
        return result;
    }
    result.bitmap = oneBitRows(*drawn);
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
    PdfPages(std::string path, std::unique_ptr<PDFDoc> document)
        : path_(std::move(path)), count_(document->getNumPages())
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
    PopplerProcess& messages = popplerProcess();
    messages.take();
    std::unique_ptr<PDFDoc> document = openDocument(path);
    if (!document->isOk()) {
        problem = document->getErrorCode() == errEncrypted ? "the PDF is encrypted and needs a password"
                                                           : withDetail("not a readable PDF", messages.take());
        return ecBadGraphicsFormat;
    }
    if (document->getNumPages() <= 0) {
        problem = "the PDF has no pages";
        return ecBadGraphicsFormat;
    }
    pages = std::make_unique<PdfPages>(path, std::move(document));
    return ecOK;
}
