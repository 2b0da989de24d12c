// The APF header readers: a file's header and the page headers of its chain.

#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "platform/files/filecase.h"
#include "platform/ioresult.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An open file for reading that is closed on every path.
class ReadFile
{
public:
    // The path is resolved ignoring case. An open failure is stored, not thrown, and must be
    // checked through error().
    explicit ReadFile(const char* name) : FName(existingPathIgnoringCase(name))
    {
        FFd = ::open(FName.c_str(), O_RDONLY | O_CLOEXEC);
        FError = FFd < 0 ? ioResultFromErrno(errno, FName) : ecOK;
    }
    ~ReadFile()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    int error() const { return FError; }

    // Reads exactly n bytes at `pos`; a short read is reading past the end of the file.
    int readAt(std::uint64_t pos, std::uint8_t* data, std::size_t n) const
    {
        std::size_t done = 0;
        while (done < n) {
            // Positioned reads leave the descriptor's offset alone. Partial reads loop for the
            // rest, and EINTR is retried.
            const ssize_t got = ::pread(FFd, data + done, n - done, static_cast<off_t>(pos + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return ioResultFromErrno(errno, FName);
            }
            // End of file before n bytes is an error (ecDiskRead), never a short success.
            if (got == 0)
                return ecDiskRead;
            done += static_cast<std::size_t>(got);
        }
        return ecOK;
    }

private:
    std::string FName;
    int FFd = -1;
    int FError = ecOK;
};

} // namespace

bool awIsAnAPFFile(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    ReadFile file(fileName);
    std::array<std::uint8_t, 6> magic{};
    // If the file is shorter than six bytes, the read fails and the result is false.
    return file.error() == ecOK && file.readAt(0, magic.data(), magic.size()) == ecOK && magic == DefAPFSig;
}

namespace {

// The 64-byte header of an opened file.
int readFaxHeader(const ReadFile& file, TFaxHeaderRec& header)
{
    if (file.error() != ecOK)
        return file.error();
    std::uint8_t bytes[FaxHeaderSize];
    if (int rc = file.readAt(0, bytes, sizeof bytes); rc < 0)
        return rc;
    header = faxHeaderFromBytes(bytes);
    return ecOK;
}

} // namespace

int upGetFaxHeader(void* /*unpack*/, const char* fileName, TFaxHeaderRec& header)
{
    if (fileName == nullptr || *fileName == '\0')
        return ecFileNotFound;
    // The temporary file object is destroyed, and the file closed, at the end of this statement.
    return readFaxHeader(ReadFile(fileName), header);
}

int upGetPageHeader(void* /*unpack*/, const char* fileName, unsigned page, TPageHeaderRec& header)
{
    if (fileName == nullptr || *fileName == '\0')
        return ecFileNotFound;
    const ReadFile file(fileName);
    TFaxHeaderRec fileHeader;
    if (int rc = readFaxHeader(file, fileHeader); rc < 0)
        return rc;
    // Page 0 passes this check and skips the loop, returning ecOK without writing `header`.
    if (fileHeader.Magic != DefAPFSig || fileHeader.NumPages < page)
        return ecFaxBadFormat;
    std::uint64_t pos = fileHeader.FirstPageOffset;
    for (unsigned i = 0; i < page; ++i) {
        std::uint8_t bytes[PageHeaderSize];
        if (int rc = file.readAt(pos, bytes, PageHeaderSize); rc < 0)
            return rc;
        header = pageHeaderFromBytes(bytes);
        // Each step skips one header and its DataBytes. The 64-bit sum cannot wrap.
        pos += PageHeaderSize + static_cast<std::uint64_t>(header.DataBytes);
    }
    return ecOK;
}
