// The APF writer: the output function of the converter that lays out the file.

#include "fax/convert/awfaxcvt_writer.h"

#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "platform/files/filenames.h"
#include "platform/files/partfiles.h"
#include "platform/ioresult.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// BufferedWriter

BufferedWriter::BufferedWriter(int fd, std::string path, std::string tempPath, int partSlot)
    : FFd(fd), FPath(std::move(path)), FTempPath(std::move(tempPath)), FPartSlot(partSlot)
{}

// A writer deleted without a successful Close closes its descriptor and removes its temporary
// file.
BufferedWriter::~BufferedWriter()
{
    Discard();
}

namespace {

// A name that is a symbolic link is written through to the file it names, as opening it for
// writing would do; the link stays. A link that cannot be read is left as the name.
std::string throughLinks(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path name = path;
    std::error_code ec;
    // At most 40 links are followed, so a cycle of links ends the loop instead of hanging it.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(name, ec)); ++hops) {
        const fs::path target = fs::read_symlink(name, ec);
        if (ec)
            break;
        // A relative target is taken from the link's folder: the link "/a/out.apf" pointing to
        // "../b/x.apf" gives "/a/../b/x.apf".
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    return name.string();
}

} // namespace

int BufferedWriter::Create(const std::string& path, BufferedWriter*& writer)
{
    // An empty name is refused before any file is made.
    if (path.empty())
        return ecFileNotFound;
    // Everything that allocates comes before the file is made, so that nothing can leave it behind.
    std::string target = throughLinks(path);
    const std::string folder = JustPathname(target);
    // No folder leaves a bare name in the current folder; the root is used as it is so the name
    // does not start with two slashes.
    const std::string prefix = folder.empty() ? std::string() : folder == "/" ? folder : folder + "/";
    // A replaced file keeps its permissions; a new one gets what the user's umask leaves of 0666.
    struct stat existing {
    };
    // Only a regular file counts as replaced; stat on the link-free target finds the file that
    // will be overwritten.
    const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short name of its own in the target's folder: the rename stays on one file system,
        // and a target name near the file-name limit still leaves room for it.
        char name[32];
        // A random name per attempt; a clash with an existing file only costs another attempt, up
        // to 100.
        std::snprintf(name, sizeof name, ".telvane-%08x.part", static_cast<unsigned>(random()));
        std::string temp = prefix + name;
        int slot = -1;
        const int fd = createPartFile(temp.c_str(), slot);
        // EEXIST means the name was taken, so another is tried; any other failure ends Create with
        // that error named after the target path.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return ioResultFromErrno(errno, path);
        // The temporary file takes over the old file's permission bits, which the rename then
        // carries onto the target.
        if (replacing)
            ::fchmod(fd, existing.st_mode & 07777);
        writer = new (std::nothrow) BufferedWriter(fd, std::move(target), std::move(temp), slot);
        if (writer != nullptr)
            return ecOK;
        ::close(fd);
        ::unlink((prefix + name).c_str());
        // The path is rebuilt from prefix and name because temp was named in the move; the file is
        // removed and its slot released, so a failed allocation leaves nothing behind.
        unregisterPartFile(slot);
        return ecOutOfMemory;
    }
    // Every one of the 100 names was taken.
    return ioResultFromErrno(EEXIST, path);
}

int BufferedWriter::fail(int err)
{
    // The code is taken before Discard, whose close and unlink could change errno; afterwards the
    // writer is closed, the temporary file gone and further writes return ecNotOpenOutput.
    const int code = ioResultFromErrno(err, FPath);
    Discard();
    return code;
}

int BufferedWriter::writeAll(const std::uint8_t* data, std::size_t n)
{
    if (FFd < 0)
        return ecNotOpenOutput;
    while (n > 0) {
        const ssize_t written = ::write(FFd, data, n);
        if (written < 0) {
            // An interrupted write is retried; a partial write loops on with the remainder.
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // A write of 0 bytes would loop forever, so it is treated as a full disk.
        if (written == 0)
            return fail(ENOSPC);
        data += written;
        n -= static_cast<std::size_t>(written);
        FFilePos += written;
    }
    return ecOK;
}

int BufferedWriter::Append(const std::uint8_t* data, std::size_t n)
{
    // Data is copied only while at least one byte of the buffer stays free, so FCount is always
    // below BufferSize when Append returns.
    if (FCount + n <= BufferSize - 1) {
        std::copy_n(data, n, FBuffer.begin() + static_cast<std::ptrdiff_t>(FCount));
        FCount += n;
        return ecOK;
    }
    // Fills the buffer up from the new data and writes it as one full block before writing
    // anything directly.
    if (FCount > 0) {
        const std::size_t topUp = BufferSize - FCount;
        std::copy_n(data, topUp, FBuffer.begin() + static_cast<std::ptrdiff_t>(FCount));
        data += topUp;
        n -= topUp;
        FCount = 0;
        if (int rc = writeAll(FBuffer.data(), BufferSize); rc < 0)
            return rc;
    }
    if (n > BufferSize - 1) {
        // Whole multiples of BufferSize go straight to the file; with B for BufferSize, FCount = B
        // - 10 and n = 2B + 30 give a top-up of 10, then 2B written directly and 20 left in the
        // buffer.
        const std::size_t direct = n - n % BufferSize;
        if (int rc = writeAll(data, direct); rc < 0)
            return rc;
        data += direct;
        n -= direct;
    }
    std::copy_n(data, n, FBuffer.begin());
    FCount = n;
    return ecOK;
}

int BufferedWriter::Flush()
{
    const std::size_t count = FCount;
    // Cleared before writing, so a failed write does not send the same bytes again.
    FCount = 0;
    return writeAll(FBuffer.data(), count);
}

int BufferedWriter::Seek(std::int64_t pos)
{
    // Buffered bytes belong to the old position, so they are written before the file offset moves.
    if (int rc = Flush(); rc < 0)
        return rc;
    if (::lseek(FFd, static_cast<off_t>(pos), SEEK_SET) < 0)
        return fail(errno);
    FFilePos = pos;
    return ecOK;
}

int BufferedWriter::Close()
{
    if (int rc = Flush(); rc < 0)
        return rc;
    const int fd = FFd;
    FFd = -1;
    // FFd is already -1, so Discard only removes the temporary file; the target is untouched on
    // any failure.
    if (::close(fd) != 0) {
        const int err = errno;
        Discard();
        return ioResultFromErrno(err, FPath);
    }
    // The rename puts the finished file in place in one step; until then a reader of the target
    // sees the old file or none.
    if (::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
        const int err = errno;
        Discard();
        return ioResultFromErrno(err, FPath);
    }
    // Cleared so the destructor's Discard does not unlink the file now under the target name.
    FTempPath.clear();
    unregisterPartFile(FPartSlot);
    FPartSlot = -1;
    return ecOK;
}

void BufferedWriter::Discard()
{
    // Safe to call again: each resource is released once and marked gone.
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTempPath.empty()) {
        ::unlink(FTempPath.c_str());
        FTempPath.clear();
    }
    unregisterPartFile(FPartSlot);
    FPartSlot = -1;
    FCount = 0;
}

// ---------------------------------------------------------------------------------------------
// The APF writer

namespace {

std::uint32_t dosDateTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Years before 1980 or after 2107 are clamped so the year fits the date's 7 bits.
    const unsigned year = static_cast<unsigned>(std::clamp(local.tm_year + 1900 - 1980, 0, 127));
    const unsigned date =
        (year << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) | static_cast<unsigned>(local.tm_mday);
    // Hour in 5 bits, minute in 6, seconds halved in 5: 13:45:30 gives (13 << 11) | (45 << 5) | 15
    // = 28079; a leap second of 60 counts as 59.
    const unsigned time = (static_cast<unsigned>(local.tm_hour) << 11) | (static_cast<unsigned>(local.tm_min) << 5)
                          | static_cast<unsigned>(std::min(local.tm_sec, 59) / 2);
    return (date << 16) | time;
}

int discardOutput(TAbsFaxCvt* cvt, int code)
{
    // Deletes the writer, removing its temporary file, and passes the code through so callers can
    // return it directly.
    if (cvt->OutputWriter != nullptr) {
        cvt->OutputWriter->Discard();
        delete cvt->OutputWriter;
        cvt->OutputWriter = nullptr;
    }
    return code;
}

int startPage(TAbsFaxCvt* cvt)
{
    cvt->PageHeader = TPageHeaderRec{};
    // The header goes out with DataBytes still 0; acOutToFileCallback writes it again over this
    // place once the page ends.
    cvt->PageHeader.PageFlags = apfLengthPrefixed;
    if (cvt->FineMode)
        cvt->PageHeader.PageFlags |= apfFine;
    if (cvt->LineWidth == WideWidth)
        cvt->PageHeader.PageFlags |= apfWide;
    // The position is taken before the header is appended, so it points at the header's first
    // byte.
    cvt->HeaderPos = cvt->OutputWriter->Position();
    const auto bytes = pageHeaderToBytes(cvt->PageHeader);
    // Set before the write so the lines that follow on this page do not start it again.
    cvt->HeaderPageNo = cvt->PageNo;
    return acAddData(cvt, bytes.data(), PageHeaderSize, false);
}

} // namespace

int acCreateOutputFile(TAbsFaxCvt* cvt)
{
    cvt->FileHeader = TFaxHeaderRec{};
    cvt->FileHeader.Magic = DefAPFSig;
    cvt->FileHeader.FirstPageOffset = DefFirstPageOffset;
    cvt->PageHeader = TPageHeaderRec{};
    // A record used for a second conversion must start its first page afresh.
    cvt->HeaderPageNo = 0;
    // Drops a writer left from an earlier conversion on this record, with its temporary file.
    discardOutput(cvt, ecOK);
    if (int rc = BufferedWriter::Create(cvt->OutputName, cvt->OutputWriter); rc < 0)
        return rc;
    const auto bytes = faxHeaderToBytes(cvt->FileHeader);
    return acAddData(cvt, bytes.data(), FaxHeaderSize, false);
}

int acAddData(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool countIt)
{
    if (cvt->OutputWriter == nullptr)
        return ecNotOpenOutput;
    if (int rc = cvt->OutputWriter->Append(data, static_cast<std::size_t>(len)); rc < 0)
        return discardOutput(cvt, rc);
    // Only counted data goes into DataBytes: line lengths and line bytes, not the file or page
    // headers.
    if (countIt)
        cvt->PageHeader.DataBytes += static_cast<std::uint32_t>(len);
    return ecOK;
}

int acAddLine(TAbsFaxCvt* cvt, const std::uint8_t* data, int len)
{
    // Two bytes, low byte first: a line of 300 bytes is preceded by 0x2C, 0x01.
    const std::uint8_t length[2] = {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8)};
    if (int rc = acAddData(cvt, length, 2, true); rc < 0)
        return rc;
    return acAddData(cvt, data, len, true);
}

int acOutToFileCallback(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool endOfPage, bool /*morePages*/)
{
    if (cvt->OutputWriter == nullptr)
        return ecNotOpenOutput;
    // The first call for a new page number writes that page's header before its first line.
    if (cvt->HeaderPageNo != cvt->PageNo) {
        // The page count is 16 bits: a page past the last one it can count fails the document.
        if (cvt->FileHeader.NumPages == std::numeric_limits<decltype(cvt->FileHeader.NumPages)>::max())
            return discardOutput(cvt, ecInvalidPageNumber);
        if (int rc = startPage(cvt); rc < 0)
            return rc;
    }
    if (!endOfPage)
        return acAddLine(cvt, data, len);

    std::uint8_t endOfPageRecord[EndOfPageBytes];
    int eopLength = 0;
    // The end-of-page record is stored as one more length-prefixed line, so it is counted in
    // DataBytes.
    acMakeEndOfPage(cvt, endOfPageRecord, eopLength);
    if (int rc = acAddLine(cvt, endOfPageRecord, eopLength); rc < 0)
        return rc;
    ++cvt->FileHeader.NumPages;
    BufferedWriter* writer = cvt->OutputWriter;
    // The header is rewritten in place with the page's final byte count, then writing resumes at
    // the end of the page.
    const std::int64_t end = writer->Position();
    const auto bytes = pageHeaderToBytes(cvt->PageHeader);
    if (int rc = writer->Seek(cvt->HeaderPos); rc < 0)
        return discardOutput(cvt, rc);
    if (int rc = acAddData(cvt, bytes.data(), PageHeaderSize, false); rc < 0)
        return rc;
    if (int rc = writer->Seek(end); rc < 0)
        return discardOutput(cvt, rc);
    return ecOK;
}

int acCloseOutputFile(TAbsFaxCvt* cvt)
{
    BufferedWriter* writer = cvt->OutputWriter;
    if (writer == nullptr)
        return ecNotOpenOutput;
    // The station text and creation time are set only now, in the header rewritten at offset 0
    // with the final page count.
    setFaxHeaderStationText(cvt->FileHeader, cvt->StationText);
    cvt->FileHeader.CreatedAt = dosDateTimeNow();
    const auto bytes = faxHeaderToBytes(cvt->FileHeader);
    const std::int64_t end = writer->Position();
    if (int rc = writer->Seek(0); rc < 0)
        return discardOutput(cvt, rc);
    if (int rc = acAddData(cvt, bytes.data(), FaxHeaderSize, false); rc < 0)
        return rc;
    // Seeking back to the end also flushes the header bytes buffered after Seek(0), so they land
    // at offset 0 and the file keeps its length.
    if (int rc = writer->Seek(end); rc < 0)
        return discardOutput(cvt, rc);
    // Close flushes the rest and renames the temporary file onto the target; on failure it has
    // already discarded the output.
    const int rc = writer->Close();
    delete writer;
    cvt->OutputWriter = nullptr;
    return rc;
}

std::string acOutputFileName(const std::string& inFileName, const std::string& outFileName)
{
    if (!outFileName.empty())
        return DefaultExtension(outFileName, "APF");
    return ForceExtension(inFileName, "APF");
}

namespace {

int convertToFile(TAbsFaxCvt* cvt, const std::string& in, const std::string& out)
{
    // The output name comes from the given output name when there is one, otherwise from the input
    // name.
    cvt->OutputName = acOutputFileName(in, out);
    if (int rc = acCreateOutputFile(cvt); rc < 0)
        return discardOutput(cvt, rc);
    // Any failing step discards the partial output, so a failed conversion leaves no temporary
    // file and the target as it was.
    if (int rc = acConvert(cvt, in.c_str(), acOutToFileCallback); rc < 0)
        return discardOutput(cvt, rc);
    if (int rc = acCloseOutputFile(cvt); rc < 0)
        return discardOutput(cvt, rc);
    return ecOK;
}

} // namespace

int acConvertToFile(TAbsFaxCvt* cvt, const char* inFileName, const char* outFileName)
{
    try {
        // Null names are passed on as empty strings; an allocation failure anywhere inside becomes
        // a code and the output is discarded.
        return convertToFile(cvt, inFileName != nullptr ? inFileName : "", outFileName != nullptr ? outFileName : "");
    } catch (const std::bad_alloc&) {
        return discardOutput(cvt, ecOutOfMemory); // a code, as from every converter function
    }
}
