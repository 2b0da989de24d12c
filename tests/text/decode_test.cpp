// Text pages written to APF files and read back with the APF decoder: every coded row must be
// the drawn row, after the left margin.

#include "fax/convert/adfaxcvt.h"
#include "fax/convert/apfdecoder.h"
#include "textfixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Each case sets the same font, resolution and page width on the converter object and on the
// reference reader, so both draw the same rows.
struct DecodeCase {
    const char* name;
    TFaxFont font;
    TFaxResolution resolution;
    TFaxWidth width;
};

class TextDecodeTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(TextDecodeTest, DecodedPagesAreTheDrawnLines)
{
    const DecodeCase& c = GetParam();
    // The form feed splits the text into the two pages asserted below, and the tab and the long
    // run of W also pass through both paths.
    const std::string text =
        "Telvane \xC9\xCD\xBB caf\xC3\xA9\n\tTabbed line\n" + std::string(300, 'W') + "\fPage two\n";
    TextFile file(text);

    TApdFaxConverter converter;
    converter.InputDocumentType = idText;
    converter.FontType = c.font;
    converter.Resolution = c.resolution;
    converter.Width = c.width;
    converter.SetDocumentFile(file.path);
    converter.ConvertToFile();

    // The same document through the reader alone, for the expected rows.
    TextCvt expected;
    // acSetResolutionWidth takes 2 for the wide page and 1 otherwise, following converter.Width so
    // that the reference rows are laid out for the same page.
    acSetResolutionWidth(expected.cvt, c.width == fwWide ? 2 : 1);
    // The reader gets the same font choice and fine flag that the converter was given through
    // FontType and Resolution.
    ASSERT_EQ(fcLoadFont(expected.cvt, "", c.font == ffStandard ? fcStandardFont : fcSmallFont, c.resolution == frHigh),
              0);
    const std::vector<Page> pages = expected.pages(file.path);
    ASSERT_EQ(pages.size(), 2u);

    ApfDocument doc;
    std::string problem;
    ASSERT_EQ(apfReadDocument(converter.OutFileName, doc, problem), 0) << problem;
    ASSERT_EQ(doc.pages.size(), 2u);
    // Decoded rows span the whole page in pixels, 2048 when wide and 1728 otherwise, while the
    // reference rows start after the margin.
    const unsigned width = c.width == fwWide ? 2048 : 1728;
    for (size_t p = 0; p < pages.size(); ++p) {
        DecodedPage decoded;
        ASSERT_EQ(apfDecodePage(converter.OutFileName, doc, p, decoded, problem), 0) << problem;
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.fine, c.resolution == frHigh);
        ASSERT_EQ(decoded.rows.size(), pages[p].size());
        int ink = 0;
        for (size_t y = 0; y < decoded.rows.size(); ++y)
            for (unsigned x = 0; x < width; ++x) {
                // The first 50 columns are the blank left margin, and column x after it shows
                // reference pixel x - 50; for example, decoded x = 60 must equal reference x = 10.
                const bool drawn = x >= 50 && pixel(pages[p][y].data(), x - 50);
                // ASSERT stops at the first differing pixel, so a shifted page reports one failure
                // instead of thousands.
                ASSERT_EQ(pixel(decoded.rows[y].data(), x), drawn) << "page " << p << " row " << y << " x " << x;
                ink += drawn;
            }
        // Both sides blank would pass the pixel comparison, so each page must carry some ink.
        EXPECT_GT(ink, 100);
    }
}

// The lambda names each instance after its case, for example Text/TextDecodeTest.StandardNormal/0.
INSTANTIATE_TEST_SUITE_P(Text, TextDecodeTest,
                         testing::Values(DecodeCase{"StandardNormal", ffStandard, frNormal, fwNormal},
                                         DecodeCase{"SmallFineWide", ffSmall, frHigh, fwWide}),
                         [](const auto& info) { return info.param.name; });

// Rows repeat (every row at fine resolution): each line record must still be exactly what the
// coder makes of its own row, so reused codes are never stale.
TEST(TextLineRecordsTest, EveryRecordIsTheCodingOfItsRow)
{
    TextFile file("First line, with \xC9\xCD\xBB box\n\n" + std::string(120, '-') + "\nlast\n");
    for (const bool fine : {false, true}) {
        SCOPED_TRACE(fine ? "fine" : "normal");
        TextCvt converted;
        acOptionsOff(converted.cvt, coYield);
        ASSERT_EQ(fcLoadFont(converted.cvt, "", fcStandardFont, fine), 0);
        // Each resolution writes its own output file, so the fine pass never reads the normal
        // pass's bytes.
        const std::string out = file.path + (fine ? ".fine.APF" : ".normal.APF");
        ASSERT_EQ(acConvertToFile(converted.cvt, file.path.c_str(), out.c_str()), 0);

        TextCvt expected;
        ASSERT_EQ(fcLoadFont(expected.cvt, "", fcStandardFont, fine), 0);
        const std::vector<Page> pages = expected.pages(file.path);
        ASSERT_EQ(pages.size(), 1u);

        std::ifstream in(out, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Line records begin right after the fax and page headers, so the file must be longer than
        // both together.
        ASSERT_GT(bytes.size(), size_t(FaxHeaderSize + PageHeaderSize));
        size_t pos = FaxHeaderSize + PageHeaderSize;
        for (size_t y = 0; y <= pages[0].size(); ++y) {
            ASSERT_LE(pos + 2, bytes.size());
            // Each record is a little-endian 16-bit length and then that many coded bytes; for
            // example, bytes 0x34 0x01 give length 0x134 = 308.
            const size_t len = bytes[pos] | bytes[pos + 1] << 8;
            pos += 2;
            ASSERT_LE(pos + len, bytes.size());
            const std::vector<std::uint8_t> record(bytes.begin() + pos, bytes.begin() + pos + len);
            pos += len;
            // The loop runs one past the last row, because the record after the final row must be
            // the end-of-page code.
            if (y == pages[0].size()) {
                EXPECT_TRUE(t4IsEndOfPage(record.data(), record.size()));
                break;
            }
            std::vector<std::uint8_t> raster(pages[0][y]);
            // The coder works on a full line buffer, so the reference row is padded with zero
            // bytes, which draw nothing.
            raster.resize(FaxLineBufferSize, 0);
            // The reference converter codes the row into CodedLine, and its first CodeBytes bytes
            // are what the record must hold.
            acCompressRasterLine(expected.cvt, raster.data());
            const std::vector<std::uint8_t> coded(expected->CodedLine.begin(),
                                                  expected->CodedLine.begin() + expected->CodeBytes);
            ASSERT_EQ(record, coded) << "row " << y;
        }
        // Nothing may follow the end-of-page record, so the read position ends exactly at the
        // file's end.
        EXPECT_EQ(pos, bytes.size());
    }
}

} // namespace
