// Document input: one page bitmap at a time through the bitmap reader.

#include "fax/convert/awfaxcvt_document.h"

#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt_bitmapreader.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

// The record is reached through cvt->InputData; dcInitDocumentConverter creates it and
// dcDoneDocumentConverter deletes it.
struct DocumentReaderData {
    DocumentKind Kind = DocumentKind::Pdf;
    DocumentOpener Opener;
    std::vector<PageRange> Ranges;
    std::unique_ptr<DocumentPages> Pages;
    std::vector<int> Selected; // page numbers from 1, in the order they are converted
    std::size_t Current = 0;   // index into Selected
    BitmapReaderData Bitmap;
    std::string Problem;
    // The converter's own line; a fax page taken as it stands changes them for its rows.
    unsigned LineWidth = StandardWidth;
    unsigned MarginLeft = 0;
    bool FineMode = false;
};

DocumentReaderData* readerOf(const TAbsFaxCvt* cvt)
{
    return static_cast<DocumentReaderData*>(cvt->InputData);
}

// Reads a number of at most six digits at `at`; false when there is none.
bool readNumber(const std::string& text, std::size_t& at, int& value)
{
    // "1234567" reads 123456 and then fails because another digit follows, so longer numbers are
    // refused rather than cut. "12a" gives 12 and true, and an empty text gives false.
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
        value = value * 10 + (text[at++] - '0');
    return at > start && (at >= text.size() || text[at] < '0' || text[at] > '9');
}

std::string pageText(const DocumentReaderData& r, int page)
{
    // Problems in an Image document carry no "page N: " prefix.
    return r.Kind == DocumentKind::Image ? std::string() : "page " + std::to_string(page) + ": ";
}

// Loads page Selected[index], sets the line for it and opens the bitmap reader on it.
int loadPage(TAbsFaxCvt* cvt, DocumentReaderData& r, std::size_t index)
{
    // Resetting first frees the previous page's bitmap, so at most one page is held while the next
    // is read.
    r.Bitmap = BitmapReaderData{}; // the previous page goes before the next one is read
    const int number = r.Selected[index];
    DocumentPage page;
    std::string problem;
    const PageRequest request{r.LineWidth, r.MarginLeft, r.FineMode};
    // Selected holds page numbers from 1, while readPage takes an index from 0.
    if (int rc = r.Pages->readPage(number - 1, request, page, problem); rc < 0) {
        r.Problem = pageText(r, number) + (problem.empty() ? "cannot be read" : problem);
        return rc;
    }
    // A fax-native page keeps its own width and resolution and gets no margin. Other pages use the
    // settings saved at open, not cvt's current ones, which an earlier fax-native page may have
    // changed.
    cvt->LineWidth = page.faxNative ? page.lineWidth : r.LineWidth;
    cvt->FineMode = page.faxNative ? page.fine : r.FineMode;
    cvt->MarginLeft = page.faxNative ? 0 : r.MarginLeft;

    r.Bitmap.BitmapCopy = page.image;
    // The handle points into r.Bitmap itself, so it stays valid only while r.Bitmap stays where it
    // is.
    r.Bitmap.BitmapHandle = &r.Bitmap.BitmapCopy;
    // The page is already at the fax resolution: never widened or halved again. A fax page fills
    // the line and is not moved.
    const std::uint16_t options = cvt->OptionBits;
    // The options are turned off only for the open and then restored, so the caller's settings
    // apply again to later pages.
    acOptionsOff(cvt, coDoubleWidth | coHalfHeight | (page.faxNative ? coCenterImage : 0));
    const int rc = bitmapReaderOpen(cvt, r.Bitmap);
    cvt->OptionBits = options;
    // Progress counts pages: InputDone is the number of pages before this one.
    cvt->InputSize = static_cast<int>(r.Selected.size());
    cvt->InputDone = static_cast<int>(index);
    if (rc < 0)
        r.Problem = pageText(r, number) + "cannot be read";
    return rc;
}

} // namespace

bool parsePageSelection(const std::string& text, std::vector<PageRange>& ranges, std::string& problem)
{
    ranges.clear();
    std::size_t at = 0;
    while (true) {
        PageRange range;
        // Page 0 is refused. "1-3,7,10-" parses to {1,3}, {7,7} and {10,0}.
        if (!readNumber(text, at, range.first) || range.first < 1)
            break;
        range.last = range.first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            // An open end ("5-") is allowed only before a comma or at the end of the text.
            if (at >= text.size() || text[at] == ',')
                range.last = 0;
            else if (!readNumber(text, at, range.last) || range.last < range.first)
                break;
        }
        ranges.push_back(range);
        if (at == text.size())
            return true;
        // Any separator other than a comma fails, and so does a trailing comma, because the next
        // pass finds no number.
        if (text[at++] != ',')
            break;
    }
    problem = "'" + text + "' is not a list of pages such as 1-3,7 or 5-";
    // On failure the list is emptied, so a caller never keeps a partial list.
    ranges.clear();
    return false;
}

bool selectPages(const std::vector<PageRange>& ranges, int count, std::vector<int>& pages, std::string& problem)
{
    pages.clear();
    const std::vector<PageRange> all{PageRange{1, 0}};
    // No ranges means the single range 1 to the end. With 5 pages, {2,0} and {1,1} give 2, 3, 4,
    // 5, 1, and repeated pages are kept.
    for (const PageRange& range : ranges.empty() ? all : ranges) {
        const int last = range.last == 0 ? count : range.last;
        if (last > count || range.first > count) {
            // The message names the larger number: 4-9 in a 5-page document gives "page 9 asked
            // for, but the document has 5 pages".
            problem = "page " + std::to_string(std::max(range.first, last)) + " asked for, but the document has "
                      + std::to_string(count) + (count == 1 ? " page" : " pages");
            return false;
        }
        for (int page = range.first; page <= last; ++page) {
            // The cap counts every selected page, repeats included.
            if (pages.size() >= static_cast<std::size_t>(MaxApfPages)) {
                problem = "more than " + std::to_string(MaxApfPages) + " pages, more than an APF file can hold";
                return false;
            }
            pages.push_back(page);
        }
    }
    return true;
}

int dcInitDocumentConverter(TAbsFaxCvt*& cvt, DocumentKind kind, DocumentOpener opener, std::vector<PageRange> pages)
{
    auto* data = new (std::nothrow) DocumentReaderData;
    if (data == nullptr)
        return ecOutOfMemory;
    data->Kind = kind;
    data->Opener = std::move(opener);
    data->Ranges = std::move(pages);
    // An empty default extension means the file name is used as given, found by case only. On
    // failure the record is freed here, because no converter holds it.
    if (int rc = acInitFaxConverter(cvt, data, dcGetDocumentRasterLine, dcOpenDocument, dcCloseDocument, ""); rc < 0) {
        delete data;
        return rc;
    }
    return ecOK;
}

void dcDoneDocumentConverter(TAbsFaxCvt*& cvt)
{
    if (cvt == nullptr)
        return;
    // The record is freed before acDoneFaxConverter, which deletes cvt and nulls the pointer.
    delete readerOf(cvt);
    cvt->InputData = nullptr;
    acDoneFaxConverter(cvt);
}

int dcOpenDocument(TAbsFaxCvt* cvt, const char* fileName)
{
    DocumentReaderData& r = *readerOf(cvt);
    r.Problem.clear();
    if (!r.Opener) {
        r.Problem = "this program reads no such documents";
        return ecBadGraphicsFormat;
    }
    // An opener that succeeds but yields no pages is also treated as ecBadGraphicsFormat, and
    // Pages is cleared in both cases.
    if (int rc = r.Opener(r.Kind, fileName != nullptr ? fileName : "", r.Pages, r.Problem); rc < 0 || !r.Pages) {
        r.Pages.reset();
        return rc < 0 ? rc : ecBadGraphicsFormat;
    }
    const int count = r.Pages->pageCount();
    int rc = ecOK;
    if (count <= 0) {
        r.Problem = "the document has no pages";
        rc = ecBadGraphicsFormat;
    } else if (!selectPages(r.Ranges, count, r.Selected, r.Problem)) {
        rc = ecInvalidPageNumber;
    }
    if (rc == ecOK) {
        // The caller's line settings are captured once here, because loadPage overwrites cvt's
        // settings for fax-native pages.
        r.LineWidth = cvt->LineWidth;
        r.MarginLeft = cvt->MarginLeft;
        r.FineMode = cvt->FineMode;
        r.Current = 0;
        rc = loadPage(cvt, r, 0);
    }
    if (rc < 0)
        dcCloseDocument(cvt); // a failed open leaves nothing to close
    return rc;
}

void dcCloseDocument(TAbsFaxCvt* cvt)
{
    DocumentReaderData& r = *readerOf(cvt);
    r.Bitmap = BitmapReaderData{};
    r.Pages.reset();
    r.Selected.clear();
}

int dcGetDocumentRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages)
{
    DocumentReaderData& r = *readerOf(cvt);
    const int rc = bitmapReaderReadLine(cvt, r.Bitmap, data, len, endOfPage, morePages);
    cvt->InputSize = static_cast<int>(r.Selected.size()); // pages, not the bitmap's bytes
    // InputDone counts the current page as done once its end is reported.
    cvt->InputDone = static_cast<int>(r.Current + (endOfPage ? 1 : 0));
    if (rc < 0 || !endOfPage)
        return rc;
    // The next page is loaded inside the read that ends the current page, so a load failure is
    // returned by that read. After the last page, the bitmap is freed at once.
    morePages = r.Current + 1 < r.Selected.size();
    if (morePages)
        return loadPage(cvt, r, ++r.Current);
    r.Bitmap = BitmapReaderData{};
    return ecOK;
}

std::string dcDocumentProblem(const TAbsFaxCvt* cvt)
{
    // A null converter yields an empty problem.
    const DocumentReaderData* r = cvt != nullptr ? readerOf(cvt) : nullptr;
    return r != nullptr ? r->Problem : std::string();
}
