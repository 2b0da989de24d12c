/*
 * Tests writing APF files with acConvertToFile and reading their headers back. The ApfFile fixture
 * works in a temporary folder and offers raw read and write helpers, a count of the folder's
 * entries to show that no temporary file is left behind, and convert, which builds a converter
 * from TestPages, sets a fixed station ID, converts and frees it. The tests check the exact bytes
 * of a two-page file, page flags and station-text cutting, output naming, replacing files through
 * permissions and symbolic links, long names and the page-count limit. They also cover cleanup
 * after failures, the BufferedWriter on its own, and the header readers on damaged files.
 */
#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_writer.h"
#include "tempfolder.h"
#include "testpages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class ApfFile : public TempFolderTest
{
protected:
    std::string path(const char* name) const { return (dir / name).string(); }

    static Bytes read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        // Reads the whole file; a file that cannot be opened gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Files in the folder: a failed conversion leaves neither the file nor a temporary one.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

    // The status callback defaults to none; the return value is acConvertToFile's result, and the
    // converter is freed on every path.
    int convert(TestPages& pages, const std::string& out, TCvtStatusCallback status = nullptr)
    {
        TAbsFaxCvt* cvt = newTestConverter(pages);
        acSetStatusCallback(cvt, status);
        acSetStationID(cvt, "+1 555 0100");
        const int rc = acConvertToFile(cvt, "in.raw", out.c_str());
        acDoneFaxConverter(cvt);
        return rc;
    }
};

std::uint32_t get32(const Bytes& b, std::size_t at)
{
    // Little-endian read; the top byte is widened to uint32 first, so shifting a value of 0x80 or
    // more by 24 does not overflow int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

} // namespace

TEST_F(ApfFile, TwoWhitePagesMakeTheKnownFile)
{
    TestPages pages{.pages = {std::vector<RasterRow>(3, rasterRow(1728)), std::vector<RasterRow>(3, rasterRow(1728))}};
    // The name has no extension, and the file is found as "two.APF", so the extension is added.
    ASSERT_EQ(convert(pages, path("two")), 0);
    const Bytes file = read(path("two.APF"));
    // 172 = 64 file header + 2 × (16 page header + 38 page data).
    ASSERT_EQ(file.size(), 172u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Bytes(DefAPFSig.begin(), DefAPFSig.end()));
    // Byte 10 holds the station text's length, and bytes 11 to 30 hold the text padded with spaces
    // to 20 bytes.
    EXPECT_EQ(file[10], 11); // station text length
    EXPECT_EQ(std::string(file.begin() + 11, file.begin() + 31), "+1 555 0100         ");
    // Bytes 32–33 hold the page count, and bytes 34–37 hold the offset of the first page, right
    // after the 64-byte header.
    EXPECT_EQ(file[32] | file[33] << 8, 2);
    EXPECT_EQ(get32(file, 34), 64u);
    // The second page starts at 64 + 16 + 38 = 118.
    for (std::size_t page : {64u, 64u + 16 + 38}) {
        EXPECT_EQ(get32(file, page), 38u) << page; // 3 × (2 + 6) + 2 + 12
        // The byte after the page's 4-byte data length holds the page flags.
        EXPECT_EQ(file[page + 4], apfLengthPrefixed);
        // Page data begins 16 bytes into the page: a 2-byte length of 6, then the white line
        // coding from the coder tests.
        EXPECT_EQ(Bytes(file.begin() + page + 16, file.begin() + page + 24),
                  (Bytes{6, 0, 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00}));
    }
    // Each page ends with a length word of 12 followed by the end-of-page record.
    EXPECT_EQ(Bytes(file.end() - 14, file.end()),
              (Bytes{12, 0, 0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00}));

    TFaxHeaderRec header;
    ASSERT_EQ(upGetFaxHeader(nullptr, path("two.APF").c_str(), header), 0);
    EXPECT_EQ(faxHeaderStationText(header), "+1 555 0100");
    EXPECT_NE(header.CreatedAt, 0u);
    TPageHeaderRec page;
    ASSERT_EQ(upGetPageHeader(nullptr, path("two.APF").c_str(), 2, page), 0);
    EXPECT_EQ(page.DataBytes, 38u);
    // Only the finished file remains in the folder.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ApfFile, PageWithoutLinesStillGetsAHeader)
{
    TestPages pages{.pages = {{}}};
    ASSERT_EQ(convert(pages, path("empty.APF")), 0);
    TPageHeaderRec page;
    ASSERT_EQ(upGetPageHeader(nullptr, path("empty.APF").c_str(), 1, page), 0);
    // A page with no rows still holds the 2-byte length word and the 12-byte end-of-page record.
    EXPECT_EQ(page.DataBytes, 14u);
    EXPECT_EQ(read(path("empty.APF")).size(), 64u + 16 + 14);
}

TEST_F(ApfFile, FlagsAndStationText)
{
    // Each case sets resolution, width code and station text and gives the expected page flags and
    // stored text; the fourth input is 21 bytes and comes back as its first 18.
    const struct {
        bool fine;
        unsigned widthCode;
        std::string station;
        std::uint16_t flags;
        std::string stored;
    } cases[] = {
        {false, 1, "", apfLengthPrefixed, ""},
        {true, 2, "1234567890123456789012345", apfFine | apfWide | apfLengthPrefixed, "12345678901234567890"},
        // Cut at 20 bytes, never inside a character: the two-byte Ä at bytes 20 and 21 stays out.
        {false, 1, "1234567890123456789\xC3\x84", apfLengthPrefixed, "1234567890123456789"},
        {false, 1, "\xE4\xBC\xA0\xE7\x9C\x9F\xE4\xBC\xA0\xE7\x9C\x9F\xE4\xBC\xA0\xE7\x9C\x9F\xE4\xBC\xA0",
         apfLengthPrefixed, "\xE4\xBC\xA0\xE7\x9C\x9F\xE4\xBC\xA0\xE7\x9C\x9F\xE4\xBC\xA0\xE7\x9C\x9F"},
    };
    for (const auto& c : cases) {
        TestPages pages{.pages = {{rasterRow(c.widthCode == 2 ? 2048 : 1728)}}};
        TAbsFaxCvt* cvt = newTestConverter(pages);
        acSetResolutionMode(cvt, c.fine);
        acSetResolutionWidth(cvt, c.widthCode);
        acSetStationID(cvt, c.station);
        ASSERT_EQ(acConvertToFile(cvt, "in", path("f.APF").c_str()), 0);
        acDoneFaxConverter(cvt);
        TFaxHeaderRec header;
        TPageHeaderRec page;
        ASSERT_EQ(upGetPageHeader(nullptr, path("f.APF").c_str(), 1, page), 0);
        ASSERT_EQ(upGetFaxHeader(nullptr, path("f.APF").c_str(), header), 0);
        EXPECT_EQ(page.PageFlags, c.flags);
        EXPECT_EQ(faxHeaderStationText(header), c.stored);
        // Byte 0 of StationText is skipped; the rest must be the stored text padded with spaces to
        // 20 bytes.
        EXPECT_EQ(std::string(header.StationText.begin() + 1, header.StationText.end()),
                  c.stored + std::string(20 - c.stored.size(), ' '));
    }
}

// A given output name is kept, with ".APF" added only when it has no extension; an empty one takes
// the input path with its extension replaced or added.
TEST_F(ApfFile, OutputNames)
{
    const struct {
        const char* in;
        const char* out;
        const char* expected;
    } cases[] = {
        {"/scan/page.bmp", "out", "out.APF"},
        {"/scan/page.bmp", "", "/scan/page.APF"},
        {"page.bmp", "", "page.APF"},
        {"page", "", "page.APF"},
        {"/scan/page.bmp", "/tmp/x.fax", "/tmp/x.fax"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acOutputFileName(c.in, c.out), c.expected) << c.in << " " << c.out;
}

TEST_F(ApfFile, ExistingFileIsReplaced)
{
    // The old 5000-byte file must shrink to the new file's 102 bytes, so it is replaced and not
    // overwritten in place.
    write(path("old.APF"), Bytes(5000, 0xEE));
    TestPages pages{.pages = {{rasterRow(1728)}}};
    ASSERT_EQ(convert(pages, path("old.APF")), 0);
    EXPECT_EQ(read(path("old.APF")).size(), 64u + 16 + 8 + 14);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ApfFile, ReplacingKeepsPermissionsAndALinkedNameWritesToItsTarget)
{
    write(path("old.APF"), Bytes(10, 0xEE));
    // Owner read-write and group read are set, so the test can see whether replacing the file
    // keeps them.
    fs::permissions(path("old.APF"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directory(dir / "real");
    // link.APF is a relative link to a file that does not yet exist, and absolute.APF is an
    // absolute link to old.APF; both must stay links while their targets receive the output.
    fs::create_symlink("real/target.APF", dir / "link.APF");   // to a file not there yet
    fs::create_symlink(dir / "old.APF", dir / "absolute.APF"); // to the existing file
    for (const char* name : {"old.APF", "link.APF", "absolute.APF"}) {
        TestPages pages{.pages = {{rasterRow(1728)}}};
        ASSERT_EQ(convert(pages, path(name)), 0) << name;
    }
    EXPECT_EQ(fs::status(path("old.APF")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(dir / "link.APF"));
    EXPECT_TRUE(fs::is_symlink(dir / "absolute.APF"));
    EXPECT_EQ(read(path("real/target.APF")).size(), 64u + 16 + 8 + 14);
    EXPECT_EQ(read(path("old.APF")).size(), 64u + 16 + 8 + 14);
    EXPECT_EQ(entries(), 4u); // old, the two links and the folder: nothing left over
}

TEST_F(ApfFile, ANameNearTheFileNameLimitWorks)
{
    // 251 + 4 = 255 bytes.
    const std::string name = std::string(251, 'n') + ".APF"; // 255 bytes, the most a name may have
    TestPages pages{.pages = {{rasterRow(1728)}}};
    ASSERT_EQ(convert(pages, path(name.c_str())), 0);
    EXPECT_TRUE(fs::exists(dir / name));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ApfFile, MorePagesThanTheFileCanCountFail)
{
    // The 65 535 pages before it are written; the next one cannot be counted.
    TestPages tooMany{.pages = std::vector<std::vector<RasterRow>>(65536)};
    EXPECT_EQ(convert(tooMany, path("many.APF")), ecInvalidPageNumber);
    EXPECT_EQ(tooMany.page, 65536u);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(ApfFile, FailuresLeaveNoFileBehind)
{
    TestPages pages{.pages = {{rasterRow(1728), rasterRow(1728)}}};
    // An abort on the first progress message and a failing source open must each return their
    // error and leave no file behind.
    EXPECT_EQ(convert(pages, path("abort.APF"),
                      [](TAbsFaxCvt*, std::uint16_t flag, int, int) { return flag == FaxCvtProgress; }),
              ecConvertAbort);
    TestPages failing{.pages = {{rasterRow(1728)}}, .openResult = ecBadGraphicsFormat};
    EXPECT_EQ(convert(failing, path("bad.APF")), ecBadGraphicsFormat);
    EXPECT_EQ(entries(), 0u);
    // A missing folder gives ecPathNotFound; it comes after the entry count, so it cannot affect
    // that count.
    EXPECT_EQ(convert(pages, (dir / "missing" / "x.APF").string()), ecPathNotFound);
}

TEST_F(ApfFile, WriteErrorOnTheSecondPageLeavesNoFile)
{
    // The file-size limit makes writes past 6000 bytes fail as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // The first page (64 + 16 + 500 × 8 + 14 = 4094 bytes) fits under 6000, so the write only
    // fails during the second page.
    limit.rlim_cur = 6000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    write(path("big.APF"), Bytes(10, 1));
    TestPages pages{
        .pages = {std::vector<RasterRow>(500, rasterRow(1728)), std::vector<RasterRow>(500, rasterRow(1728))}};
    const int rc = convert(pages, path("big.APF"));
    // The limit is restored straight after the conversion, before any check, so the rest of the
    // run writes without it.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(rc, ecDiskFull);
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(read(path("big.APF")), Bytes(10, 1)); // the file that was there is untouched
}

TEST_F(ApfFile, BufferedWriterKeepsOrderAcrossLargeAppendsAndSeeks)
{
    Bytes expected;
    BufferedWriter* writer = nullptr;
    ASSERT_EQ(BufferedWriter::Create(path("w"), writer), 0);
    std::uint8_t value = 0;
    // The sizes fall near and across multiples of 4096, and the byte values wrap at 256, so a
    // misordered or lost chunk shows up in the comparison.
    for (std::size_t n : {3u, 4090u, 2u, 10000u, 1u, 8192u, 4095u, 4097u}) {
        Bytes chunk(n);
        for (auto& b : chunk)
            b = value++;
        ASSERT_EQ(writer->Append(chunk.data(), n), 0);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(writer->Position(), static_cast<std::int64_t>(expected.size()));
    }
    const std::uint8_t patch[2] = {0xAA, 0xBB};
    // Seeking back to 5000 and writing two bytes must overwrite data already appended; seeking
    // back to the end then leaves the length unchanged.
    ASSERT_EQ(writer->Seek(5000), 0);
    ASSERT_EQ(writer->Append(patch, 2), 0);
    ASSERT_EQ(writer->Seek(static_cast<std::int64_t>(expected.size())), 0);
    expected[5000] = 0xAA;
    expected[5001] = 0xBB;
    ASSERT_EQ(writer->Close(), 0);
    // Create hands out a writer that the caller deletes after Close.
    delete writer;
    EXPECT_EQ(read(path("w")), expected);
}

TEST_F(ApfFile, HeaderReadersOnBadFiles)
{
    TestPages pages{.pages = {{rasterRow(1728)}, {rasterRow(1728)}}};
    ASSERT_EQ(convert(pages, path("good.APF")), 0);
    const Bytes good = read(path("good.APF"));

    Bytes sigOnly(DefAPFSig.begin(), DefAPFSig.end());
    write(path("sig"), sigOnly);
    Bytes wrongSig = good;
    // Changing byte 3 breaks the signature.
    wrongSig[3] = '2';
    write(path("wrongsig"), wrongSig);
    Bytes tooManyPages = good;
    // The page count claims 3 for a file with two pages.
    tooManyPages[32] = 3;
    write(path("toomany"), tooManyPages);
    Bytes moved = good; // first page at 80: 16 bytes of junk after the header
    moved.insert(moved.begin() + 64, 16, 0x77);
    // The first-page offset is moved to 80 to skip the 16 inserted junk bytes.
    moved[34] = 80;
    write(path("moved"), moved);
    Bytes pastEnd = good;
    // Setting the low byte of page 1's data length sends the search for page 2 past the end of the
    // file.
    pastEnd[64] = 0xFF; // page 1's data runs past the end, so page 2 cannot be found
    write(path("pastend"), pastEnd);

    EXPECT_TRUE(awIsAnAPFFile(path("sig").c_str()));
    EXPECT_FALSE(awIsAnAPFFile(path("wrongsig").c_str()));
    EXPECT_FALSE(awIsAnAPFFile(path("nothing").c_str()));
    EXPECT_FALSE(awIsAnAPFFile(""));

    TFaxHeaderRec header;
    TPageHeaderRec page;
    // A file holding only the signature cannot be read; a page past the count is a format error; a
    // count that claims more pages than exist gives a read error; page 0 and a moved first page
    // both read.
    const struct {
        const char* file;
        unsigned page;
        int result;
    } cases[] = {
        {"sig", 0, ecDiskRead},
        {"wrongsig", 1, ecFaxBadFormat},
        {"toomany", 3, ecDiskRead},
        {"good.APF", 3, ecFaxBadFormat},
        {"nothing", 1, ecFileNotFound},
        {"pastend", 2, ecDiskRead},
        {"moved", 2, 0},
        {"good.APF", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upGetPageHeader(nullptr, path(c.file).c_str(), c.page, page), c.result) << c.file << " " << c.page;
    EXPECT_EQ(upGetFaxHeader(nullptr, path("sig").c_str(), header), ecDiskRead);
    EXPECT_EQ(upGetFaxHeader(nullptr, "", header), ecFileNotFound);
    EXPECT_EQ(upGetPageHeader(nullptr, "", 1, page), ecFileNotFound);
    // The name as the front end spells it finds the file the converter wrote.
    EXPECT_TRUE(awIsAnAPFFile(path("good.apf").c_str()));
}
