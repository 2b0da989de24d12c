// What one page may become: a small file that declares a picture of millions of rows is refused
// before a row is coded, and no page passes the length or byte cap, whatever its input.

#include "base/adexcept_codes.h"
#include "bmpfixtures.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/messages/adexcept.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PageLimit : public TempFolderTest
{
protected:
    std::string path(const char* name) const { return (dir / name).string(); }
    void save(const char* name, const BmpBytes& bytes) const
    {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Converts `input` into out.APF: the code of the exception raised, or 0.
    int convert(TApdFaxConverter& c, const std::string& input)
    {
        c.SetOptions(c.Options() & ~coYield); // no event loop here
        c.SetDocumentFile(input);
        c.OutFileName = path("out.APF");
        c.OnStatus = [this](TApdCustomFaxConverter*, bool, bool, int, int lines, int, int, bool&) {
            linesRead = std::max(linesRead, lines);
        };
        try {
            c.ConvertToFile();
        } catch (const std::exception& e) {
            return XlatException(e);
        }
        return 0;
    }
    int linesRead = 0;
};

TEST_F(PageLimit, ATinyFileDeclaringAnEndlessPictureIsRefusedBeforeARowIsCoded)
{
    // 134 bytes of RLE4 that declare 6 x 4,194,306 pixels: without a cap, a page of 42 MB.
    const struct {
        TFaxResolution resolution;
        const char* problem;
    } cases[] = {
        {frNormal,
         "page 1 would be 1089 m long (4194306 rows at normal resolution), longer than the 3 m one page may be"},
        {frHigh, "page 1 would be 545 m long (4194306 rows at fine resolution), longer than the 3 m one page may be"},
    };
    for (const auto& c : cases) {
        TApdFaxConverter converter;
        converter.InputDocumentType = idBmp;
        converter.Resolution = c.resolution;
        linesRead = 0;
        EXPECT_EQ(convert(converter, TALL_RLE4_BMP), ecOutOfMemory);
        EXPECT_EQ(converter.DocumentProblem(), c.problem);
        EXPECT_EQ(linesRead, 0) << "refused at open, before any row";
        EXPECT_TRUE(fs::is_empty(dir)) << "no APF file, whole or in part";
    }
}

TEST_F(PageLimit, EveryWayToMakeAPageLongerCountsAndTheCapIsASetting)
{
    // maxLength 10 mm: 38 rows at normal resolution (3.85 a millimetre), 77 at fine (7.7).
    const struct {
        const char* name;
        int rows;
        TFaxResolution resolution;
        bool halfHeight;
        unsigned topMargin;
        unsigned maxLength;
        std::uint64_t maxBytes;
        const char* problem; // nullptr: converted
    } cases[] = {
        {"at the cap", 38, frNormal, false, 0, 10, DefMaxPageBytes, nullptr},
        {"a row over", 39, frNormal, false, 0, 10, DefMaxPageBytes,
         "page 1 would be 10 mm long (39 rows at normal resolution), longer than the 10 mm one page may be"},
        {"fine at the cap", 77, frHigh, false, 0, 10, DefMaxPageBytes, nullptr},
        {"fine a row over", 78, frHigh, false, 0, 10, DefMaxPageBytes, "(78 rows at fine resolution)"},
        {"half height", 76, frNormal, true, 0, 10, DefMaxPageBytes, nullptr},
        {"half height over", 77, frNormal, true, 0, 10, DefMaxPageBytes, "(39 rows at normal resolution)"},
        {"top margin counts", 37, frNormal, false, 2, 10, DefMaxPageBytes, "(39 rows at normal resolution)"},
        {"no length cap", 2000, frNormal, false, 0, 0, DefMaxPageBytes, nullptr},
        // A blank line is 6 bytes of codes.
        {"bytes at the cap", 100, frNormal, false, 0, 0, 600, nullptr},
        {"bytes over", 101, frNormal, false, 0, 0, 600,
         "page 1 takes more than the 600 bytes of codes one page may take (under a minute of line at 14400 bit/s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wider than half the line, so that half height applies.
        save("page.bmp", monoBmp(1000, c.rows, {}));
        TApdFaxConverter converter;
        converter.InputDocumentType = idBmp;
        converter.Resolution = c.resolution;
        converter.TopMargin = c.topMargin;
        converter.MaxPageLength = c.maxLength;
        converter.MaxPageBytes = c.maxBytes;
        if (c.halfHeight)
            converter.SetOptions(converter.Options() | coHalfHeight);
        const int rc = convert(converter, path("page.bmp"));
        if (c.problem == nullptr) {
            EXPECT_EQ(rc, 0) << converter.DocumentProblem();
            EXPECT_TRUE(fs::exists(path("out.APF")));
        } else {
            EXPECT_EQ(rc, ecOutOfMemory);
            EXPECT_NE(converter.DocumentProblem().find(c.problem), std::string::npos) << converter.DocumentProblem();
            EXPECT_FALSE(fs::exists(path("out.APF")));
        }
        fs::remove(path("out.APF"));
    }
}

TEST_F(PageLimit, TextWithoutAPageLengthStopsAtTheCap)
{
    // With no lines-per-page limit a text file is one page however long it is; its length is
    // known only as it is coded.
    {
        std::ofstream text(path("long.txt"));
        for (int line = 0; line < 500; ++line)
            text << "line " << line << "\n";
    }
    TApdFaxConverter converter;
    converter.InputDocumentType = idText;
    converter.LinesPerPage = 0;
    converter.MaxPageLength = 100;
    EXPECT_EQ(convert(converter, path("long.txt")), ecOutOfMemory);
    EXPECT_EQ(converter.DocumentProblem(),
              "page 1 is longer than the 100 mm one page may be (more than 385 rows at normal resolution)");
    EXPECT_LE(linesRead, 386) << "stops at the cap, not at the end of the text";
    EXPECT_FALSE(fs::exists(path("out.APF")));
}

} // namespace
