/*
 * Writes fax pages into a TIFF file through libtiff. open makes a temporary file next to the
 * target and opens it, addPage writes one directory per page, and commit closes the file and
 * renames it onto the target path. Calls must come in that order, with addPage only after a
 * successful open. libtiff's error messages are caught in State::lastError, and each step copies
 * that text into `problem`. The destructor closes a handle still open and unlinks the temporary
 * file unless commit has renamed it.
 */
#include "platform/documents/faxtiffwriter.h"

#include "base/adexcept_codes.h"
#include "platform/ioresult.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

struct FaxTiffWriter::State {
    TIFF* tiff = nullptr;
    std::string path;
    std::string temporary;
    // pageCount is the total given to open and goes into every page's PAGENUMBER tag. pagesWritten
    // is the zero-based number of the next page.
    int pageCount = 0;
    int pagesWritten = 0;
    std::string lastError;
};

namespace {

int keepError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    // Messages are cut to 511 characters. Each error replaces the one before, so lastError holds
    // only the latest.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<std::string*>(user)->assign(std::string(module != nullptr ? module : "") + ": " + text);
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

void setPageTags(TIFF* tiff, unsigned width, std::uint32_t rows, bool fine, int page, int pages)
{
    // Tags are set again for every directory. ROWSPERSTRIP equal to the row count puts the whole
    // page in one strip.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // RTC ends each page's data as on the line; some fax senders read until they find it.
    TIFFSetField(tiff, TIFFTAG_FAXMODE, FAXMODE_CLASSIC);
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
    // X is always 204 dpi; Y is 196 for fine pages and 98 for normal ones.
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // pagesWritten starts at 0, so the first of three pages is tagged 0 of 3. Both values are cut
    // to 16 bits.
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(page), static_cast<std::uint16_t>(pages));
    TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, "telvane-cli");
}

} // namespace

FaxTiffWriter::FaxTiffWriter() : state_(std::make_unique<State>()) {}

FaxTiffWriter::~FaxTiffWriter()
{
    if (state_->tiff != nullptr)
        TIFFClose(state_->tiff);
    if (!state_->temporary.empty())
        ::unlink(state_->temporary.c_str());
}

int FaxTiffWriter::open(const std::string& path, int pageCount, std::string& problem)
{
    State& s = *state_;
    s.path = path;
    s.pageCount = pageCount;
    // mkstemp replaces the six X's in place, so `pattern` becomes the temporary's name. It sits in
    // the target's folder so that the later rename stays on one filesystem.
    std::string pattern = path + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        const int error = errno;
        problem = path + ": " + std::strerror(error);
        return ioResultFromErrno(error);
    }
    s.temporary = pattern;
    // mkstemp makes the file private; the finished file gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // The options send errors to keepError with this writer's lastError and silence warnings. They
    // are needed only for the open call and are freed right after it.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &s.lastError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    // On success libtiff owns fd and TIFFClose closes it. On failure fd is closed here, and the
    // destructor still unlinks the named temporary.
    s.tiff = TIFFFdOpenExt(fd, s.temporary.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (s.tiff == nullptr) {
        ::close(fd);
        problem = "cannot write TIFF: " + s.lastError;
        return ecBadGraphicsFormat;
    }
    return ecOK;
}

int FaxTiffWriter::addPage(unsigned width, bool fine, const std::vector<std::vector<std::uint8_t>>& rows,
                           std::string& problem)
{
    State& s = *state_;
    setPageTags(s.tiff, width, static_cast<std::uint32_t>(rows.size()), fine, s.pagesWritten, s.pageCount);
    // The buffer holds exactly (width + 7) / 8 bytes, which is 216 for 1728 pixels, so a longer
    // input row is cut to the page width.
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::memcpy(row.data(), rows[y].data(), std::min(row.size(), rows[y].size()));
        if (TIFFWriteScanline(s.tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            problem = "cannot write page " + std::to_string(s.pagesWritten + 1) + ": " + s.lastError;
            return ecDeviceWrite;
        }
    }
    // The page counts only once its directory is written, so a failed page keeps its number for
    // the next attempt.
    if (!TIFFWriteDirectory(s.tiff)) {
        problem = "cannot write page " + std::to_string(s.pagesWritten + 1) + ": " + s.lastError;
        return ecDeviceWrite;
    }
    ++s.pagesWritten;
    return ecOK;
}

int FaxTiffWriter::commit(std::string& problem)
{
    State& s = *state_;
    // The handle is taken out of State before closing, so the destructor never closes it a second
    // time, even when this close reports an error.
    TIFF* tiff = s.tiff;
    s.tiff = nullptr;
    // Cleared so that only errors raised by this close count as a failed flush.
    s.lastError.clear();
    TIFFClose(tiff); // flushes; a failure shows as an error message
    if (!s.lastError.empty()) {
        problem = "cannot write " + s.path + ": " + s.lastError;
        return ecDeviceWrite;
    }
    // rename replaces an existing target in one step. If it fails, temporary keeps its name and
    // the destructor removes it.
    if (::rename(s.temporary.c_str(), s.path.c_str()) != 0) {
        const int error = errno;
        problem = s.path + ": " + std::strerror(error);
        return ioResultFromErrno(error);
    }
    // Once cleared, the destructor no longer unlinks anything, and the renamed file stays.
    s.temporary.clear();
    return ecOK;
}
