// telvane-cli convert with text files, as a user runs it.

#include "fax/convert/awfaxcvt.h"
#include "textfixture.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Exit code and everything the program printed. Under the leak checker, fontconfig's caches of
// a system-font conversion are not counted.
std::pair<int, std::string> run(const std::string& arguments)
{
    // Stderr is merged into the pipe, so error messages land in output; LSAN_OPTIONS is set in the
    // child's environment only.
    const std::string command =
        std::string("LSAN_OPTIONS=suppressions=") + FONTCONFIG_SUPP + " " + TELVANE_CLI + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    // A program killed by a signal has no exit code and reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string shellQuoted(const std::string& path)
{
    // Single quotes keep paths that contain spaces as one shell word.
    return "'" + path + "'";
}

TEST(CliTextTest, ConvertsTextInBothFonts)
{
    // The form feed starts a second page, hence 2 pages in the report.
    TextFile file("First page\fSecond page\n");
    const std::string out = QFileInfo(QString::fromStdString(file.path)).dir().filePath("out").toStdString();

    // -o gives the output base name; the converter adds .APF, which the check below reads back.
    auto [code, output] = run("convert " + shellQuoted(file.path) + " --font small --fine -o " + shellQuoted(out));
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("out.APF: 2 pages, fine resolution"), std::string::npos) << output;
    TPageHeaderRec page;
    ASSERT_EQ(upGetPageHeader(nullptr, (out + ".APF").c_str(), 2, page), 0);
    EXPECT_EQ(page.PageFlags, apfFine | apfLengthPrefixed);
    // 16 rows of the small font at fine resolution, 8 bytes each here, and the end of page.
    EXPECT_GT(page.DataBytes, 16u * 8u);

    std::tie(code, output) =
        run("convert " + shellQuoted(file.path) + " --enh-font 'DejaVu Sans,10' --lines-per-page 1 --tab 8");
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("page.APF: 2 pages, normal resolution"), std::string::npos) << output;
}

TEST(CliTextTest, BadInputGivesAClearCodeAndNoFile)
{
    TextFile file("Hello\n");
    const QDir dir = QFileInfo(QString::fromStdString(file.path)).dir();
    struct Case {
        std::string arguments;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"--enh-font 'DejaVu Sans,400' --fine", 1, "(code -8055)"},
        {"--type tiff", 1, "(code -8002)"},
        {"-o " + shellQuoted(dir.filePath("no/folder/x").toStdString()), 1, "(code -3)"},
        {"--font large", 2, "--font needs standard or small"},
        {"--enh-font Courier", 2, "--enh-font needs"},
        {"--tab 0", 2, "--tab needs"},
    };
    for (const Case& c : cases) {
        auto [code, output] = run("convert " + shellQuoted(file.path) + " " + c.arguments);
        EXPECT_EQ(code, c.exitCode) << c.arguments << "\n" << output;
        EXPECT_NE(output.find(c.text), std::string::npos) << output;
    }
    auto [code, output] = run("convert " + shellQuoted(dir.filePath("missing.txt").toStdString()));
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("File not found (code -2)"), std::string::npos) << output;
    // Only the input remains, so none of the failed runs left an output file.
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList{"page.txt"});
}

} // namespace
