// telvane-cli with the documents people have: PDF and TIFF to APF, APF to TIFF Class F and back,
// and bad documents refused with a reason and no file left behind.

#include "documentfixtures.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// exitCode is -1 when the command did not exit normally.
struct CliRun {
    int exitCode;
    std::string output;
};

CliRun run(const std::string& command)
{
    // Appending 2>&1 puts error messages into output, where the tests look for refusal reasons.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    CliRun result{-1, {}};
    std::array<char, 4096> buffer{};
    // Reads in chunks of up to 4096 bytes until end of stream. pclose then returns the wait
    // status, decoded with WIFEXITED and WEXITSTATUS.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
        result.output += buffer.data();
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CliRun cli(const std::string& arguments)
{
    // Runs the binary named by TELVANE_CLI with a leak sanitizer suppression file. Arguments must
    // already be quoted for the shell, which path() does.
    return run(std::string("LSAN_OPTIONS=suppressions=") + FONTCONFIG_SUPP + " " + TELVANE_CLI + " " + arguments);
}

void save(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string pdfWithMediaBox(const std::string& box)
{
    // The MediaBox is in points, 72 to the inch, so "0 0 1 14400" gives a page of 1/72 = 0.0139 by
    // 14400/72 = 200 inches.
    return minimalPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] >>"});
}

// A password that is not empty guards this document: the stored check value matches none.
std::string encryptedPdf()
{
    const std::string check(64, 'A');
    // Revision 2 of the standard security handler uses 32-byte O and U entries, written here as 64
    // hex digits.
    return minimalPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                       "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + check + "> /U <" + check + "> >>"},
                      "/Encrypt 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

std::uint32_t le32(const std::string& b, std::size_t at)
{
    // The top byte is widened to 32 bits before the 24-bit shift, so it cannot reach the sign bit
    // of an int. The bytes 08 00 00 00 give 8.
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8
           | static_cast<std::uint8_t>(b[at + 2]) << 16
           | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// A two-page TIFF whose second directory points back at the first.
std::string loopingTiff(const fs::path& scratch)
{
    const QImage page = faxPicture(64, 8, 0);
    writeTiff(scratch.string(), {{page, COMPRESSION_NONE, 204, 98}, {page, COMPRESSION_NONE, 204, 98}});
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Bytes 4 to 7 of a TIFF hold the offset of the first directory.
    const std::uint32_t first = le32(bytes, 4);
    // A directory is a 2-byte entry count, 12 bytes per entry, then the 4-byte offset of the next
    // directory. Ten entries at offset 8 put that pointer at 8 + 2 + 120 = 130.
    const auto nextOf = [&](std::uint32_t ifd) { return ifd + 2 + 12 * (bytes[ifd] | bytes[ifd + 1] << 8); };
    const std::uint32_t second = le32(bytes, nextOf(first));
    // The second directory's next pointer is overwritten with the first directory's offset, which
    // closes the loop.
    std::memcpy(&bytes[nextOf(second)], &first, 4); // little-endian host, as libtiff wrote it
    return bytes;
}

// One page of 200000 x 200000 pixels, stored as a single byte.
std::string hugeTiff()
{
    std::string t("II*\0\x08\0\0\0", 8);
    const struct {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    } entries[] = {
        {256, 4, 1, 200000}, {257, 4, 1, 200000}, {258, 3, 1, 1},      {259, 3, 1, 1},
        {262, 3, 1, 0},      {273, 4, 1, 150},    {278, 4, 1, 200000}, {279, 4, 1, 1},
    };
    // The count and entries are appended in host byte order, which matches the declared order only
    // on a little-endian host.
    const std::uint16_t count = std::size(entries);
    t.append(reinterpret_cast<const char*>(&count), 2);
    for (const auto& e : entries) {
        t.append(reinterpret_cast<const char*>(&e.tag), 2);
        t.append(reinterpret_cast<const char*>(&e.type), 2);
        t.append(reinterpret_cast<const char*>(&e.count), 4);
        t.append(reinterpret_cast<const char*>(&e.value), 4);
    }
    // A zero next-directory offset marks this as the only page.
    t.append(4, '\0');
    // The header, count, eight 12-byte entries and terminator come to 8 + 2 + 96 + 4 = 110 bytes,
    // and zeros pad the file to 151.
    t.resize(151, '\0');
    return t;
}

class CliDocuments : public TempFolderTest
{
protected:
    // path() quotes the name for the shell command line, while file() gives it bare for calls made
    // directly from the test.
    std::string path(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

} // namespace

TEST_F(CliDocuments, APdfBecomesAnApfFileWhateverItsName)
{
    writeSamplePdf(file("invoice.dat"), 3);
    // The input has no PDF extension and the output name has none, yet the file written is
    // invoice.APF.
    CliRun r = cli("convert " + path("invoice.dat") + " -o " + path("invoice") + " --fine");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("invoice.APF: 3 pages, fine resolution"), std::string::npos) << r.output;
    EXPECT_EQ(decodeApf(file("invoice.APF")).size(), 3u);

    r = cli("convert " + path("invoice.dat") + " --pages 2-3 -o " + path("two.APF"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Exactly two pages must result from the range 2-3, each with the length-prefixed flag.
    EXPECT_EQ(pageFlags(file("two.APF")), (std::vector<std::uint16_t>{apfLengthPrefixed, apfLengthPrefixed}));
}

// APF -> export -> convert gives the same page data, for both resolutions and both widths.
TEST_F(CliDocuments, ExportedTiffReadsCleanlyAndConvertsBackToTheSamePages)
{
    writeSamplePdf(file("letter.pdf"), 2);
    for (const std::string options : {"", "--fine", "--fine --wide", "--wide"}) {
        SCOPED_TRACE(options);
        CliRun r = cli("convert " + path("letter.pdf") + " " + options + " -o " + path("a.APF"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        r = cli("export " + path("a.APF") + " -o " + path("a.tif"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("a.tif: 2 pages"), std::string::npos) << r.output;

        // The redirection order sends errors into the pipe and discards normal output, so any text
        // left is a warning.
        const CliRun info = run("tiffinfo " + path("a.tif") + " 2>&1 >/dev/null");
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_EQ(info.output, "") << "tiffinfo warns";
        const CliRun tags = run("tiffinfo " + path("a.tif"));
        for (const char* tag : {"CCITT Group 3", "FillOrder: lsb-to-msb", "Resolution: 204, ",
                                "Group 3 Options: EOL padding", "Page Number: 0-2"})
            EXPECT_NE(tags.output.find(tag), std::string::npos) << tag << "\n" << tags.output;

        r = cli("convert " + path("a.tif") + " -o " + path("b.APF"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The round trip must reproduce each page's data exactly, for every option set.
        EXPECT_EQ(pageData(file("b.APF")), pageData(file("a.APF")));
    }
}

TEST_F(CliDocuments, BadDocumentsAreRefusedWithTheirReasonAndLeaveNoFile)
{
    writeSamplePdf(file("two.pdf"), 2);
    save(dir / "encrypted.pdf", encryptedPdf());
    save(dir / "broken.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage\n");
    save(dir / "ribbon.pdf", pdfWithMediaBox("0 0 1 14400"));
    save(dir / "loop.tif", loopingTiff(dir / "scratch.tif"));
    save(dir / "huge.tif", hugeTiff());
    // A six-byte file that export must refuse.
    save(dir / "short.APF", "APF10\x1a");
    const struct {
        std::string args;
        std::string output;
        const char* text;
    } cases[] = {
        {"convert " + path("encrypted.pdf"), "encrypted.APF",
         "encrypted.pdf: the PDF is encrypted and needs a password"},
        {"convert " + path("broken.pdf"), "broken.APF", "broken.pdf: not a readable PDF"},
        {"convert " + path("ribbon.pdf"), "ribbon.APF", "page 1: the page is 0.0139 x 200 inches, too long to fax"},
        {"convert " + path("loop.tif"), "loop.APF", "loop.tif: the TIFF file's pages loop back on themselves"},
        {"convert " + path("huge.tif"), "huge.APF", "page 1: the picture is 200000 x 200000 pixels, too large"},
        {"convert " + path("two.pdf") + " --pages 2,5", "two.APF", "page 5 asked for, but the document has 2 pages"},
        {"convert " + path("missing.pdf"), "missing.APF", "File not found (code -2)"},
        {"export " + path("short.APF") + " -o " + path("short.tif"), "short.tif", "File is not an APF file"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        // A refused document must end the run with exit code 1.
        EXPECT_EQ(r.exitCode, 1) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir / c.output)) << c.args;
    }
    // Only the inputs may remain, including scratch.tif, which loopingTiff writes while building
    // its fixture; missing.pdf is never created.
    std::set<std::string> left; // no temporary files either
    for (const auto& entry : fs::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"two.pdf", "encrypted.pdf", "broken.pdf", "ribbon.pdf", "loop.tif",
                                           "scratch.tif", "huge.tif", "short.APF"}));
    // A reversed page range is refused with exit code 2, apart from the code for refused
    // documents.
    EXPECT_EQ(cli("convert " + path("two.pdf") + " --pages 2-1").exitCode, 2);
}
