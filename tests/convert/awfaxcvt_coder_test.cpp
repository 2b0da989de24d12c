/*
 * Tests the fax converter's line coder and its page loop. Converter owns one converter for a scope
 * and codes a single row after padding it to the full line buffer. Output receives whatever
 * acConvert passes to its output callback, keeping coded lines apart from end-of-page calls. The
 * line-coder tests compare coded bytes with fixed records and check the zero fill behind short
 * lines. The page-loop tests build converters from TestPages with newTestConverter and check top
 * margins, halving, padding, abort and status handling and multi-page runs, freeing each converter
 * with acDoneFaxConverter.
 */
#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "testpages.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds one converter from construction to destruction; the constructor passes null callbacks and
// an empty string, and the destructor releases it.
struct Converter {
    TAbsFaxCvt* cvt = nullptr;
    Converter() { acInitFaxConverter(cvt, nullptr, nullptr, nullptr, nullptr, ""); }
    ~Converter() { acDoneFaxConverter(cvt); }
    Bytes code(const RasterRow& row)
    {
        // The row is copied into a zero-filled buffer of FaxLineBufferSize bytes, so every byte
        // after the given row (for example after 216 bytes) is white; the row must not be longer
        // than the buffer.
        RasterRow line(FaxLineBufferSize, 0);
        std::copy(row.begin(), row.end(), line.begin());
        acCompressRasterLine(cvt, line.data());
        // Only the first CodeBytes bytes of CodedLine belong to this line, so the result never
        // includes bytes left from an earlier call.
        return Bytes(cvt->CodedLine.begin(), cvt->CodedLine.begin() + cvt->CodeBytes);
    }
};

// What the core handed to the output function, line by line.
struct Output {
    std::vector<Bytes> lines;
    int pageEnds = 0;
    static int put(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool endOfPage, bool)
    {
        // OwnerObject is cast back to the Output that each page-loop test hands to acSetOtherData
        // before acConvert.
        auto* self = static_cast<Output*>(cvt->OwnerObject);
        if (endOfPage)
            ++self->pageEnds;
        else
            self->lines.emplace_back(data, data + len);
        return 0;
    }
};

// Expected coding of an all-white line at each of the two widths; other tests use White1728 to
// tell a white line from one with black in it.
const Bytes White1728{0x00, 0x80, 0xB2, 0x59, 0x01, 0x00};
const Bytes White2048{0x00, 0x80, 0x80, 0xCC, 0x0A, 0x00};

} // namespace

TEST(LineCoder, KnownLines)
{
    // Each case sets the line width, the left margin, the source row and the exact bytes it must
    // code to.
    const struct {
        const char* what;
        unsigned width;
        unsigned margin;
        RasterRow row;
        Bytes coded;
    } cases[] = {
        {"all white", 1728, 50, rasterRow(1728), White1728},
        {"all white, wide", 2048, 50, rasterRow(2048), White2048},
        {"pixel 0 black after margin 50", 1728, 50, rasterRow(1728, {0}), {0x00, 0x80, 0xCA, 0x32, 0x60, 0x00}},
        {"black only past width minus margin is cut off", 1728, 50, rasterRow(1728, {1678, 1700}), White1728},
    };
    // In the last case the black pixels 1678 and 1700 lie at or past 1728 − 50 = 1678, so they
    // fall outside the coded area and the line codes as all white.
    for (const auto& c : cases) {
        Converter k;
        // Width code 2 is chosen when the case's width equals WideWidth, and 1 otherwise.
        acSetResolutionWidth(k.cvt, c.width == WideWidth ? 2 : 1);
        acSetMargins(k.cvt, c.margin, 0);
        EXPECT_EQ(k.code(c.row), c.coded) << c.what;
    }
}

TEST(LineCoder, EndOfPageRecord)
{
    Converter k;
    // The record buffer is sized by EndOfPageBytes, and len receives how many of its bytes were
    // used.
    std::uint8_t record[EndOfPageBytes];
    int len = 0;
    acMakeEndOfPage(k.cvt, record, len);
    EXPECT_EQ(Bytes(record, record + len),
              (Bytes{0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00}));
}

TEST(LineCoder, ALongerLineLeavesNoStaleBytesForTheNextOne)
{
    Converter k;
    // 216 bytes of 0x55 give 1728 pixels that alternate every pixel, so the coded line is long,
    // over 100 bytes.
    RasterRow busy(216, 0x55);
    const Bytes first = k.code(busy);
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(k.code(rasterRow(1728)), White1728);
    // Every byte from CodeBytes to the end of the buffer must be zero after the white line, which
    // shows the busy line's longer coding was cleared and not just overwritten in part.
    for (int i = k.cvt->CodeBytes; i < FaxLineBufferSize; ++i)
        ASSERT_EQ(k.cvt->CodedLine[i], 0) << i;
}

TEST(LineCoder, CodedLinesEndWithAZeroByteAfterThePartialOne)
{
    // An all-black row behind margins 0..63: the white run's code length varies, so some lines
    // end on a byte boundary (two 0 bytes) and others inside a byte (the partial byte, then 0).
    bool boundarySeen = false;
    // Each margin from 0 to 63 changes the length of the leading white run, and so the bit length
    // of the line.
    for (unsigned margin = 0; margin < 64; ++margin) {
        Converter k;
        acSetMargins(k.cvt, margin, 0);
        const Bytes coded = k.code(RasterRow(216, 0xFF));
        ASSERT_EQ(coded.back(), 0) << margin;
        // A CodeBits of 0 is taken to mean that the code ended on a byte boundary; in that case
        // the last two bytes must both be zero.
        if (k.cvt->CodeBits == 0) {
            boundarySeen = true;
            EXPECT_EQ(coded[coded.size() - 2], 0) << margin;
        }
    }
    // Ensures that at least one of the 64 margins exercised the byte-boundary case.
    EXPECT_TRUE(boundarySeen);
}

TEST(PageLoop, TopMarginLinesComeFirst)
{
    TestPages pages{.pages = {{rasterRow(1728, {0})}}};
    Output out;
    TAbsFaxCvt* cvt = newTestConverter(pages);
    acSetOtherData(cvt, &out);
    // Left margin 50 and top margin 3: the top margin must appear as three white lines before the
    // single image row.
    acSetMargins(cvt, 50, 3);
    ASSERT_EQ(acConvert(cvt, "in", Output::put), 0);
    // Three margin lines plus the one image row make four.
    ASSERT_EQ(out.lines.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.lines[i], White1728);
    EXPECT_NE(out.lines[3], White1728);
    EXPECT_EQ(out.pageEnds, 1);
    acDoneFaxConverter(cvt);
}

TEST(PageLoop, HalfHeightCodesOddLines)
{
    // Rows 0, 2 and 4 carry a black pixel and rows 1 and 3 are white; with halving, three lines
    // come out and none is white, so only the first, third and fifth rows are coded.
    TestPages pages{
        .pages = {{rasterRow(1728, {0}), rasterRow(1728), rasterRow(1728, {1}), rasterRow(1728), rasterRow(1728, {2})}},
        .halve = true};
    Output out;
    TAbsFaxCvt* cvt = newTestConverter(pages);
    acSetOtherData(cvt, &out);
    ASSERT_EQ(acConvert(cvt, "in", Output::put), 0);
    EXPECT_EQ(out.lines.size(), 3u);
    for (const Bytes& line : out.lines)
        EXPECT_NE(line, White1728);
    acDoneFaxConverter(cvt);
}

// The cases cover short pages, exact lengths, one line short and pages longer than a full page,
// which are neither padded nor cut; for example, 100 fine rows get 2155 − 100 = 2055 padding
// lines.
TEST(PageLoop, PaddingFillsShortPagesToAFullPageOfTheirResolution)
{
    // A fine page is 2155 lines long, a normal one (half the lines per inch) 1077.
    const struct {
        bool fine;
        std::size_t rows;
        std::size_t padded;
    } cases[] = {
        {true, 100, 2055}, {true, 2155, 0},  {true, 2200, 0},  {true, 2154, 1},
        {false, 100, 977}, {false, 1077, 0}, {false, 1076, 1}, {false, 2000, 0},
    };
    for (const auto& c : cases) {
        TestPages pages{.pages = {std::vector<RasterRow>(c.rows, rasterRow(1728, {3}))}};
        Output out;
        TAbsFaxCvt* cvt = newTestConverter(pages);
        acSetOtherData(cvt, &out);
        // PadPage and FineMode are set on the converter's fields directly, before the conversion
        // starts.
        cvt->PadPage = true;
        cvt->FineMode = c.fine;
        ASSERT_EQ(acConvert(cvt, "in", Output::put), 0);
        EXPECT_EQ(out.lines.size(), c.rows + c.padded) << c.rows << (c.fine ? " fine" : " normal");
        acDoneFaxConverter(cvt);
    }
}

TEST(PageLoop, AbortAndFailuresCloseWhatWasOpened)
{
    // The callbacks are capture-less lambdas so that they convert to the TCvtStatusCallback
    // function pointer; the counter is therefore static and not a captured local.
    static int calls;
    struct Case {
        const char* what;
        int openResult;
        TCvtStatusCallback status;
        // result is what acConvert must return, and closed is how often TestPages must record the
        // source as closed.
        int result;
        int closed;
    };
    const Case cases[] = {
        {"abort at start", 0, [](TAbsFaxCvt*, std::uint16_t flag, int, int) { return flag == FaxCvtStarting; },
         ecConvertAbort, 0},
        {"abort on first line", 0, [](TAbsFaxCvt*, std::uint16_t flag, int, int) { return flag == FaxCvtProgress; },
         ecConvertAbort, 1},
        {"abort at end is ignored", 0,
         [](TAbsFaxCvt*, std::uint16_t flag, int, int) {
             ++calls;
             return flag == FaxCvtEnding;
         },
         0, 1},
        {"open fails", ecFileNotFound, [](TAbsFaxCvt*, std::uint16_t flag, int, int) { return flag == FaxCvtEnding; },
         ecFileNotFound, 0},
    };
    for (const Case& c : cases) {
        TestPages pages{.pages = {{rasterRow(1728), rasterRow(1728)}}, .openResult = c.openResult};
        Output out;
        TAbsFaxCvt* cvt = newTestConverter(pages);
        acSetOtherData(cvt, &out);
        acSetStatusCallback(cvt, c.status);
        EXPECT_EQ(acConvert(cvt, "in", Output::put), c.result) << c.what;
        EXPECT_EQ(pages.closed, c.closed) << c.what;
        acDoneFaxConverter(cvt);
    }
    // Only the third case counts its calls, and returning true on FaxCvtEnding there still yields
    // 0.
    EXPECT_EQ(calls, 5); // start, two lines, the end of page, end
}

TEST(PageLoop, MultiplePagesAndStatusWindow)
{
    // Counts status messages by flag; returning false from SendMessage lets the conversion go on.
    struct Window : TFaxCvtStatusWindow {
        int starts = 0, ends = 0, progress = 0;
        bool SendMessage(unsigned msg, unsigned flag, TAbsFaxCvt*) override
        {
            EXPECT_EQ(msg, FaxCvtStatusMsg);
            (flag == FaxCvtStarting ? starts : flag == FaxCvtEnding ? ends : progress)++;
            return false;
        }
    } window;
    // Two pages of one and two rows: three coded lines and two page ends.
    TestPages pages{.pages = {{rasterRow(1728)}, {rasterRow(1728), rasterRow(1728)}}};
    Output out;
    TAbsFaxCvt* cvt = newTestConverter(pages);
    acSetOtherData(cvt, &out);
    acSetStatusWnd(cvt, &window);
    ASSERT_EQ(acConvert(cvt, "in", Output::put), 0);
    EXPECT_EQ(out.pageEnds, 2);
    EXPECT_EQ(out.lines.size(), 3u);
    EXPECT_EQ(cvt->PageNo, 2);
    EXPECT_EQ(window.starts, 1);
    EXPECT_EQ(window.ends, 1);
    // Five progress messages match three lines plus two page ends, the same per-line and
    // per-page-end pattern as the five callback calls in the abort test.
    EXPECT_EQ(window.progress, 5);
    acDoneFaxConverter(cvt);
}
