/*
 * Builds the raster a receiver should get for a page the engine sent, then checks a received
 * bitmap against it. textRows draws each scan line of the text with the fax text converter, codes
 * that line and decodes it again with t4DecodeLine, so the expected pixels are whatever the line
 * coder actually produced. apfPageRows decodes one page of an APF file, and pageTop puts eight
 * blank rows ahead of the header rows. samePixels first checks width and row count, then each row;
 * at the first row that differs it prints both versions as '#'/'.' strips. When rows cannot be
 * built, the functions call ADD_FAILURE and return the rows gathered so far.
 */
#include "sent_image.h"

#include <sstream>

#include "fax/convert/apfdecoder.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"

namespace sentimage {

// The result takes the larger of the two widths. Narrower rows stay as shorter vectors and are not
// padded; samePixels counts the missing bytes as white.
void Rows::append(const Rows& more)
{
    rows.insert(rows.end(), more.rows.begin(), more.rows.end());
    width = std::max(width, more.width);
}

// Every row holds width/8 zero bytes at the default width, so with 1728 pixels each blank row is
// 216 bytes.
Rows blankRows(int count)
{
    Rows r;
    r.rows.assign(static_cast<std::size_t>(count), std::vector<std::uint8_t>(r.width / 8, 0));
    return r;
}

// After fcInitTextConverter succeeds, every return path must release the converter with
// fcDoneTextConverter.
Rows textRows(const std::string& text, int bytesPerGlyph, bool fine)
{
    Rows out;
    TAbsFaxCvt* cvt = nullptr;
    if (fcInitTextConverter(cvt) != 0) {
        ADD_FAILURE() << "no text converter";
        return out;
    }
    if (fcLoadFont(cvt, "APFAX.FNT", bytesPerGlyph, fine) != 0) {
        ADD_FAILURE() << "no fax font";
        fcDoneTextConverter(cvt);
        return out;
    }
    // The glyph height is only known once the font has loaded. The loop makes one raster row for
    // each scan line of the glyphs, numbered from 1.
    const int height = static_cast<TextReaderData*>(cvt->InputData)->CharHeight;
    std::vector<std::uint8_t> raster(FaxLineBufferSize);
    for (int r = 1; r <= height; ++r) {
        // Each row starts from an all-white buffer, so no black bits carry over from the row
        // before.
        std::fill(raster.begin(), raster.end(), 0);
        fcRasterizeText(cvt, text.c_str(), r, raster.data());
        acCompressRasterLine(cvt, raster.data());
        // The coded length counts whole bytes plus one byte for any trailing bits. For example, 37
        // bytes and 3 bits gives 38.
        const int size = cvt->CodeBytes + (cvt->CodeBits ? 1 : 0);
        std::vector<std::uint8_t> row;
        std::string problem;
        // If a row fails to decode, the test is marked failed and the loop stops. The rows decoded
        // before it are still returned.
        if (!t4DecodeLine(cvt->CodedLine.data(), static_cast<std::size_t>(size), out.width, row, problem)) {
            ADD_FAILURE() << "header row " << r << ": " << problem;
            break;
        }
        out.rows.push_back(std::move(row));
    }
    fcDoneTextConverter(cvt);
    return out;
}

Rows apfPageRows(const std::string& path, std::size_t index, bool* fine)
{
    Rows out;
    ApfDocument doc;
    std::string problem;
    DecodedPage page;
    // The || short-circuits, so the page is decoded only after the document read succeeds. The
    // page number in the message counts from 1.
    if (apfReadDocument(path, doc, problem) != 0 || apfDecodePage(path, doc, index, page, problem) != 0) {
        ADD_FAILURE() << path << " page " << index + 1 << ": " << problem;
        return out;
    }
    // The width comes from the decoded page and replaces the 1728 default.
    out.width = page.width;
    out.rows = std::move(page.rows);
    // The fine flag is optional and is left untouched when reading fails.
    if (fine)
        *fine = page.fine;
    return out;
}

// When the header is empty, only the eight blank rows are returned.
Rows pageTop(const std::string& expandedHeader, bool fine)
{
    Rows top = blankRows(8);
    if (!expandedHeader.empty())
        top.append(textRows(expandedHeader, fcSmallFont, fine));
    return top;
}

namespace {

// Compares the width/8 bytes of received row y, which start at y*rowBytes in the bit buffer. Bytes
// missing from the expected row are compared as 0 (white).
bool rowEquals(const vmtest::Bitmap& received, int y, const std::vector<std::uint8_t>& row)
{
    const std::size_t rowBytes = static_cast<std::size_t>(received.width) / 8;
    const std::uint8_t* got = &received.bits[static_cast<std::size_t>(y) * rowBytes];
    for (std::size_t i = 0; i < rowBytes; ++i)
        if (got[i] != (i < row.size() ? row[i] : 0))
            return false;
    return true;
}

// Works pixel by pixel, most significant bit first. For x = 10 it reads byte 1 with mask 0x80>>2 =
// 0x20. It returns 0 when no pixel differs.
int firstDifference(const vmtest::Bitmap& b, int y, const std::vector<std::uint8_t>& row)
{
    for (int x = 0; x < b.width; ++x) {
        const bool sent =
            static_cast<std::size_t>(x / 8) < row.size() && (row[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8)));
        if (sent != b.black(x, y))
            return x;
    }
    return 0;
}

// Draws at most 160 pixels starting at `from`. With a null row it draws received row y; otherwise
// it draws the expected row, treating bytes past its end as white.
std::string picture(const vmtest::Bitmap& b, int y, const std::vector<std::uint8_t>* row, int from)
{
    std::string s;
    for (int x = from; x < std::min(b.width, from + 160); ++x) {
        const bool black = row ? (static_cast<std::size_t>(x / 8) < row->size()
                                  && ((*row)[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))))
                               : b.black(x, y);
        s += black ? '#' : '.';
    }
    return s;
}

} // namespace

::testing::AssertionResult samePixels(const vmtest::Bitmap& received, const Rows& expected)
{
    // Width and row count must match before rows can be paired by index.
    if (static_cast<unsigned>(received.width) != expected.width)
        return ::testing::AssertionFailure() << "width " << received.width << ", sent " << expected.width;
    if (static_cast<std::size_t>(received.rows) != expected.rows.size())
        return ::testing::AssertionFailure() << received.rows << " rows, sent " << expected.rows.size();
    for (int y = 0; y < received.rows; ++y) {
        const auto& row = expected.rows[static_cast<std::size_t>(y)];
        if (!rowEquals(received, y, row)) {
            // The strip starts 40 pixels before the first differing pixel, clamped at 0. A
            // difference at pixel 100 shows pixels 60 to 219.
            const int from = std::max(0, firstDifference(received, y, row) - 40);
            return ::testing::AssertionFailure()
                   << "row " << y << " differs (pixels " << from << " on)\n got  "
                   << picture(received, y, nullptr, from) << "\n sent " << picture(received, y, &row, from);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace sentimage
