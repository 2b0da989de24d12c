/*
 * Drives the text-to-fax reader through the shared fixture with the standard font, 16 raster rows
 * per text line. Pages are read the way the page loop reads them. linesOf turns them back into
 * text by matching each 16-row block against the drawn forms of a few candidate lines. The tests
 * cover paging by form feed and by line count, how characters map to glyphs, the byte length
 * reported per row, a wider line with a smaller font, open and font errors, and limits on endless
 * input and page count.
 */
#include "textfixture.h"

#include "base/adexcept_codes.h"

#include <gtest/gtest.h>

namespace {

// Standard fax font at normal resolution: 16 raster rows per text line.
struct StandardText : TextCvt {
    StandardText() { EXPECT_EQ(fcLoadFont(cvt, "", fcStandardFont, false), 0); }
};

// The text lines of a page, told apart by comparing with the drawn forms of `candidates`.
std::vector<std::string> linesOf(const StandardText& cvt, const Page& page, const std::vector<std::string>& candidates)
{
    std::vector<std::string> lines;
    // A remainder here would mean a page ending part way through a text line.
    EXPECT_EQ(page.size() % 16, 0u);
    // The i + 16 <= size bound skips any partial block at the end, so the size check above is what
    // reports it.
    for (size_t i = 0; i + 16 <= page.size(); i += 16) {
        const Page rows(page.begin() + i, page.begin() + i + 16);
        // A block matching no candidate stays "<unknown>", so a failing test shows where the
        // drawing differed.
        std::string found = "<unknown>";
        // The empty candidate draws all-white rows, which is how blank lines are recognised.
        for (const std::string& c : candidates)
            if (cvt.textLine(c) == rows)
                found = c;
        lines.push_back(found);
    }
    return lines;
}

using PageTexts = std::vector<std::vector<std::string>>;

PageTexts read(const std::string& content, int linesPerPage = 0)
{
    StandardText cvt;
    fcSetLinesPerPage(cvt.cvt, linesPerPage);
    TextFile file(content);
    PageTexts result;
    for (const Page& page : cvt.pages(file.path))
        result.push_back(linesOf(cvt, page, {"A", "B", "C", ""}));
    return result;
}

struct PagingCase {
    const char* name;
    std::string content;
    PageTexts pages;
};

class PagingTest : public testing::TestWithParam<PagingCase>
{
};

TEST_P(PagingTest, LinesLandOnTheirPages)
{
    // The whole nested list is compared, so an extra or missing empty page fails as surely as a
    // misplaced line.
    EXPECT_EQ(read(GetParam().content), GetParam().pages);
}

// A form feed starts a new page before whatever follows it, on its own line or the same one;
// an empty text before or after it is no line. A page between two form feeds is kept even when
// empty; form feeds at the start of an empty page or at the end of the file add no page.
INSTANTIATE_TEST_SUITE_P(Text, PagingTest,
                         testing::Values(PagingCase{"OneLine", "A", {{"A"}}},
                                         PagingCase{"LineEnds", "A\nB\r\nC\r", {{"A", "B", "C"}}},
                                         PagingCase{"BlankLineKept", "A\n\nB\n", {{"A", "", "B"}}},
                                         PagingCase{"FormFeedAtLineEnd", "A\f\nB\n", {{"A"}, {"B"}}},
                                         PagingCase{"TextAfterFormFeed", "A\fB\n", {{"A"}, {"B"}}},
                                         PagingCase{"FormFeedOnItsOwnLine", "A\n\f\nB", {{"A"}, {"B"}}},
                                         PagingCase{"FormFeedsAfterEachOther", "A\f\fB\fC", {{"A"}, {}, {"B"}, {"C"}}},
                                         PagingCase{"EmptyPageOnItsOwnLines", "A\n\f\n\f\nB", {{"A"}, {}, {"B"}}},
                                         PagingCase{"TwoFormFeedsFirst", "\f\fA", {{}, {"A"}}},
                                         PagingCase{"TwoFormFeedsLast", "A\f\f", {{"A"}}},
                                         PagingCase{"ByteOrderMarkNotDrawn",
                                                    "\xEF\xBB\xBF"
                                                    "A\nB",
                                                    {{"A", "B"}}},
                                         PagingCase{"FormFeedFirst", "\fA", {{"A"}}},
                                         PagingCase{"FormFeedLast", "A\n\f\n", {{"A"}}}),
                         [](const auto& info) { return info.param.name; });

TEST(TextReaderTest, EmptyFileIsOneWhitePageOfOneLine)
{
    StandardText cvt;
    TextFile file("");
    const std::vector<Page> pages = cvt.pages(file.path);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 1u);
    // One white raster line of 216 bytes, which is 1728 pixels at 8 per byte.
    EXPECT_EQ(pages[0][0], RasterLine(216, 0));
}

TEST(TextReaderTest, LinesPerPage)
{
    std::string text;
    // Sixty "A" lines and then "B": with 60 lines per page, the 61st line opens page two.
    for (int i = 0; i < 61; ++i)
        text += i == 60 ? "B\n" : "A\n";
    const PageTexts pages = read(text, 60);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], std::vector<std::string>(60, "A"));
    EXPECT_EQ(pages[1], std::vector<std::string>{"B"});
    // With one line per page, both the line limit and the form feed split pages, and the form feed
    // adds no empty page between B and C.
    EXPECT_EQ(read("A\nB\fC\n", 1), (PageTexts{{"A"}, {"B"}, {"C"}}));
}

struct LineCase {
    const char* name;
    std::string content;
    std::string drawnAs; // code page 437 codes
};

class LineContentTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(LineContentTest, DrawsTheCharacters)
{
    StandardText cvt;
    TextFile file(GetParam().content);
    const std::vector<Page> pages = cvt.pages(file.path);
    ASSERT_EQ(pages.size(), 1u);
    // The whole page must equal the one drawn line, so any extra blank line or stray row fails.
    EXPECT_EQ(pages[0], cvt.textLine(GetParam().drawnAs));
}

// Tab stops fall every 4 columns: at column 0 a tab gives 4 spaces, at column 3 one, at column 4
// four. Valid UTF-8 maps to code page 437 codes, for example é to 0x82. Invalid UTF-8 and bytes
// above 127 are drawn as the bytes themselves.
INSTANTIATE_TEST_SUITE_P(
    Text, LineContentTest,
    testing::Values(LineCase{"TabAtColumn0", "\tA", "    A"}, LineCase{"TabAtColumn3", "abc\tA", "abc A"},
                    LineCase{"TabAtColumn4", "abcd\tA", "abcd    A"},
                    LineCase{"NulIsAnEmptyCell", std::string("a\0b", 3), std::string("a\0b", 3)},
                    LineCase{"BytesAbove127", "\xC9\xCD\xBB", "\xC9\xCD\xBB"},
                    LineCase{"Utf8", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9", "\xC9\xCD\xBB caf\x82"},
                    LineCase{"InvalidUtf8", "\xFF\xFE", "\xFF\xFE"},
                    LineCase{"LongLineCutTo84", std::string(200, 'x'), std::string(84, 'x')}),
    [](const auto& info) { return info.param.name; });

// Calls the row function directly, so the line number is set by hand and each call returns the
// next raster row.
TEST(TextReaderTest, LengthCoversTheDrawnCharacters)
{
    StandardText cvt;
    TextFile file("abc\n" + std::string(200, 'x'));
    ASSERT_EQ(acOpenFile(cvt.cvt, file.path.c_str()), 0);
    std::vector<std::uint8_t> line(FaxLineBufferSize, 0);
    int len = 0;
    bool endOfPage = false, more = false;
    cvt->LineNo = 1;
    ASSERT_EQ(fcGetTextRasterLine(cvt.cvt, line.data(), len, endOfPage, more), 0);
    // 3 × 20 = 60 pixels is 7.5 bytes, rounded up to 8.
    EXPECT_EQ(len, 8); // 3 x 20 pixels, a partial byte counting as one
    // Calls 2 to 16 finish the rows of "abc", and call 17 is the first row of the long line.
    for (int r = 2; r <= 17; ++r)
        ASSERT_EQ(fcGetTextRasterLine(cvt.cvt, line.data(), len, endOfPage, more), 0);
    // The 200 characters are cut to 84: 84 × 20 = 1680 pixels, which is 210 bytes.
    EXPECT_EQ(len, 210); // 84 characters of 20 pixels
    EXPECT_FALSE(endOfPage);
    EXPECT_TRUE(more);
    acCloseFile(cvt.cvt);
}

TEST(TextReaderTest, SmallFontOnWideLinesFitsMoreCharacters)
{
    TextCvt cvt;
    // Traced by the expectation below: 2048 pixels wide with 12-pixel characters gives 2048/12 -
    // 50/12 = 170 - 4 = 166 characters.
    acSetResolutionWidth(cvt.cvt, 2);
    ASSERT_EQ(fcLoadFont(cvt.cvt, "", fcSmallFont, false), 0);
    TextFile file(std::string(300, 'x'));
    const std::vector<Page> pages = cvt.pages(file.path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], cvt.textLine(std::string(2048 / 12 - 50 / 12, 'x')));
}

TEST(TextReaderTest, MissingFileFailsTheOpen)
{
    StandardText cvt;
    QTemporaryDir dir;
    int rc = 0;
    // pages() returns no pages when the open fails and passes the code out through rc. A folder
    // given as the file fails with a different code than a missing name.
    EXPECT_TRUE(cvt.pages(dir.filePath("none.txt").toStdString(), &rc).empty());
    EXPECT_EQ(rc, ecFileNotFound);
    EXPECT_TRUE(cvt.pages(dir.path().toStdString(), &rc).empty());
    EXPECT_EQ(rc, ecAccessDenied);
}

TEST(TextReaderTest, ReaderWithoutFontRefusesToDraw)
{
    TextCvt cvt;
    TextFile file("A");
    ASSERT_EQ(acOpenFile(cvt.cvt, file.path.c_str()), 0);
    std::vector<std::uint8_t> line(FaxLineBufferSize, 0);
    int len = 0;
    bool endOfPage = false, more = false;
    // Opening works without a font; only drawing fails, with ecFontFileNotFound.
    EXPECT_EQ(fcGetTextRasterLine(cvt.cvt, line.data(), len, endOfPage, more), ecFontFileNotFound);
    acCloseFile(cvt.cvt);
}

} // namespace

// Page one holds the single 3,000,000-byte line, 16 rows, cut to the line width, yet the form feed
// after it still starts page two.
TEST(TextReaderTest, AVeryLongLineKeepsItsFormFeedAndNeverEndingInputIsCut)
{
    StandardText cvt;
    TextFile file(std::string(3'000'000, 'A') + "\fB");
    const std::vector<Page> pages = cvt.pages(file.path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 16u);
    EXPECT_EQ(pages[1], cvt.textLine("B"));

    // A device that never ends: the conversion stops with a code once the limit is passed.
    ASSERT_EQ(acOpenFile(cvt.cvt, "/dev/zero"), 0);
    RasterLine line(FaxLineBufferSize, 0);
    int len = 0, rc = 0;
    bool endOfPage = false, more = true;
    // The loop ends at the first non-zero code, and 100 calls keep the test finite if none comes.
    for (int calls = 0; calls < 100 && rc == 0; ++calls)
        rc = acGetRasterLine(cvt.cvt, line.data(), len, endOfPage, more);
    EXPECT_EQ(rc, ecDataTooLarge);
    acCloseFile(cvt.cvt);
}

TEST(TextReaderTest, FormFeedsCountHoweverLongTheLine)
{
    // 1,200 bytes with no line break: every form feed past the bytes a line holds still counts.
    std::string content;
    // 600 pages of "A" in one 1,200-byte line, then a final page with "B".
    for (int i = 0; i < 600; ++i)
        content += "A\f";
    PageTexts expected(600, {"A"});
    expected.push_back({"B"});
    EXPECT_EQ(read(content + "B"), expected);

    // 65,537 pages in one line are more than an APF file can count: refused, not cut short.
    StandardText cvt;
    std::string many;
    for (int i = 0; i < 65537; ++i)
        many += "a\f";
    TextFile file(many);
    // The output sits beside the input, inside the temporary folder that is removed with it.
    const std::string out = file.path + ".APF";
    EXPECT_EQ(acConvertToFile(cvt.cvt, file.path.c_str(), out.c_str()), ecInvalidPageNumber);
}
