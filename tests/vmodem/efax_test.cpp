// efax, a fax sender written by others, sends through the virtual modem in every class it
// speaks; the received TIFF must hold the pixels of the pages it was given.
#include <gtest/gtest.h>

#include <unistd.h>

#include "vmodem_harness.h"

using namespace vmtest;

namespace {

struct EfaxCase {
    const char* name;
    const char* efaxClass; // efax -o option: 1, 2 or 0 (Class 2.0)
    const char* reportClass;
    int pages;
};

void PrintTo(const EfaxCase& c, std::ostream* os)
{
    *os << c.name;
}

class EfaxSend : public ::testing::TestWithParam<EfaxCase>
{
};

TEST_P(EfaxSend, ReceivedPagesHoldThePixelsSent)
{
    const EfaxCase c = GetParam();
    if (std::string(EFAX_PROGRAM).empty() || ::access(EFAX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "efax is not installed";
    TempDir dir;

    std::vector<Bitmap> pages;
    std::vector<std::string> argv{EFAX_PROGRAM, "-d", dir.path("modem"), "-o", c.efaxClass, "-h", "", "-l",
                                  "4711",       "-v", "ewinchmt",        "-t", "5551234"};
    for (int p = 0; p < c.pages; ++p) {
        pages.push_back(makeTestPage(500, p));
        // libtiff writes efax's input: efix mangles PBM pages past row 255.
        const std::string g3 = dir.path("page" + std::to_string(p) + ".tif");
        ASSERT_TRUE(writeG3Tiff(g3, pages.back()));
        argv.push_back(g3);
    }

    // The page data must take efax over a second of wall time, or efax divides by zero when
    // it computes its throughput; 9600 bit/s at four times real time does that.
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--speed", "4", "--max-rate", "9600", "--calls", "1", "--timeout", "170",
                                             "--tiff", dir.path("rx.tif"), "--report", dir.path("report.json")}));
    const int efax = runProgram(argv, dir.path("efax.log"), std::chrono::seconds(170));
    EXPECT_EQ(efax, 0) << "see " << dir.path("efax.log");
    EXPECT_EQ(vm.wait(60s), 0);

    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "ok") << report[0];
    EXPECT_EQ(jsonString(report[0], "class"), c.reportClass);
    EXPECT_EQ(jsonNumber(report[0], "pages"), c.pages);
    EXPECT_EQ(jsonNumber(report[0], "bit_rate"), 9600);
    EXPECT_EQ(jsonString(report[0], "resolution"), "fine");
    EXPECT_EQ(jsonNumber(report[0], "bad_rows"), 0);
    EXPECT_NE(jsonString(report[0], "station_id").find("4711"), std::string::npos);

    const auto received = readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // efax puts a blank top margin of its own above the image.
        EXPECT_TRUE(containsPage(received[p].image, pages[p], 40))
            << "page " << p + 1 << ": " << describeDifference(received[p].image, pages[p]);
        EXPECT_NEAR(received[p].yResolution, 196, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Efax, EfaxSend,
    ::testing::Values(EfaxCase{"Class1OnePage", "1", "1", 1}, EfaxCase{"Class1ThreePages", "1", "1", 3},
                      EfaxCase{"Class2OnePage", "2", "2", 1}, EfaxCase{"Class2ThreePages", "2", "2", 3},
                      EfaxCase{"Class20OnePage", "0", "2.0", 1}, EfaxCase{"Class20ThreePages", "0", "2.0", 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct RemoteCase {
    const char* name;
    std::vector<std::string> options;
    bool efaxSucceeds;
    const char* result;
    int pages;
    int rejected;
};

void PrintTo(const RemoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class EfaxClass1Remote : public ::testing::TestWithParam<RemoteCase>
{
};

// The Class 1 remote's behaviours run through spandsp's T.30, so a real sender meets them.
TEST_P(EfaxClass1Remote, SenderMeetsTheRemoteBehaviour)
{
    const RemoteCase c = GetParam();
    if (std::string(EFAX_PROGRAM).empty() || ::access(EFAX_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "efax is not installed";
    TempDir dir;
    std::vector<std::string> argv{EFAX_PROGRAM, "-d", dir.path("modem"), "-o", "1",      "-h", "", "-l",
                                  "4711",       "-v", "ewinchmt",        "-t", "5551234"};
    for (int p = 0; p < 2; ++p) {
        const std::string file = dir.path("page" + std::to_string(p) + ".tif");
        ASSERT_TRUE(writeG3Tiff(file, makeTestPage(500, p)));
        argv.push_back(file);
    }
    std::vector<std::string> args{
        "--speed",          "4",        "--max-rate",           "9600", "--calls", "1", "--timeout", "170", "--tiff",
        dir.path("rx.tif"), "--report", dir.path("report.json")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), args));
    const int efax = runProgram(argv, dir.path("efax.log"), std::chrono::seconds(170));
    EXPECT_EQ(efax == 0, c.efaxSucceeds) << "efax returned " << efax << ", see " << dir.path("efax.log");
    EXPECT_EQ(vm.wait(60s), 0);
    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), c.result) << report[0];
    EXPECT_EQ(jsonNumber(report[0], "pages"), c.pages);
    EXPECT_EQ(jsonNumber(report[0], "pages_rejected"), c.rejected);
    EXPECT_EQ(readTiff(dir.path("rx.tif")).size(), static_cast<std::size_t>(c.pages));
}

INSTANTIATE_TEST_SUITE_P(
    Efax, EfaxClass1Remote,
    // Page 1, not the last page: after RTN to EOP, spandsp's receiver does not answer the
    // sender's new training and the call fails on both sides.
    ::testing::Values(RemoteCase{"RejectsPageOneOnce", {"--reject-page", "1"}, true, "ok", 2, 1},
                      RemoteCase{"HangsUpAfterPageOne", {"--hangup-after-page", "1"}, false, "remote-hangup", 0, 0},
                      RemoteCase{"NoiseFailsTraining", {"--noise", "-40"}, false, "dte-hangup", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
