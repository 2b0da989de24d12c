#include "fax/convert/awfaxcvt_text.h"

#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt_textdecode.h"
#include "platform/files/linereader.h"
#include "platform/images/textdraw.h"
#include "platform/ioresult.h"
#include "platform/platformerror.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

TextReaderData::TextReaderData() = default;
TextReaderData::~TextReaderData() = default;

namespace {

TextReaderData* reader(TAbsFaxCvt* cvt)
{
    return static_cast<TextReaderData*>(cvt->InputData);
}

constexpr char kFormFeed = '\f';
constexpr size_t kMaxLineChars = 255;
// Bytes of a line held: 255 characters of up to four bytes each; the rest is skipped as read
// (form feeds excepted: the reader ends a line at each, so that every one counts).
constexpr size_t kMaxLineBytes = 4 * kMaxLineChars + 4;

// A line cut at kMaxLineBytes may end inside a UTF-8 character; that partial character is
// dropped, so the line still reads as UTF-8.
void dropCutCharacter(std::string& text)
{
    size_t start = text.size();
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && text.size() - (start - 1) < need)
        text.resize(start - 1);
}

// The next line of the file, held in bounded memory, without a byte-order mark at its start.
// False when the document is longer than fcMaxTextBytes.
bool readLine(TAbsFaxCvt* cvt, TextReaderData& d, std::string& raw)
{
    raw = d.LineReader->NextLine(kMaxLineBytes, kFormFeed);
    if (d.LineReader->BytesRead() > fcMaxTextBytes)
        return false;
    cvt->InputDone = static_cast<int>(std::min<int64_t>(d.LineReader->BytesRead(), INT32_MAX));
    cvt->InputSize = static_cast<int>(std::min<int64_t>(d.LineReader->FileSize(), INT32_MAX));
    if (d.AtStart && raw.starts_with("\xEF\xBB\xBF"))
        raw.erase(0, 3);
    d.AtStart = false;
    if (raw.size() >= kMaxLineBytes)
        dropCutCharacter(raw);
    return true;
}

int initText(TAbsFaxCvt*& cvt, bool enhanced)
try {
    auto data = std::make_unique<TextReaderData>();
    data->EnhancedText = enhanced;
    if (enhanced)
        data->TextBitmap = std::make_unique<TMonoTextBitmap>();
    const int rc = acInitFaxConverter(cvt, data.get(), fcGetTextRasterLine, fcOpenFile, fcCloseFile, "TXT");
    if (rc == 0)
        data.release();
    return rc;
} catch (const std::bad_alloc&) {
    return ecOutOfMemory;
}

void doneText(TAbsFaxCvt*& cvt)
{
    if (!cvt)
        return;
    delete reader(cvt);
    cvt->InputData = nullptr;
    acDoneFaxConverter(cvt);
}

enum class Taken { EndOfText, Line, LineOnNewPage, TooLong };

// Strips the form feed that ends `raw`, if any (the line reader ends a line at each one).
bool endsAtFormFeed(std::string& raw)
{
    if (raw.empty() || raw.back() != kFormFeed)
        return false;
    raw.pop_back();
    if (raw.size() >= kMaxLineBytes)
        dropCutCharacter(raw);
    return true;
}

// Takes the next text line into LineText. Form feeds are counted and take effect when the next
// line comes: the first ends the page if it holds lines, each further one is an empty page the
// author asked for; form feeds at the end of the file add no page.
Taken takeLine(TAbsFaxCvt* cvt, TextReaderData& d)
{
    for (;;) {
        if (d.LineReader->Eof())
            return Taken::EndOfText;
        std::string raw;
        if (!readLine(cvt, d, raw))
            return Taken::TooLong;
        // The request that finds the end of the file is no line of the document: no blank line
        // at its end, no blank page after a last form feed, one white line when empty.
        if (d.LineReader->Eof())
            return Taken::EndOfText;
        const bool formFeed = endsAtFormFeed(raw);
        if (formFeed && raw.empty()) {
            ++d.PendingBreaks;
            continue;
        }
        std::u32string text = fcExpandTabs(fcDecodeText(raw), d.TabStop, kMaxLineChars);
        if (!d.EnhancedText) {
            const size_t fit = cvt->LineWidth / d.CharWidth - cvt->MarginLeft / d.CharWidth;
            if (text.size() > fit)
                text.resize(fit);
            d.LineText = fcToCodePage437(text);
        } else {
            d.LineText = fcToUtf8(text);
        }
        d.CurRow = 1;
        const int breaks = d.PendingBreaks;
        d.PendingBreaks = formFeed ? 1 : 0;
        d.EmptyPages = std::max(0, breaks - 1);
        const bool pageBreak = (breaks > 0 && d.OnLine > 0) || (d.LinesPerPage > 0 && d.OnLine >= d.LinesPerPage);
        d.OnLine = pageBreak || d.EmptyPages > 0 ? 1 : d.OnLine + 1;
        return pageBreak ? Taken::LineOnNewPage : Taken::Line;
    }
}

} // namespace

int fcInitTextConverter(TAbsFaxCvt*& cvt)
{
    return initText(cvt, false);
}
int fcInitTextExConverter(TAbsFaxCvt*& cvt)
{
    return initText(cvt, true);
}
void fcDoneTextConverter(TAbsFaxCvt*& cvt)
{
    doneText(cvt);
}
void fcDoneTextExConverter(TAbsFaxCvt*& cvt)
{
    doneText(cvt);
}

void fcSetTabStop(TAbsFaxCvt* cvt, int tabStop)
{
    // 0 is ignored; so is a negative width, which an unsigned setting can turn into.
    if (tabStop > 0)
        reader(cvt)->TabStop = tabStop;
}

void fcSetLinesPerPage(TAbsFaxCvt* cvt, int linesPerPage)
{
    reader(cvt)->LinesPerPage = linesPerPage;
}

int fcOpenFile(TAbsFaxCvt* cvt, const char* fileName)
{
    TextReaderData& d = *reader(cvt);
    d.OnLine = 0;
    d.CurRow = 0;
    d.PendingBreaks = 0;
    d.EmptyPages = 0;
    d.AtStart = true;
    d.LineReader.reset();
    // A folder opens for reading but reads as an empty file; it is no document.
    std::error_code ec;
    if (fileName && std::filesystem::is_directory(fileName, ec))
        return ioResultFromErrno(EISDIR);
    try {
        d.LineReader = std::make_unique<TLineReader>(fileName ? fileName : "");
        d.LineReader->SetLimit(fcMaxTextBytes);
    } catch (const PlatformError& e) {
        return e.Code();
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
    cvt->InputDone = 0;
    cvt->InputSize = static_cast<int>(std::min<int64_t>(d.LineReader->FileSize(), INT32_MAX));
    return 0;
}

void fcCloseFile(TAbsFaxCvt* cvt)
{
    reader(cvt)->LineReader.reset();
}

int fcGetTextRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages)
{
    TextReaderData& d = *reader(cvt);
    endOfPage = false;
    morePages = true;
    len = 0;
    if (!d.LineReader)
        return ecNotOpenInput;
    if (d.CharHeight == 0) // no font loaded or set: nothing can be drawn
        return ecFontFileNotFound;
    if (d.CurRow == 0) {
        switch (takeLine(cvt, d)) {
        case Taken::EndOfText:
            morePages = false;
            if (cvt->LineNo == 1)
                len = static_cast<int>(cvt->LineWidth / 8); // an empty document is one white page
            else
                endOfPage = true;
            return 0;
        case Taken::LineOnNewPage:
            endOfPage = true; // the line is drawn from the top of the next page
            return 0;
        case Taken::TooLong: return ecDataTooLarge;
        case Taken::Line: break;
        }
    }
    if (d.EmptyPages > 0) { // empty pages asked for by form feeds come first
        --d.EmptyPages;
        endOfPage = true;
        return 0;
    }
    fcRasterizeText(cvt, std::string_view(d.LineText), d.CurRow, data);
    if (d.EnhancedText)
        len = static_cast<int>(cvt->LineWidth / 8);
    else
        len = static_cast<int>((d.LineText.size() * d.CharWidth + 7) / 8);
    if (++d.CurRow > d.CharHeight)
        d.CurRow = 0;
    return 0;
}
