// Converter record set-up and the page loop.

#include "base/adexcept_codes.h"
#include "base/utf8prefix.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_pagelimit.h"
#include "fax/convert/awfaxcvt_writer.h"
#include "platform/files/filecase.h"
#include "platform/files/filenames.h"
#include "platform/messaging/eventpump.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// A status window, when set, takes precedence over a status callback; a true reply from either
// becomes ecConvertAbort, and with neither set the result is always ecOK.
int notifyStatus(TAbsFaxCvt* cvt, std::uint16_t flag)
{
    bool abort = false;
    if (cvt->StatusWindow != nullptr)
        abort = cvt->StatusWindow->SendMessage(FaxCvtStatusMsg, flag, cvt);
    else if (cvt->StatusFn != nullptr)
        abort = cvt->StatusFn(cvt, flag, cvt->InputDone, cvt->InputSize);
    return abort ? ecConvertAbort : ecOK;
}

int yieldToEvents()
{
    // A false return from pumpPendingEvents is reported as ecGotQuitMsg, which the page loop
    // passes straight back to its caller.
    return pumpPendingEvents() ? ecOK : ecGotQuitMsg;
}

// The input name with the default extension added when it has none, spelt as on disk; a name
// without extension that exists as typed (and not with the extension) is taken as it is.
std::string inputNameOf(const std::string& name, const std::string& defaultExt)
{
    // With no default extension, only the on-disk spelling of the name is looked up.
    if (defaultExt.empty())
        return existingPathIgnoringCase(name);
    const std::string withExtension = existingPathIgnoringCase(DefaultExtension(name, defaultExt));
    std::error_code ec;
    // For example, "scan" with extension "apf": when "scan.apf" is not found but "scan" is a
    // regular file, "scan" is used. Otherwise the extended name is returned even if it does not
    // exist, so the open reports that name. The error_code keeps both filesystem queries from
    // throwing.
    if (withExtension != name && !std::filesystem::exists(withExtension, ec)
        && std::filesystem::is_regular_file(name, ec))
        return name;
    return withExtension;
}

int outputBlankLine(TAbsFaxCvt* cvt, TPutLineCallback out, bool morePages, PageGrowth& growth)
{
    // An all-zero buffer is a white line; it is the full buffer size, so the coder can read any
    // width the buffer allows.
    static const std::uint8_t white[FaxLineBufferSize] = {};
    acCompressRasterLine(cvt, white);
    // A negative result from growth.add ends the conversion before the line reaches the output
    // callback.
    if (int rc = growth.add(cvt->CodeBytes); rc < 0)
        return rc;
    return out(cvt, cvt->CodedLine.data(), cvt->CodeBytes, false, morePages);
}

void clearRasterLine(TAbsFaxCvt* cvt)
{
    // Only the bytes of the current width are cleared, capped at the buffer (1728 pixels gives 216
    // bytes). A reader that fills only part of the line therefore leaves white there, not the
    // previous line's pixels.
    std::fill_n(cvt->RasterLine.begin(), std::min<std::size_t>(cvt->LineWidth / 8, FaxLineBufferSize), 0);
}

// The last line coded by the page loop, with its codes. Consecutive raster lines are often
// the same (every row of a font stretched for fine resolution, ruled or blank stretches), and
// such a line takes the codes of the one before instead of being coded again. The codes are
// kept apart from CodedLine, which callbacks may overwrite.
class LastCodedLine
{
public:
    // Puts the codes of `line` into CodedLine, as acCompressRasterLine does.
    void compress(TAbsFaxCvt* cvt, const std::uint8_t* line)
    {
        // The bytes compared cover the width, capped at WideWidth and rounded up to whole bytes.
        const std::size_t bytes =
            std::min<std::size_t>((std::min(cvt->LineWidth, WideWidth) + 7) / 8, FaxLineBufferSize);
        // Width, left margin and widening change the codes for the same raster bytes, so reuse
        // requires all three to match the coded line as well.
        if (FValid && FWidth == cvt->LineWidth && FMargin == cvt->MarginLeft && FWiden == cvt->WidenActive
            && std::memcmp(FRaster.data(), line, bytes) == 0) {
            // CodedLine may still hold longer codes from a blank line or a callback. The bytes
            // past the cached copy, up to the old CodeBytes, are zeroed; for example, with 40 old
            // bytes and 16 copied, bytes 16 to 39 become zero.
            const int previousBytes = std::clamp(cvt->CodeBytes, 0, FaxLineBufferSize);
            std::memcpy(cvt->CodedLine.data(), FCoded.data(), FCopied);
            if (previousBytes > static_cast<int>(FCopied))
                std::memset(cvt->CodedLine.data() + FCopied, 0, static_cast<std::size_t>(previousBytes) - FCopied);
            cvt->CodeBytes = FCodeBytes;
            cvt->CodeBits = FCodeBits;
            return;
        }
        acCompressRasterLine(cvt, line);
        std::memcpy(FRaster.data(), line, bytes);
        // The coder also writes zeros into the six bytes after the codes.
        FCopied = std::min<std::size_t>(static_cast<std::size_t>(cvt->CodeBytes) + 6, FaxLineBufferSize);
        std::memcpy(FCoded.data(), cvt->CodedLine.data(), FCopied);
        FCodeBytes = cvt->CodeBytes;
        FCodeBits = cvt->CodeBits;
        FWidth = cvt->LineWidth;
        FMargin = cvt->MarginLeft;
        FWiden = cvt->WidenActive;
        // The cache becomes valid only after a complete coding, so the uninitialised arrays are
        // never compared before that.
        FValid = true;
    }

private:
    bool FValid = false;
    unsigned FWidth = 0;
    unsigned FMargin = 0;
    bool FWiden = false;
    int FCodeBytes = 0;
    int FCodeBits = 0;
    std::size_t FCopied = 0;
    std::array<std::uint8_t, FaxLineBufferSize> FRaster; // left uninitialised: read only when valid
    std::array<std::uint8_t, FaxLineBufferSize> FCoded;
};

// Each page bumps PageNo, resets LineNo, outputs the top margin as white lines, then codes the
// lines read until the reader reports the end of the page. The read that reports the end is not
// coded.
int convertPages(TAbsFaxCvt* cvt, TPutLineCallback out)
{
    LastCodedLine lastLine;
    PageGrowth growth(cvt);
    bool morePages = true;
    while (morePages) {
        ++cvt->PageNo;
        cvt->LineNo = 0;
        growth.startPage();
        for (unsigned i = 0; i < cvt->MarginTop; ++i)
            if (int rc = outputBlankLine(cvt, out, morePages, growth); rc < 0)
                return rc;

        int len = 0;
        bool endOfPage = false;
        clearRasterLine(cvt);
        if (int rc = acGetRasterLine(cvt, cvt->RasterLine.data(), len, endOfPage, morePages); rc != 0)
            return rc;
        while (!endOfPage) {
            if (!(cvt->HalveActive && cvt->LineNo % 2 == 0)) {
                lastLine.compress(cvt, cvt->RasterLine.data());
                if (int rc = growth.add(cvt->CodeBytes); rc < 0)
                    return rc;
                if (int rc = out(cvt, cvt->CodedLine.data(), cvt->CodeBytes, false, morePages); rc < 0)
                    return rc;
            }
            clearRasterLine(cvt);
            if (int rc = acGetRasterLine(cvt, cvt->RasterLine.data(), len, endOfPage, morePages); rc != 0)
                return rc;
            // Yields every 16th line only when both coYield and coYieldOften are on.
            if (acOptionsAreOn(cvt, coYield | coYieldOften) && cvt->LineNo % 16 == 0)
                if (int rc = yieldToEvents(); rc < 0)
                    return rc;
        }

        // A padded page is as long as a full page at its resolution.
        const int padTo = cvt->FineMode ? PadPageLines : (PadPageLines + 1) / 2;
        // Padding runs from LineNo, the number of reader calls on this page, up to padTo; a page
        // already that long gets none. At normal resolution, half is rounded up.
        if (cvt->PadPage)
            for (int line = cvt->LineNo; line < padTo; ++line)
                if (int rc = outputBlankLine(cvt, out, morePages, growth); rc < 0)
                    return rc;
        // A zero-length call with the end flag set closes the page; morePages tells the callback
        // whether another page follows.
        if (int rc = out(cvt, cvt->CodedLine.data(), 0, true, morePages); rc < 0)
            return rc;
        // With coYield alone, events are pumped once between pages.
        if (acOptionsAreOn(cvt, coYield))
            if (int rc = yieldToEvents(); rc < 0)
                return rc;
    }
    return ecOK;
}

} // namespace

int acInitFaxConverter(TAbsFaxCvt*& cvt, void* data, TGetLineCallback getLine, TOpenFileCallback openFile,
                       TCloseFileCallback closeFile, const char* defaultExt)
{
    // Allocation failure is reported as a code, leaving cvt null.
    cvt = new (std::nothrow) TAbsFaxCvt;
    if (cvt == nullptr)
        return ecOutOfMemory;
    cvt->InputData = data;
    cvt->ReadLineFn = getLine;
    cvt->OpenInputFn = openFile;
    cvt->CloseInputFn = closeFile;
    // A null extension becomes empty, which turns off extension defaulting; longer extensions are
    // cut to three characters.
    cvt->DefaultExt = std::string(defaultExt != nullptr ? defaultExt : "").substr(0, 3);
    acInitDataLine(cvt);
    return ecOK;
}

void acDoneFaxConverter(TAbsFaxCvt*& cvt)
{
    if (cvt == nullptr)
        return;
    // An attached writer has its output discarded before it is deleted; cvt is nulled so that a
    // second call does nothing.
    if (cvt->OutputWriter != nullptr) {
        cvt->OutputWriter->Discard();
        delete cvt->OutputWriter;
    }
    delete cvt;
    cvt = nullptr;
}

void acSetOtherData(TAbsFaxCvt* cvt, void* owner)
{
    cvt->OwnerObject = owner;
}
void acOptionsOn(TAbsFaxCvt* cvt, std::uint16_t options)
{
    cvt->OptionBits |= options;
}
void acOptionsOff(TAbsFaxCvt* cvt, std::uint16_t options)
{
    cvt->OptionBits &= static_cast<std::uint16_t>(~options);
}
bool acOptionsAreOn(const TAbsFaxCvt* cvt, std::uint16_t options)
{
    // True only when every requested bit is set, so an empty mask is always on.
    return (cvt->OptionBits & options) == options;
}

void acSetMargins(TAbsFaxCvt* cvt, unsigned left, unsigned top)
{
    cvt->MarginLeft = left;
    cvt->MarginTop = top;
}

// Cut at 20 bytes, never inside a character.
void acSetStationID(TAbsFaxCvt* cvt, const std::string& id)
{
    cvt->StationText = utf8Prefix(id, StationTextMax);
}

void acSetStatusCallback(TAbsFaxCvt* cvt, TCvtStatusCallback callback)
{
    // A null argument is ignored rather than clearing anything. Setting one kind of status
    // receiver clears the other, so only one receives status.
    if (callback == nullptr)
        return;
    cvt->StatusWindow = nullptr;
    cvt->StatusFn = callback;
}

void acSetStatusWnd(TAbsFaxCvt* cvt, TFaxCvtStatusWindow* window)
{
    if (window == nullptr)
        return;
    cvt->StatusFn = nullptr;
    cvt->StatusWindow = window;
}

int acGetRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages)
{
    // LineNo counts reader calls, including the one that reports the end of the page.
    ++cvt->LineNo;
    try {
        if (int rc = cvt->ReadLineFn(cvt, data, len, endOfPage, morePages); rc != 0)
            return rc;
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory; // these functions report codes, never exceptions
    }
    // Progress is reported only after a successful read, and an abort reply becomes the return
    // value.
    return notifyStatus(cvt, FaxCvtProgress);
}

int acOpenFile(TAbsFaxCvt* cvt, const char* fileName)
{
    try {
        // With no open callback, opening succeeds without doing anything.
        return cvt->OpenInputFn != nullptr ? cvt->OpenInputFn(cvt, fileName) : ecOK;
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
}

void acCloseFile(TAbsFaxCvt* cvt)
{
    if (cvt->CloseInputFn != nullptr)
        cvt->CloseInputFn(cvt);
}

int acConvert(TAbsFaxCvt* cvt, const char* inFileName, TPutLineCallback outCallback)
{
    // Counters and the page problem are reset on each call, so one converter can convert several
    // files in turn.
    cvt->PageNo = 0;
    cvt->LineNo = 0;
    cvt->PageProblem.clear();
    try {
        cvt->InputName = inputNameOf(inFileName != nullptr ? inFileName : "", cvt->DefaultExt);
    } catch (const std::bad_alloc&) {
        return ecOutOfMemory;
    }
    if (int rc = notifyStatus(cvt, FaxCvtStarting); rc < 0)
        return rc;
    // A failed open returns before acCloseFile is called.
    if (int rc = acOpenFile(cvt, cvt->InputName.c_str()); rc < 0)
        return rc;
    if (acOptionsAreOn(cvt, coYield))
        watchForQuitRequest();
    const int result = convertPages(cvt, outCallback);
    // The ending status and the close happen whatever the result, and an abort reply at this point
    // is ignored.
    notifyStatus(cvt, FaxCvtEnding);
    acCloseFile(cvt);
    return result;
}
