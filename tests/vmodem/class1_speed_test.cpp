// A faster line clock keeps Class 1's timing: only the sender's page data runs faster, so the
// remote's answers come when a real line gives them, and our sender trains at the first try.
#include <gtest/gtest.h>

#include <fstream>

#include "vmodem_harness.h"

using namespace vmtest;

TEST(Class1Speed, OurSenderGetsItsFaxThroughAFourTimesFasterLine)
{
    TempDir dir;
    {
        std::ofstream text(dir.path("note.txt"));
        for (int line = 1; line <= 20; ++line)
            text << "Line " << line << ": the quick brown fox jumps over the lazy dog\n";
    }
    const std::string cli = TELVANE_CLI;
    ASSERT_EQ(runProgram({cli, "convert", dir.path("note.txt"), "-o", dir.path("note.APF")}, dir.path("convert.log")),
              0);

    VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir.path("modem"), {"--class", "1", "--speed", "4", "--calls", "1", "--timeout", "170",
                                             "--tiff", dir.path("rx.tif"), "--report", dir.path("report.json")}));
    const int sent =
        runProgram({"/usr/bin/env", "TELVANE_LOCK_DIR=" + dir.path(""), "TMPDIR=" + dir.path(""), cli, "send",
                    dir.path("note.APF"), "--device", dir.path("modem"), "--to", "5551234", "--class", "1", "--quiet"},
                   dir.path("send.log"), std::chrono::seconds(170));
    EXPECT_EQ(sent, 0) << "see " << dir.path("send.log");
    EXPECT_EQ(vm.wait(60s), 0);

    const auto report = readLines(dir.path("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(jsonString(report[0], "result"), "ok") << report[0];
    EXPECT_EQ(jsonString(report[0], "class"), "1");
    EXPECT_EQ(jsonNumber(report[0], "pages"), 1);
    EXPECT_EQ(jsonNumber(report[0], "trainings"), 1) << "trained at the first try: " << report[0];
    EXPECT_EQ(jsonNumber(report[0], "bit_rate"), 14400);
}
