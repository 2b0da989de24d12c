/*
 * Reads APF fax files. apfReadDocument checks the header and walks the page headers, requiring the
 * pages to follow one another and end exactly at the end of the file. apfVisitPageLines loads one
 * page's data and splits it into length-prefixed line records, passing each to a visitor until the
 * end-of-page record. apfDecodePage supplies a visitor that MH-decodes each line into a row of
 * pixels. Failures return a code and describe their place in problem.
 */
#include "fax/convert/apfdecoder.h"

#include "base/adexcept_codes.h"
#include "fax/coding/mhdecoder.h"
#include "platform/ioresult.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

bool readExact(std::ifstream& in, std::uint64_t pos, std::uint8_t* data, std::size_t n)
{
    // Clears eof or fail left by an earlier short read; otherwise the seek and the read would do
    // nothing.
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
    // Only a record of exactly EndOfPageBytes bytes with this content counts, not a longer one
    // that begins with it.
    return size == EndOfPageBytes && std::memcmp(data, record, EndOfPageBytes) == 0;
}

bool t4DecodeLine(const std::uint8_t* data, std::size_t size, unsigned width, std::vector<std::uint8_t>& row,
                  std::string& problem)
{
    ChangingElements changes;
    if (!mhDecodeChanges(data, size, width, changes, problem)) {
        // A bad line becomes an all-zero row of whole bytes: width 1728 gives 216 bytes.
        row.assign((width + 7) / 8, 0);
        return false;
    }
    changesToRow(changes, width, row);
    return true;
}

int apfReadDocument(const std::string& path, ApfDocument& doc, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    // Falls back to ENOENT when the stream left errno at 0.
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
    // Each page is its header followed by DataBytes bytes of data, and the next page starts right
    // after them.
    std::uint64_t pos = doc.header.FirstPageOffset;
    for (unsigned p = 1; p <= doc.header.NumPages; ++p) {
        if (pos + PageHeaderSize > doc.fileSize) {
            problem = "page " + std::to_string(p) + " of " + std::to_string(doc.header.NumPages) + " is missing";
            return ecFaxBadFormat;
        }
        // The check above guarantees the header's bytes are there.
        readExact(in, pos, bytes, PageHeaderSize);
        ApfPage page{pageHeaderFromBytes(bytes), pos};
        pos += PageHeaderSize + static_cast<std::uint64_t>(page.header.DataBytes);
        if (pos > doc.fileSize) {
            problem = "the data of page " + std::to_string(p) + " runs past the end of the file";
            return ecFaxBadFormat;
        }
        doc.pages.push_back(page);
    }
    // Bytes after the last page make the file invalid rather than being ignored.
    if (pos != doc.fileSize) {
        problem = std::to_string(doc.fileSize - std::min(pos, doc.fileSize)) + " bytes follow the last page";
        return ecFaxBadFormat;
    }
    return ecOK;
}

int apfVisitPageLines(const std::string& path, const ApfDocument& doc, std::size_t index, const ApfLineVisitor& visit,
                      std::string& problem)
{
    const ApfPage& p = doc.pages.at(index);
    const std::string where = "page " + std::to_string(index + 1);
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

    std::size_t pos = 0;
    std::size_t count = 0;
    bool ended = false;
    while (pos < data.size()) {
        const std::string line = where + ", line record " + std::to_string(count + 1) + " (byte " + std::to_string(pos)
                                 + " of the page data)";
        // Nothing may follow the end-of-page record, not even another one.
        if (ended) {
            problem = line + ": data after the end-of-page record";
            return ecFaxBadFormat;
        }
        if (data.size() - pos < 2) {
            problem = line + ": length word cut off";
            return ecFaxBadFormat;
        }
        // Each record starts with a little-endian length: bytes 0x05 0x00 announce 5 bytes of line
        // data.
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
            if (int rc = visit(&data[pos], n, fault); rc != ecOK) {
                // Format faults of the visitor get this record's position as a prefix; other codes
                // keep the visitor's text as is.
                problem = rc == ecFaxBadFormat ? line + ": " + fault : fault;
                return rc;
            }
            // Counts line records only; the end-of-page record is not numbered.
            ++count;
        }
        pos += n;
    }
    if (!ended) {
        problem = where + ": no end-of-page record";
        return ecFaxBadFormat;
    }
    return ecOK;
}

int apfDecodePage(const std::string& path, const ApfDocument& doc, std::size_t index, DecodedPage& page,
                  std::string& problem, std::size_t maxRows)
{
    const ApfPage& p = doc.pages.at(index);
    page.width = (p.header.PageFlags & apfWide) != 0 ? WideWidth : StandardWidth;
    page.fine = (p.header.PageFlags & apfFine) != 0;
    page.rows.clear();
    std::vector<std::uint8_t> row;
    const auto decode = [&](const std::uint8_t* data, std::size_t size, std::string& fault) {
        if (!t4DecodeLine(data, size, page.width, row, fault))
            return ecFaxBadFormat;
        // Checked before adding, so the page holds at most maxRows rows; one line more fails with
        // ecOutOfMemory.
        if (page.rows.size() == maxRows) {
            fault = "page " + std::to_string(index + 1) + " has more than " + std::to_string(maxRows) + " lines";
            return ecOutOfMemory;
        }
        page.rows.push_back(row);
        return ecOK;
    };
    return apfVisitPageLines(path, doc, index, decode, problem);
}
