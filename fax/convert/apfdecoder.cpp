#include "fax/convert/apfdecoder.h"

#include "base/adexcept_codes.h"
#include "fax/apf/t4codes.h"
#include "platform/ioresult.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

constexpr int PeekBits = 13; // the longest code

// For each colour: what the next 13 bits (first bit highest) begin with. length 0: no code.
struct DecodeEntry {
    std::uint16_t run = 0;
    std::uint8_t length = 0;
    bool makeUp = false;
};

struct DecodeTable {
    std::vector<DecodeEntry> entries = std::vector<DecodeEntry>(1u << PeekBits);

    void add(T4Code code, int run, bool makeUp)
    {
        const unsigned shift = PeekBits - code.length;
        const unsigned first = static_cast<unsigned>(code.bits) << shift;
        for (unsigned low = 0; low < (1u << shift); ++low)
            entries[first | low] = {static_cast<std::uint16_t>(run), code.length, makeUp};
    }
};

DecodeTable buildTable(bool black)
{
    DecodeTable table;
    for (int r = 0; r < 64; ++r)
        table.add(black ? T4BlackTerminating[r] : T4WhiteTerminating[r], r, false);
    for (int r = 64; r <= T4MaxRun; r += 64)
        table.add(t4MakeUp(black, r), r, true);
    return table;
}

const DecodeTable& tableFor(bool black)
{
    static const DecodeTable white = buildTable(false);
    static const DecodeTable blackTable = buildTable(true);
    return black ? blackTable : white;
}

// Bits of a coded line, least significant bit of each byte first.
class BitReader
{
public:
    BitReader(const std::uint8_t* data, std::size_t size) : FData(data), FBits(size * 8) {}
    std::size_t position() const { return FPos; }
    std::size_t left() const { return FBits - FPos; }
    unsigned bit(std::size_t pos) const { return (FData[pos / 8] >> (pos % 8)) & 1u; }
    // The next n bits with the first one highest; zeros past the end.
    unsigned peek(int n) const
    {
        unsigned value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 1) | (FPos + i < FBits ? bit(FPos + i) : 0u);
        return value;
    }
    void skip(std::size_t n) { FPos += n; }

private:
    const std::uint8_t* FData;
    std::size_t FBits;
    std::size_t FPos = 0;
};

std::string at(const BitReader& bits)
{
    return " at bit " + std::to_string(bits.position());
}

void setRun(std::vector<std::uint8_t>& row, unsigned from, unsigned length)
{
    for (unsigned x = from; x < from + length; ++x)
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

bool readExact(std::ifstream& in, std::uint64_t pos, std::uint8_t* data, std::size_t n)
{
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos));
    in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

} // namespace

bool t4IsEndOfPage(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t record[EndOfPageBytes] = {0x00, 0x80, 0x00, 0x08, 0x80, 0x00,
                                                        0x08, 0x80, 0x00, 0x08, 0x80, 0x00};
    return size == EndOfPageBytes && std::memcmp(data, record, EndOfPageBytes) == 0;
}

bool t4DecodeLine(const std::uint8_t* data, std::size_t size, unsigned width, std::vector<std::uint8_t>& row,
                  std::string& problem)
{
    row.assign((width + 7) / 8, 0);
    BitReader bits(data, size);
    // Fill and EOL: at least eleven 0 bits, then a 1.
    std::size_t zeros = 0;
    while (bits.left() > 0 && bits.bit(bits.position()) == 0) {
        bits.skip(1);
        ++zeros;
    }
    if (bits.left() == 0 || zeros < 11) {
        problem = "no end-of-line code at the start of the line" + at(bits);
        return false;
    }
    bits.skip(1);

    unsigned x = 0;
    bool black = false;
    while (x < width) {
        unsigned run = 0;
        for (;;) { // make-up codes, then the terminating code
            if (bits.left() == 0) {
                problem = "line ends after " + std::to_string(x + run) + " of " + std::to_string(width) + " pixels"
                          + at(bits);
                return false;
            }
            const DecodeEntry& e = tableFor(black).entries[bits.peek(PeekBits)];
            if (e.length == 0 || e.length > bits.left()) {
                problem = std::string("invalid ") + (black ? "black" : "white") + " code" + at(bits);
                return false;
            }
            bits.skip(e.length);
            run += e.run;
            if (!e.makeUp)
                break;
        }
        if (x + run > width) {
            problem = "runs add up to more than " + std::to_string(width) + " pixels" + at(bits);
            return false;
        }
        if (black)
            setRun(row, x, run);
        x += run;
        black = !black;
    }
    while (bits.left() > 0) {
        if (bits.bit(bits.position()) != 0) {
            problem = "data after the line's last pixel" + at(bits);
            return false;
        }
        bits.skip(1);
    }
    return true;
}

int apfReadDocument(const std::string& path, ApfDocument& doc, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ioResultFromErrno(errno != 0 ? errno : ENOENT, path);
    in.seekg(0, std::ios::end);
    doc.fileSize = static_cast<std::uint64_t>(in.tellg());
    std::uint8_t bytes[FaxHeaderSize];
    if (!readExact(in, 0, bytes, FaxHeaderSize)) {
        problem = "the file is shorter than its 64-byte header";
        return ecFaxBadFormat;
    }
    doc.header = faxHeaderFromBytes(bytes);
    doc.pages.clear();
    if (doc.header.Magic != DefAPFSig) {
        problem = "the file does not begin with the APF signature";
        return ecFaxBadFormat;
    }
    std::uint64_t pos = doc.header.FirstPageOffset;
    for (unsigned p = 1; p <= doc.header.NumPages; ++p) {
        if (pos + PageHeaderSize > doc.fileSize) {
            problem = "page " + std::to_string(p) + " of " + std::to_string(doc.header.NumPages) + " is missing";
            return ecFaxBadFormat;
        }
        readExact(in, pos, bytes, PageHeaderSize);
        ApfPage page{pageHeaderFromBytes(bytes), pos};
        pos += PageHeaderSize + static_cast<std::uint64_t>(page.header.DataBytes);
        if (pos > doc.fileSize) {
            problem = "the data of page " + std::to_string(p) + " runs past the end of the file";
            return ecFaxBadFormat;
        }
        doc.pages.push_back(page);
    }
    if (pos != doc.fileSize) {
        problem = std::to_string(doc.fileSize - std::min(pos, doc.fileSize)) + " bytes follow the last page";
        return ecFaxBadFormat;
    }
    return ecOK;
}

namespace {

// The page's line records decoded into page.rows (whose width and resolution are set).
int decodeLineRecords(const std::vector<std::uint8_t>& data, const std::string& where, DecodedPage& page,
                      std::string& problem, std::size_t maxRows)
{
    std::size_t pos = 0;
    bool ended = false;
    std::vector<std::uint8_t> row;
    while (pos < data.size()) {
        const std::string line = where + ", line record " + std::to_string(page.rows.size() + 1) + " (byte "
                                 + std::to_string(pos) + " of the page data)";
        if (ended) {
            problem = line + ": data after the end-of-page record";
            return ecFaxBadFormat;
        }
        if (data.size() - pos < 2) {
            problem = line + ": length word cut off";
            return ecFaxBadFormat;
        }
        const std::size_t n = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        if (n > data.size() - pos) {
            problem = line + ": record of " + std::to_string(n) + " bytes runs past the page";
            return ecFaxBadFormat;
        }
        if (t4IsEndOfPage(&data[pos], n)) {
            ended = true;
        } else {
            std::string fault;
            if (!t4DecodeLine(&data[pos], n, page.width, row, fault)) {
                problem = line + ": " + fault;
                return ecFaxBadFormat;
            }
            if (page.rows.size() == maxRows) {
                problem = where + " has more than " + std::to_string(maxRows) + " lines";
                return ecOutOfMemory;
            }
            page.rows.push_back(row);
        }
        pos += n;
    }
    if (!ended) {
        problem = where + ": no end-of-page record";
        return ecFaxBadFormat;
    }
    return ecOK;
}

} // namespace

int apfDecodePage(const std::string& path, const ApfDocument& doc, std::size_t index, DecodedPage& page,
                  std::string& problem, std::size_t maxRows)
{
    const ApfPage& p = doc.pages.at(index);
    const std::string where = "page " + std::to_string(index + 1);
    page.width = (p.header.PageFlags & apfWide) != 0 ? WideWidth : StandardWidth;
    page.fine = (p.header.PageFlags & apfFine) != 0;
    page.rows.clear();
    if ((p.header.PageFlags & apfLengthPrefixed) == 0) {
        problem = where + ": page data without line records is not supported";
        return ecFaxBadFormat;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ioResultFromErrno(errno != 0 ? errno : ENOENT, path);
    std::vector<std::uint8_t> data(p.header.DataBytes);
    if (!readExact(in, p.offset + PageHeaderSize, data.data(), data.size()))
        return ecDiskRead;
    return decodeLineRecords(data, where, page, problem, maxRows);
}
