// Reading the APF file that is being sent. A file that lies about its pages or sizes, or that
// is shortened meanwhile, fails with a code; nothing past its real end is sent.

#include "fax/engine/awfax_pages.h"

#include <cerrno>
#include <filesystem>

namespace {

int ioCode(int err)
{
    // A positive errno becomes its negation (ENOENT 2 gives -2); an errno of 0 gives ecDiskRead.
    return err > 0 ? -err : ecDiskRead;
}

} // namespace

int OpenFaxFile(TC12Telvane& T, std::string_view name)
{
    TC12AbsData& c = *T.CData;
    // Opening always closes the file already open, even when the new one then fails.
    CloseFaxFile(T);
    std::string path(name);
    std::string last = std::filesystem::path(path).filename().string();
    // The extension is added only when the last path part has no dot: "out/fax1" becomes
    // "out/fax1." plus FaxFileExt, while "fax1.apf" stays as it is.
    if (!path.empty() && last.find('.') == std::string::npos)
        path += "." + T.Data->FaxFileExt.str();
    c.FaxPathName = path;
    int code = ecOK;
    c.FaxFile = T.Data->ComPort->OpenFaxFile(path, code);
    // A port code that is zero or positive still fails, as ecDiskRead.
    if (!c.FaxFile)
        return code < 0 ? code : ecDiskRead;
    std::uint8_t bytes[FaxHeaderSize];
    // A short header or a wrong signature leaves FaxFile null and returns ecFaxBadFormat.
    if (std::fread(bytes, 1, FaxHeaderSize, c.FaxFile) != FaxHeaderSize) {
        CloseFaxFile(T);
        return ecFaxBadFormat;
    }
    c.ApfHeader = faxHeaderFromBytes(bytes);
    if (c.ApfHeader.Magic != DefAPFSig) {
        CloseFaxFile(T);
        return ecFaxBadFormat;
    }
    return ecOK;
}

void CloseFaxFile(TC12Telvane& T)
{
    if (T.CData->FaxFile)
        std::fclose(T.CData->FaxFile);
    T.CData->FaxFile = nullptr;
}

int afPositionPage(TC12Telvane& T, int page)
{
    TC12AbsData& c = *T.CData;
    if (!c.FaxFile)
        return ecDiskRead;
    // Pages are numbered from 1 to NumPages.
    if (page <= 0 || page > c.ApfHeader.NumPages)
        return ecDiskRead;
    if (std::fseek(c.FaxFile, c.ApfHeader.FirstPageOffset, SEEK_SET) != 0)
        return ioCode(errno);
    std::uint8_t bytes[PageHeaderSize];
    // Each page is a header and then DataBytes of data. Page 3 skips two headers and their data. A
    // seek past the end succeeds, so the next short read is what reports ecFaxBadFormat.
    for (int i = 1; i < page; ++i) {
        if (std::fread(bytes, 1, PageHeaderSize, c.FaxFile) != PageHeaderSize)
            return ecFaxBadFormat;
        TPageHeaderRec skipped = pageHeaderFromBytes(bytes);
        if (std::fseek(c.FaxFile, static_cast<long>(skipped.DataBytes), SEEK_CUR) != 0)
            return ioCode(errno);
    }
    if (std::fread(bytes, 1, PageHeaderSize, c.FaxFile) != PageHeaderSize)
        return ecFaxBadFormat;
    // The file is left at the start of this page's data.
    c.PageHeader = pageHeaderFromBytes(bytes);
    return ecOK;
}

// Moves the file position, so afPositionPage must run before data is read. A file with no pages
// gives true.
bool AllPagesHaveLineRecords(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    if (!c.FaxFile || std::fseek(c.FaxFile, c.ApfHeader.FirstPageOffset, SEEK_SET) != 0)
        return false;
    std::uint8_t bytes[PageHeaderSize];
    for (int i = 1; i <= c.ApfHeader.NumPages; ++i) {
        if (std::fread(bytes, 1, PageHeaderSize, c.FaxFile) != PageHeaderSize)
            return false;
        const TPageHeaderRec page = pageHeaderFromBytes(bytes);
        if ((page.PageFlags & apfLengthPrefixed) == 0
            || std::fseek(c.FaxFile, static_cast<long>(page.DataBytes), SEEK_CUR) != 0)
            return false;
    }
    return true;
}

int ReadPageForSending(TC12Telvane& T, int page)
{
    TC12AbsData& c = *T.CData;
    int rc = afPositionPage(T, page);
    if (rc != 0)
        return rc;
    c.LengthWords = (c.PageHeader.PageFlags & apfLengthPrefixed) != 0;
    // The previous page's resolution is saved before it is overwritten.
    c.PrevResChar = c.ResChar;
    c.ResChar = (c.PageHeader.PageFlags & apfFine) ? '1' : '0';
    return ecOK;
}

int ResolutionOfCover(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    c.ResChar = '0';
    if (!c.CoverIsApf)
        return ecOK;
    // OpenFaxFile closes the document file that is open, so this only runs while no document file
    // is needed open.
    int rc = OpenFaxFile(T, T.Data->CoverFile);
    if (rc == 0)
        rc = afPositionPage(T, 1);
    if (rc == 0)
        c.ResChar = (c.PageHeader.PageFlags & apfFine) ? '1' : '0';
    CloseFaxFile(T);
    return rc;
}

int PrepareHeaderConverter(TC12Telvane& T)
{
    bool enh = T.CData->EnhTextEnabled;
    // A drawer is reused only when it was made for the same EnhTextEnabled value. On failure,
    // TextDrawerEnh keeps its old value.
    if (T.TextDrawer && T.TextDrawerEnh == enh)
        return ecOK;
    T.TextDrawer = T.Data->ComPort->NewTextDrawer(enh);
    if (!T.TextDrawer)
        return ecOutOfMemory;
    T.TextDrawerEnh = enh;
    return ecOK;
}

void FreeCoverReader(TC12Telvane& T)
{
    T.CoverReader.reset();
    T.CoverReaderOpen = false;
}
