// The page states of the transmit machine: the top of a page, covers, the page-data pump and
// the end of a page.

#include "fax/engine/awfax_pages.h"

#include "fax/engine/awfax_coding.h"

#include <algorithm>
#include <cerrno>

namespace {

// Free room in the output buffer; none while scheduled output still waits for it.
std::size_t outRoom(TC12Telvane& T)
{
    return T.CData->Wire.empty() ? port(T).OutBuffFree() : 0;
}

void putStuffed(TC12Telvane& T, const std::uint8_t* data, std::size_t size)
{
    std::string out;
    out.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<char>(data[i]));
        if (data[i] == static_cast<std::uint8_t>(kDLE))
            out.push_back(kDLE);
    }
    WirePut(&T, out);
}

void putZeros(TC12Telvane& T, int count)
{
    if (count > 0)
        WirePut(&T, std::string(static_cast<std::size_t>(std::min(count, SendBufferSize)), '\0'));
}

// Rows go as the APF holds them (MH straight onto the line), or coded again: MR onto the line,
// or anything into the page's ECM frames.
bool recoding(const TC12AbsData& c)
{
    return c.SessionECM || c.SessionCoding != TLineCoding::MH;
}

// One MH line record coded again. MR pads to the minimum scan time with zeros in front of the
// record, where T.4 puts fill; ECM frames take no padding.
bool recodeLine(TC12Telvane& T, const std::uint8_t* data, int len)
{
    TC12AbsData& c = *T.CData;
    std::string problem;
    std::vector<std::uint8_t>& out = c.SessionECM ? c.Ecm.Page : c.CodedScratch;
    if (!c.SessionECM)
        out.clear();
    if (!c.Recoder->addLine(data, static_cast<std::size_t>(len), out, problem)) {
        AbortWith(T, ecFaxBadFormat);
        return false;
    }
    if (!c.SessionECM) {
        putZeros(T, c.MinBytesPerLine - static_cast<int>(out.size()));
        putStuffed(T, out.data(), out.size());
    }
    return true;
}

// The page's end in the session's coding: RTC, or for MMR the EOFB.
void recodeEndOfPage(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    if (c.SessionECM)
        return c.Recoder->endPage(c.Ecm.Page);
    c.CodedScratch.clear();
    c.Recoder->endPage(c.CodedScratch);
    putStuffed(T, c.CodedScratch.data(), c.CodedScratch.size());
}

void putPaddedLine(TC12Telvane& T, const std::uint8_t* data, int len)
{
    int minBytes = T.CData->MinBytesPerLine;
    if (recoding(*T.CData)) {
        // DataCount counts the page's own data once the page begins; the drawn lines before it
        // count as they would go in MH.
        recodeLine(T, data, len);
        T.Data->DataCount += std::max(len, minBytes);
        return;
    }
    putStuffed(T, data, static_cast<std::size_t>(len));
    putZeros(T, minBytes - len);
    T.Data->DataCount += std::max(len, minBytes);
}

void putBlankLine(TC12Telvane& T)
{
    static constexpr char kBlank[] = {0x00, static_cast<char>(0x80), static_cast<char>(0xB2), 0x59, 0x01, 0x00};
    TAbsFaxCvt* cvt = &T.HeaderCoder;
    if (recoding(*T.CData)) {
        if (cvt->LineWidth != StandardWidth) {
            std::fill_n(T.CData->LineBuffer.data(), FaxLineBufferSize, 0);
            acCompressRasterLine(cvt, T.CData->LineBuffer.data());
            putPaddedLine(T, cvt->CodedLine.data(), cvt->CodeBytes);
        } else {
            static constexpr std::uint8_t kBlankRecord[] = {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00};
            putPaddedLine(T, kBlankRecord, sizeof kBlankRecord);
        }
        return;
    }
    if (cvt->LineWidth != StandardWidth) {
        // A wide page's blank line is white for all its 2048 pixels.
        std::fill_n(T.CData->LineBuffer.data(), FaxLineBufferSize, 0);
        acCompressRasterLine(cvt, T.CData->LineBuffer.data());
        putStuffed(T, cvt->CodedLine.data(), static_cast<std::size_t>(cvt->CodeBytes));
        putZeros(T, T.CData->MinBytesPerLine - cvt->CodeBytes);
        return;
    }
    WirePut(&T, std::string_view(kBlank, sizeof kBlank));
    if (T.CData->MinBytesPerLine >= 7)
        putZeros(T, T.CData->MinBytesPerLine - 5);
}

void topUp(TC12Telvane& T)
{
    if (T.CData->SessionECM)
        return; // nothing goes on the line until the page's frames do
    std::int64_t n = static_cast<std::int64_t>(T.BufferMinimum) - static_cast<std::int64_t>(port(T).OutBuffUsed());
    putZeros(T, static_cast<int>(std::min<std::int64_t>(n, SendBufferSize)));
}

// Draws one text line (already expanded) row by row as padded coded lines.
void drawText(TC12Telvane& T, std::string_view text)
{
    TAbsFaxCvt* cvt = &T.HeaderCoder;
    std::uint8_t* line = T.CData->LineBuffer.data();
    const int rows = T.TextDrawer->CharHeight();
    for (int row = 1; row <= rows; ++row) {
        std::fill_n(line, FaxLineBufferSize, 0);
        T.TextDrawer->DrawRow(text, row, line);
        acCompressRasterLine(cvt, line);
        putPaddedLine(T, cvt->CodedLine.data(), cvt->CodeBytes);
    }
}

int selectFont(TC12Telvane& T, const TFont& font, bool small)
{
    bool fine = T.CData->ResChar == '1';
    return T.TextDrawer->SelectFont(font, small, fine, T.HeaderCoder.LineWidth);
}

void endOfDataClass1(TC12Telvane& T)
{
    if (T.Data->ClassInUse == ctClass1 && !T.CData->SessionECM) {
        T.CData->DataMode = false;
        const char end[] = {kDLE, kETX};
        WirePut(&T, std::string_view(end, 2));
        T.Data->FaxProgress = fpSendPage;
    }
}

void waitDrained(TC12Telvane& T)
{
    SetTimeout(T, T.CData->TransmitWait);
    port(T).SetStatusTrigger(T.Data->OutBuffUsedTrigger, 0, true);
    SetState(T, ::tfDrainPage);
}

// A page that stops moving ends the fax, with the status shown first.
void pageStuck(TC12Telvane& T)
{
    T.CData->ForceStatus = true;
    AbortWith(T, ecTimeout);
}

} // namespace

void step::tfSendPageHeader(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    // Every line of a page has the page's width: a receiver takes a shorter line for a bad one.
    TC12AbsData& c = *T.CData;
    acSetResolutionWidth(&T.HeaderCoder, (c.PageHeader.PageFlags & apfWide) ? 2 : 1);
    // The line begins this page now, except with ECM: its frames go once it is coded.
    if (c.SessionECM)
        HoldLinePage(T, 0, 0);
    else
        c.LinePage.Held = false;
    if (recoding(c)) {
        if (!c.Recoder)
            c.Recoder = std::make_shared<PageRecoder>();
        c.Recoder->startPage(c.SessionCoding, T.HeaderCoder.LineWidth, c.ResChar == '1');
        c.Ecm.Page.clear();
    }
    int rc = selectFont(T, T.CData->EnhHeaderFont, true);
    if (rc != 0) {
        AbortWith(T, rc);
        return;
    }
    for (int i = 0; i < PhysicalTopMargin; ++i)
        putBlankLine(T);
    if (!T.HeaderLine.empty()) {
        topUp(T);
        drawText(T, afConvertHeaderString(&T, T.HeaderLine));
        T.CData->LastReadCount = 1;
    }
    topUp(T);
    SetState(T, T.Data->CoverFile.empty() ? ::tfPrepPage : ::tfOpenCover);
}

void step::tfOpenCover(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    TFaxData& d = *T.Data;
    d.DataCount = 0;
    int rc = 0;
    if (T.CData->CoverIsApf) {
        CloseFaxFile(T);
        rc = OpenFaxFile(T, d.CoverFile);
        if (rc == 0)
            rc = afPositionPage(T, 1);
        T.CData->LengthWords = (T.CData->PageHeader.PageFlags & apfLengthPrefixed) != 0;
        if (rc == 0 && recoding(*T.CData) && !T.CData->LengthWords)
            rc = ecFaxBadFormat; // a coded stream without line records cannot be coded again
        if (rc != 0)
            AbortWith(T, rc);
        else
            SetState(T, ::tfPrepPage);
        return;
    }
    FreeCoverReader(T);
    d.PageLength = 0; // a text cover's length is known once it is drawn
    T.CoverReader = port(T).OpenTextFile(d.CoverFile.str(), rc);
    if (!T.CoverReader) {
        AbortWith(T, rc < 0 ? rc : ecFileNotFound);
        return;
    }
    T.CoverReaderOpen = true;
    rc = selectFont(T, T.CData->EnhFont, false);
    if (rc != 0) {
        AbortWith(T, rc);
        return;
    }
    SetTimeout(T, T.CData->TransmitWait);
    SetOutFree(T, 4096);
    d.FaxProgress = fpSendPage;
    SetState(T, ::tfSendCover);
}

void step::tfSendCover(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind == FaxInput::Timeout)
        return pageStuck(T);
    if (E.Kind != FaxInput::OutputRoom)
        return Unexpected(T, E);
    TFaxTextFile& reader = *T.CoverReader;
    while (!reader.Eof() && outRoom(T) > 4096)
        drawText(T, afConvertHeaderString(&T, reader.NextLine()));
    if (!reader.Eof()) {
        SetTimeout(T, T.CData->TransmitWait);
        SetOutFree(T, 4096);
        return;
    }
    if (recoding(*T.CData)) {
        recodeEndOfPage(T);
    } else {
        std::uint8_t end[EndOfPageBytes];
        int len = 0;
        acMakeEndOfPage(&T.HeaderCoder, end, len);
        T.CData->LastReadCount = len;
        putStuffed(T, end, static_cast<std::size_t>(len));
        putZeros(T, T.CData->MinBytesPerLine - len);
    }
    endOfDataClass1(T);
    waitDrained(T);
}

void step::tfPrepPage(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    T.Data->DataCount = 0;
    T.Data->PageLength = static_cast<std::int32_t>(std::min<std::uint32_t>(T.CData->PageHeader.DataBytes, 0x7FFFFFFF));
    T.CData->ForceStatus = true;
    SetTimeout(T, T.CData->TransmitWait);
    SetOutFree(T, 4096);
    SetState(T, ::tfSendPage);
}

namespace {

// A short read inside a page's stated size means the file lies or was shortened.
int shortRead(std::FILE* f)
{
    return std::ferror(f) ? (errno > 0 ? -errno : ecDiskRead) : ecFaxBadFormat;
}

// Reads the next piece of page data into LineBuffer; answers the bytes to send or a code.
int readPageData(TC12Telvane& T)
{
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    std::uint8_t* buffer = c.LineBuffer.data();
    if (c.LengthWords) {
        std::uint8_t word[2];
        if (std::fread(word, 1, 2, c.FaxFile) != 2)
            return shortRead(c.FaxFile);
        int len = std::min(word[0] | (word[1] << 8), FaxLineBufferSize);
        if (std::fread(buffer, 1, static_cast<std::size_t>(len), c.FaxFile) != static_cast<std::size_t>(len))
            return shortRead(c.FaxFile);
        d.DataCount += len + 2;
        if (recoding(c))
            return len;
        if (len < c.MinBytesPerLine) {
            std::fill(buffer + len, buffer + c.MinBytesPerLine, 0);
            len = c.MinBytesPerLine;
        }
        return len;
    }
    // Never past the page's own data: what follows is the next page's header.
    std::size_t want = static_cast<std::size_t>(std::min(FaxLineBufferSize, d.PageLength - d.DataCount));
    std::size_t got = std::fread(buffer, 1, want, c.FaxFile);
    if (got == 0)
        return shortRead(c.FaxFile);
    d.DataCount += static_cast<std::int32_t>(got);
    return static_cast<int>(got);
}

// Moves to the page after the one just sent (the fax file's first page after a cover).
int advancePage(TC12Telvane& T)
{
    TFaxData& d = *T.Data;
    if (d.SendingCover) {
        if (T.CData->CoverIsApf) {
            CloseFaxFile(T);
            int rc = OpenFaxFile(T, d.FaxFileName);
            if (rc != 0)
                return rc;
        } else {
            FreeCoverReader(T);
        }
        d.SendingCover = false;
        d.CoverFile.clear();
    } else {
        ++d.CurrentPage;
        d.DataCount = 0;
    }
    return ReadPageForSending(T, d.CurrentPage);
}

// A record of the page's data, coded again (its end-of-page record as the coding's own).
bool recodeRecord(TC12Telvane& T, int len)
{
    const std::uint8_t* data = T.CData->LineBuffer.data();
    if (!IsEndOfPageRecord(data, static_cast<std::size_t>(len)))
        return recodeLine(T, data, len);
    recodeEndOfPage(T);
    return true;
}

void endOfData(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    c.DataMode = false;
    switch (T.Data->ClassInUse) {
    case ctClass1: SetState(T, c.SessionECM ? ::tf1EcmSendBlock : ::tf1PageEnd); return;
    case ctClass2:
        WirePut(&T, std::string{kDLE, kETX});
        SetState(T, ::tf2SendEOP);
        return;
    case ctClass2_0: {
        char mark = !c.MorePages ? '.' : ParamsChange(c) ? ';' : ',';
        WirePut(&T, std::string{kDLE, mark});
        SetState(T, ::tf2SendEOP);
        return;
    }
    case ctUnknown:
    case ctDetect: AbortWith(T, ecFaxInitError); return;
    }
}

} // namespace

void step::tfSendPage(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind == FaxInput::Timeout)
        return pageStuck(T);
    if (E.Kind == FaxInput::Data)
        return DrainInput(&T); // nothing the modem says during a page is answered
    if (E.Kind != FaxInput::OutputRoom)
        return Unexpected(T, E);
    TFaxData& d = *T.Data;
    for (int count = 0; count < T.MaxSendCount && port(T).OutBuffUsed() <= T.BufferMinimum && outRoom(T) >= 4096;
         ++count) {
        if (d.DataCount < d.PageLength) {
            int len = readPageData(T);
            if (len < 0) {
                AbortWith(T, len);
                return;
            }
            T.CData->LastReadCount = len;
            if (!recoding(*T.CData))
                putStuffed(T, T.CData->LineBuffer.data(), static_cast<std::size_t>(len));
            else if (!recodeRecord(T, len))
                return;
        }
        if (d.DataCount >= d.PageLength) {
            endOfDataClass1(T);
            waitDrained(T);
            return;
        }
    }
    SetTimeout(T, T.CData->TransmitWait);
    // Wake when the buffer is down to BufferMinimum: at 4096 free the trigger would fire again at
    // once while more than BufferMinimum bytes wait, and the pump would spin without reading.
    const std::size_t size = port(T).OutBuffSize();
    SetOutFree(T, static_cast<std::uint32_t>(
                      std::max<std::size_t>(4096, size - std::min<std::size_t>(size, T.BufferMinimum))));
}

void step::tfDrainPage(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind == FaxInput::Timeout)
        return pageStuck(T);
    if (E.Kind == FaxInput::Data)
        return DrainInput(&T);
    if (E.Kind != FaxInput::OutputDrained)
        return Unexpected(T, E);
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    if (!c.Wire.empty()) {
        port(T).SetStatusTrigger(d.OutBuffUsedTrigger, 0, true);
        return;
    }
    if (d.FaxOptions & fopSoftwareFlow)
        port(T).SWFlowDisable();
    c.MorePages = !d.FaxFileName.empty() && (d.SendingCover || d.CurrentPage < c.ApfHeader.NumPages);
    c.SentCover = d.SendingCover;
    c.SentPage = d.CurrentPage;
    c.SentCoverFile = d.CoverFile;
    // Until the receiver has answered, the status stays with this page. An ECM page's frames
    // are still to go.
    const std::int32_t sent = std::max(d.DataCount, d.PageLength);
    if (c.SessionECM)
        HoldLinePage(T, 0, static_cast<std::int32_t>(c.Ecm.Page.size()));
    else
        HoldLinePage(T, sent, sent);
    if (c.MorePages) {
        int rc = advancePage(T);
        if (rc != 0) {
            AbortWith(T, rc);
            return;
        }
    }
    endOfData(T);
    c.ForceStatus = true;
    d.FaxProgress = fpSendPage;
}

void HoldLinePage(TC12Telvane& T, std::int32_t bytes, std::int32_t length)
{
    TLinePage& line = T.CData->LinePage;
    line.Held = true;
    line.Cover = T.Data->SendingCover;
    line.Page = T.Data->CurrentPage;
    line.Bytes = bytes;
    line.Length = length;
    line.Queued = false;
}

int RewindToSentPage(TC12Telvane& T)
{
    TFaxData& d = *T.Data;
    TC12AbsData& c = *T.CData;
    d.DataCount = 0;
    if (c.SentCover) {
        // The cover is opened afresh from its name.
        d.SendingCover = true;
        d.CoverFile = c.SentCoverFile;
        return ecOK;
    }
    d.CurrentPage = c.SentPage;
    return ReadPageForSending(T, c.SentPage);
}
