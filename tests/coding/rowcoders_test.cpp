// MH lines coded again as MR and MMR: exact bits for small cases, and real pages that libtiff
// decodes to the same pixels as the MH lines they came from.

#include "fax/coding/rowcoders.h"
#include "mhpages.h"
#include "tests/convert/tempfolder.h"
#include "tests/g3tiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// Exact codes. Bytes are filled from their lowest bit, so a code reads backwards in each byte.

struct BitsCase {
    const char* what;
    bool mmr;
    int k;
    std::vector<ChangingElements> lines;
    Bytes expected;
};

Bytes coded(const BitsCase& c, unsigned width)
{
    Bytes out;
    if (c.mmr) {
        MmrCoder coder(width);
        for (const ChangingElements& line : c.lines)
            coder.addLine(line, out);
        coder.finishPage(out);
    } else {
        MrCoder coder(width, c.k);
        for (const ChangingElements& line : c.lines)
            coder.addLine(line, out);
    }
    return out;
}

class ExactCodes : public ::testing::TestWithParam<BitsCase>
{
};

TEST_P(ExactCodes, AreThoseOfTheRecommendations)
{
    EXPECT_EQ(coded(GetParam(), 1728), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExactCodes,
    ::testing::Values(
        // V0 (1), then EOFB: 000000000001 000000000001.
        BitsCase{"MMR, a white line", true, 0, {{}}, {0x01, 0x10, 0x00, 0x01}},
        // Against the white line: horizontal 001, white 10 (00111), black 2 (11); then V0 for
        // the end. 3 + 5 + 2 + 1 = 11 bits, then EOFB.
        BitsCase{"MMR, a black run after ten white", true, 0, {{10, 12}}, {0xE4, 0x07, 0x40, 0x00, 0x04}},
        // Line 2 against line 1: VL1 (010) for a1 = 9, VR1 (011) for a2 = 13, V0 for the end.
        BitsCase{"MMR, vertical modes", true, 0, {{10, 12}, {9, 13}}, {0xE4, 0x97, 0x03, 0x20, 0x00, 0x02}},
        // Line 2 against line 1: b2 = 12 lies left of a1 = 20, pass (0001); then horizontal 001,
        // white 8 (10011) from the pass point, black 2 (11); V0.
        BitsCase{"MMR, pass mode", true, 0, {{10, 12}, {20, 22}}, {0xE4, 0x47, 0xE6, 0x03, 0x20, 0x00, 0x02}},
        // 3 fill bits, EOL, tag 1: 00 C0; white 1728 = make-up 010011011 and terminating
        // 00110101; then 3 fill bits, EOL, tag 0: 00 40; V0.
        BitsCase{"MR, K = 2: a 1-D line, then a 2-D line",
                 false,
                 2,
                 {{}, {}},
                 {0x00, 0xC0, 0xB2, 0x59, 0x01, 0x00, 0x40, 0x01}}));

// ---------------------------------------------------------------------------------------------
// Real pages decoded by libtiff.

std::string g_tiffMessages;

void collectTiffMessage(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_tiffMessages += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

// One strip of coded lines written into a TIFF file and decoded by libtiff.
Bytes libtiffDecode(const std::string& path, int compression, std::uint32_t g3Options, unsigned width,
                    std::uint32_t rows, const Bytes& strip)
{
    TIFF* out = TIFFOpen(path.c_str(), "w");
    setG3PageFields(out, width, rows);
    if (compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, g3Options);
    } else {
        TIFFUnsetField(out, TIFFTAG_GROUP3OPTIONS);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    }
    TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(strip.data()), static_cast<tmsize_t>(strip.size()));
    TIFFClose(out);
    TIFF* back = TIFFOpen(path.c_str(), "r");
    Bytes pixels(width / 8 * rows);
    const tmsize_t read = TIFFReadEncodedStrip(back, 0, pixels.data(), static_cast<tmsize_t>(pixels.size()));
    TIFFClose(back);
    EXPECT_EQ(read, static_cast<tmsize_t>(pixels.size()));
    return pixels;
}

enum class Page { Letter, Dense };

struct PageCase {
    const char* what;
    Page page;
    bool fine;
    bool wide;
};

class RealPages : public TempFolderTest, public ::testing::WithParamInterface<PageCase>
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        g_tiffMessages.clear();
        TIFFSetWarningHandler(collectTiffMessage);
        TIFFSetErrorHandler(collectTiffMessage);
        const PageCase& c = GetParam();
        page = c.page == Page::Letter ? letterPage(TELVANE_SAMPLE_LETTER, dir, c.fine, c.wide)
                                      : densePage(dir, c.fine, c.wide);
        ASSERT_GT(page.lines.size(), 1000u);
        ASSERT_EQ(page.width, c.wide ? WideWidth : StandardWidth);
        for (const Bytes& line : page.lines)
            mh.insert(mh.end(), line.begin(), line.end());
        pixels = decode(COMPRESSION_CCITTFAX3, 0, mh);
    }

    Bytes decode(int compression, std::uint32_t g3Options, const Bytes& strip)
    {
        return libtiffDecode((dir / "page.tif").string(), compression, g3Options, page.width,
                             static_cast<std::uint32_t>(page.lines.size()), strip);
    }

    MhPage page;
    Bytes mh;
    Bytes pixels; // the MH lines as libtiff sees them
};

TEST_P(RealPages, MrDecodesToTheSamePixelsWithEveryKthLineOneDimensional)
{
    const int k = page.fine ? 4 : 2;
    MrCoder coder(page.width, k);
    Bytes mr;
    std::string problem;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const std::size_t start = mr.size();
        ASSERT_TRUE(coder.addMhLine(page.lines[i].data(), page.lines[i].size(), mr, problem)) << problem;
        // Three fill bits, EOL, tag: two whole bytes, the tag in the top bit of the second.
        ASSERT_GE(mr.size() - start, 3u);
        ASSERT_EQ(mr[start], 0x00);
        EXPECT_EQ(mr[start + 1], i % k == 0 ? 0xC0 : 0x40) << "line " << i;
    }
    EXPECT_EQ(decode(COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, mr), pixels);
    EXPECT_EQ(g_tiffMessages, "");
    EXPECT_LT(mr.size(), mh.size());
}

TEST_P(RealPages, MmrDecodesToTheSamePixels)
{
    MmrCoder coder(page.width);
    Bytes mmr;
    std::string problem;
    for (const Bytes& line : page.lines)
        ASSERT_TRUE(coder.addMhLine(line.data(), line.size(), mmr, problem)) << problem;
    coder.finishPage(mmr);
    EXPECT_EQ(decode(COMPRESSION_CCITTFAX4, 0, mmr), pixels);
    EXPECT_EQ(g_tiffMessages, "");
}

// The coder starts each page afresh: the second page codes as if it were the first.
TEST_P(RealPages, ASecondPageCodesLikeTheFirst)
{
    MmrCoder mmr(page.width);
    MrCoder mr(page.width, 4);
    Bytes first, second, firstMr, secondMr;
    std::string problem;
    for (Bytes* out : {&first, &second}) {
        mmr.startPage();
        mr.startPage();
        for (const Bytes& line : page.lines) {
            ASSERT_TRUE(mmr.addMhLine(line.data(), line.size(), *out, problem));
            ASSERT_TRUE(mr.addMhLine(line.data(), line.size(), out == &first ? firstMr : secondMr, problem));
        }
        mmr.finishPage(*out);
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstMr, secondMr);
}

INSTANTIATE_TEST_SUITE_P(Pages, RealPages,
                         ::testing::Values(PageCase{"letter, normal", Page::Letter, false, false},
                                           PageCase{"letter, fine", Page::Letter, true, false},
                                           PageCase{"letter, fine, 2048", Page::Letter, true, true},
                                           PageCase{"dense, fine", Page::Dense, true, false},
                                           PageCase{"dense, normal, 2048", Page::Dense, false, true}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---------------------------------------------------------------------------------------------
// Lines that are not MH lines of the width.

struct BadCase {
    const char* what;
    unsigned width;
    Bytes line;
    const char* fault;
};

class BadLines : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(BadLines, AreRefusedAndNothingIsAppended)
{
    const BadCase& c = GetParam();
    MrCoder mr(c.width, 2);
    MmrCoder mmr(c.width);
    Bytes out{0xAA};
    std::string problem;
    EXPECT_FALSE(mr.addMhLine(c.line.data(), c.line.size(), out, problem));
    EXPECT_NE(problem.find(c.fault), std::string::npos) << problem;
    problem.clear();
    EXPECT_FALSE(mmr.addMhLine(c.line.data(), c.line.size(), out, problem));
    EXPECT_NE(problem.find(c.fault), std::string::npos) << problem;
    EXPECT_EQ(out, Bytes{0xAA});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadLines,
    ::testing::Values(BadCase{"four zeros before a 1", StandardWidth, {0x10, 0xB2, 0x59, 0x01}, "no end-of-line"},
                      // White 1728, then more codes.
                      BadCase{"too long", StandardWidth, {0x00, 0x80, 0xB2, 0x59, 0xC1, 0x01}, "data after"},
                      // White 64 (make-up 11011) and nothing more.
                      BadCase{"cut short", StandardWidth, {0x00, 0x80, 0x1B}, "invalid white code"},
                      // A 1728-pixel line on a 2048-pixel page: no black code follows.
                      BadCase{"too short", WideWidth, {0x00, 0x80, 0xB2, 0x59, 0x01, 0x00}, "invalid black code"}));

} // namespace
