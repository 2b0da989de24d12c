// An APF file written by telvane-cli, exported as TIFF Class F and sent by efax, a fax program
// of others, through the virtual modem: the remote receives the pixels the APF file holds.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "fax/convert/apfdecoder.h"
#include "vmodem_harness.h"

using namespace vmtest;

// Checks the path from a text file to a received fax. telvane-cli converts the text into an APF
// document at fine resolution and exports it as TIFF, and efax sends that TIFF through the virtual
// modem, which writes rx.tif and a one-line JSON report. The APF page is also decoded directly
// with apfDecodePage into a Bitmap, and the received page must contain that Bitmap within its
// first 40 rows. Each step's output goes to its own log in the scratch folder, which is kept when
// the test fails.
TEST(EfaxExport, ExportedApfPagesArriveAsTheyAreInTheFile)
{
    // The test skips rather than fails when EFAX_PROGRAM is empty or not executable.
    if (std::string(EFAX_PROGRAM).empty() || ::access(EFAX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "efax is not installed";
    TempDir dir;
    {
        std::ofstream text(dir.path("note.txt"));
        // Each line carries its number and that number times 37, so no two rows of text are alike.
        for (int line = 1; line <= 24; ++line)
            text << "Line " << line << ": the quick brown fox jumps over the lazy dog " << line * 37 << "\n";
    }
    const std::string cli = TELVANE_CLI;
    ASSERT_EQ(runProgram({cli, "convert", dir.path("note.txt"), "--fine", "-o", dir.path("note.APF")},
                         dir.path("convert.log")),
              0);
    ASSERT_EQ(runProgram({cli, "export", dir.path("note.APF"), "-o", dir.path("note.tif")}, dir.path("export.log")), 0);

    ApfDocument doc;
    std::string problem;
    ASSERT_EQ(apfReadDocument(dir.path("note.APF"), doc, problem), 0) << problem;
    // Only one page is expected, so only page 0 is decoded and compared.
    ASSERT_EQ(doc.pages.size(), 1u);
    DecodedPage decoded;
    ASSERT_EQ(apfDecodePage(dir.path("note.APF"), doc, 0, decoded, problem), 0) << problem;
    Bitmap sent;
    sent.width = static_cast<int>(decoded.width);
    sent.rows = static_cast<int>(decoded.rows.size());
    // Rows are appended in order, giving the row-major layout, width/8 bytes a row, that Bitmap
    // and containsPage index by.
    for (const auto& row : decoded.rows)
        sent.bits.insert(sent.bits.end(), row.begin(), row.end());

    // The modem runs at four times real time, caps the rate at 9600 bit/s and takes one call.
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "4", "--max-rate", "9600", "--calls", "1", "--timeout", "170",
                                             "--tiff", dir.path("rx.tif"), "--report", dir.path("report.json")}));
    const int efax = runProgram({EFAX_PROGRAM, "-d", dir.path("modem"), "-o", "1", "-h", "", "-l", "4711", "-v",
                                 "ewinchmt", "-t", "5551234", dir.path("note.tif")},
                                dir.path("efax.log"), std::chrono::seconds(170));
    EXPECT_EQ(efax, 0) << "see " << dir.path("efax.log");
    // After its single call the modem ends by itself; 60 s bounds that wait.
    EXPECT_EQ(vm.wait(60s), 0);

    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "ok") << report[0];
    EXPECT_EQ(jsonNumber(report[0], "bad_rows"), 0);
    const auto received = readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NEAR(received[0].yResolution, 196, 2);
    // efax puts a blank top margin of its own above the image.
    EXPECT_TRUE(containsPage(received[0].image, sent, 40)) << describeDifference(received[0].image, sent);
}
