// APF file and page headers: explicit little-endian layout and the header readers.

#include "base/adexcept_codes.h"
#include "base/utf8prefix.h"
#include "fax/convert/awfaxcvt.h"
#include "platform/filecase.h"
#include "platform/ioresult.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Little-endian: the low byte goes first, so 0x1234 is stored as 34 12.
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to 32 bits before shifting; otherwise p[3] would be promoted to int, and a
// value of 0x80 or more shifted by 24 would overflow it.
std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// An open file for reading that is closed on every path.
class ReadFile
{
public:
    // The name is resolved with existingPathIgnoringCase before opening. A failed open does not
    // throw: it is kept in FError, and callers must check error() before reading.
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
            // pread takes its own offset and leaves the descriptor's position alone, which is why
            // readAt can be const. A partial read advances `done`, and the loop asks for the
            // remainder.
            const ssize_t got = ::pread(FFd, data + done, n - done, static_cast<off_t>(pos + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return ioResultFromErrno(errno, FName);
            }
            // A read of 0 bytes means end of file before n bytes arrived; it is reported as
            // ecDiskRead, not as success.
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

// The offsets here must match those in faxHeaderFromBytes. The array starts zeroed, so bytes not
// written by a field stay 0.
std::array<std::uint8_t, FaxHeaderSize> faxHeaderToBytes(const TFaxHeaderRec& h)
{
    std::array<std::uint8_t, FaxHeaderSize> b{};
    std::copy(h.Magic.begin(), h.Magic.end(), b.begin());
    put32(&b[6], h.CreatedAt);
    std::copy(h.StationText.begin(), h.StationText.end(), b.begin() + 10);
    b[31] = h.Spare;
    put16(&b[32], h.NumPages);
    put32(&b[34], h.FirstPageOffset);
    std::copy(h.Reserved.begin(), h.Reserved.end(), b.begin() + 38);
    return b;
}

// `b` must hold FaxHeaderSize bytes. Nothing is validated here: a wrong signature or an impossible
// page count comes through as read.
TFaxHeaderRec faxHeaderFromBytes(const std::uint8_t* b)
{
    TFaxHeaderRec h;
    std::copy_n(b, h.Magic.size(), h.Magic.begin());
    h.CreatedAt = get32(b + 6);
    std::copy_n(b + 10, h.StationText.size(), h.StationText.begin());
    h.Spare = b[31];
    h.NumPages = get16(b + 32);
    h.FirstPageOffset = get32(b + 34);
    std::copy_n(b + 38, h.Reserved.size(), h.Reserved.begin());
    return h;
}

std::array<std::uint8_t, PageHeaderSize> pageHeaderToBytes(const TPageHeaderRec& h)
{
    std::array<std::uint8_t, PageHeaderSize> b{};
    put32(&b[0], h.DataBytes);
    put16(&b[4], h.PageFlags);
    std::copy(h.Reserved.begin(), h.Reserved.end(), b.begin() + 6);
    return b;
}

TPageHeaderRec pageHeaderFromBytes(const std::uint8_t* b)
{
    TPageHeaderRec h;
    h.DataBytes = get32(b);
    h.PageFlags = get16(b + 4);
    std::copy_n(b + 6, h.Reserved.size(), h.Reserved.begin());
    return h;
}

std::string faxHeaderStationText(const TFaxHeaderRec& header)
{
    // The first byte is the text length, and the text follows it. A corrupt length byte such as
    // 200 is clamped to StationTextMax, so the copy never reads past the field.
    const std::size_t length = std::min<std::size_t>(header.StationText[0], StationTextMax);
    return std::string(reinterpret_cast<const char*>(&header.StationText[1]), length);
}

void setFaxHeaderStationText(TFaxHeaderRec& header, const std::string& text)
{
    const std::size_t length = utf8Prefix(text, StationTextMax).size();
    // Unused bytes after the text become spaces rather than keeping old contents, so the same text
    // always gives the same bytes.
    header.StationText.fill(' ');
    header.StationText[0] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, header.StationText.begin() + 1);
}

bool awIsAnAPFFile(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    ReadFile file(fileName);
    std::array<std::uint8_t, 6> magic{};
    // The read is tried only if the open succeeded. A file shorter than the six signature bytes
    // fails readAt and gives false.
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
    // The temporary ReadFile lives until the end of this statement, so the file is closed once the
    // header has been read.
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
    // A page beyond NumPages is refused. For page 0 the loop does not run, so `header` is left as
    // the caller passed it.
    if (fileHeader.Magic != DefAPFSig || fileHeader.NumPages < page)
        return ecFaxBadFormat;
    // Each pass reads one page header and then skips that page's data. For page 2: the first
    // header is read at FirstPageOffset, pos moves on by PageHeaderSize plus its DataBytes, and
    // the second header is read there and returned.
    std::uint64_t pos = fileHeader.FirstPageOffset;
    for (unsigned i = 0; i < page; ++i) {
        std::uint8_t bytes[PageHeaderSize];
        if (int rc = file.readAt(pos, bytes, PageHeaderSize); rc < 0)
            return rc;
        header = pageHeaderFromBytes(bytes);
        // The sum is 64-bit, so a large DataBytes cannot wrap the position around to an earlier
        // place in the file.
        pos += PageHeaderSize + static_cast<std::uint64_t>(header.DataBytes);
    }
    return ecOK;
}
