// telvane-cli as a user runs it: exit codes, messages and the files it writes.

#include "bmpfixtures.h"
#include "fax/convert/awfaxcvt.h"
#include "tempfolder.h"
#include "testpages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One finished run of the CLI; exitCode stays -1 when the process did not exit normally, e.g. when
// a signal killed it.
struct CliRun {
    int exitCode;
    std::string output; // stdout and stderr together
};

CliRun cli(const std::string& arguments)
{
    // "2>&1" merges stderr into the pipe, so messages from both streams can be searched in output.
    // Arguments pass through the shell, which is why path() quotes file names.
    const std::string command = std::string(TELVANE_CLI) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    CliRun run{-1, {}};
    std::array<char, 4096> buffer{};
    // fgets reads at most 4095 bytes per call; a longer line arrives in pieces, and the
    // concatenation joins them again.
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
        run.output += buffer.data();
    const int status = ::pclose(pipe);
    // pclose returns a wait status, decoded with the same macros that waitpid's status needs.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Cli : public TempFolderTest
{
protected:
    // Single quotes keep a path with spaces as one shell word in the command cli() builds; a name
    // that holds a quote would break it.
    std::string path(const char* name) const { return "'" + (dir / name).string() + "'"; }
    void save(const char* name, const BmpBytes& bytes) const
    {
        std::ofstream((dir / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

} // namespace

TEST(CliStartup, TheProgramLoadsNoQtLibrary)
{
    // The dynamic loader lists what the program would load and exits.
    const std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 ") + TELVANE_CLI;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string loaded;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
        loaded += buffer.data();
    ::pclose(pipe);
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    // libc.so is expected first, so an empty listing (the loader never ran) cannot pass the libQt
    // check by accident.
    EXPECT_EQ(loaded.find("libQt"), std::string::npos) << loaded;
}

TEST_F(Cli, ConvertInfoRender)
{
    // A 200 x 30 one-bit picture with set pixels at opposite corners, used later to locate the
    // drawing on the rendered page.
    save("page.bmp", monoBmp(200, 30, {{0, 0}, {199, 29}}));
    CliRun run = cli("convert " + path("page.bmp") + " --station-id 'ACME 1' --no-double-width --left --top-margin 2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("page.APF: 1 page, normal resolution"), std::string::npos) << run.output;

    run = cli("info " + path("page.APF"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("station       \"ACME 1\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("page 1        offset 64, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("data bytes, flags 4 (length-prefixed): normal resolution, 1728 pixels"),
              std::string::npos)
        << run.output;

    run = cli("info " + path("page.APF") + " --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"station\": \"ACME 1\", \"pages\": 1"), std::string::npos) << run.output;

    run = cli("render " + path("page.APF") + " -o " + path("out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    QImage image(QString::fromStdString((dir / "out-1.png").string()));
    ASSERT_EQ(image.size(), QSize(1728, 2 * 32)); // two top-margin lines and 30 rows, doubled
    EXPECT_EQ(qGray(image.pixel(50, 4)), 0);      // image pixel (0, 0): margin 50, below the top margin
    EXPECT_EQ(qGray(image.pixel(50, 5)), 0);
    // The white neighbour of the first pixel shows that the picture is drawn one column per pixel,
    // not widened, as --no-double-width asks.
    EXPECT_EQ(qGray(image.pixel(51, 4)), 255);
    EXPECT_EQ(qGray(image.pixel(249, 63)), 0);
}

TEST_F(Cli, FailuresExitNonzeroWithTheCodesText)
{
    // Starts with the BMP signature but is cut off after three more bytes.
    save("bad.bmp", BmpBytes{'B', 'M', 1, 2, 3});
    // Five bytes, far short of the 64-byte header the info case expects.
    std::ofstream((dir / "short.APF").string()) << "APF10";
    // Exit code 1 marks a failed operation and 2 a usage error; each case also checks the text the
    // CLI prints.
    const struct {
        std::string args;
        int exitCode;
        const char* text;
    } cases[] = {
        {"convert " + path("missing.bmp"), 1, "Unsupported graphics file format (code -8002)"},
        {"convert " + path("bad.bmp"), 1, "Unsupported graphics file format"},
        {"info " + path("short.APF"), 1, "shorter than its 64-byte header"},
        {"info " + path("none.APF"), 1, "File not found (code -2)"},
        {"render " + path("short.APF") + " -o " + path("x"), 1, "File is not an APF file"},
        {"convert", 2, "no input file"},
        {"convert a.bmp --top-margin x", 2, "--top-margin needs a number"},
        {"convert a.bmp --max-page-length 1e9", 2, "--max-page-length needs a length in metres"},
        {"convert " + std::string(TALL_RLE4_BMP) + " -o " + path("tall.APF"), 1,
         "page 1 would be 1089 m long (4194306 rows at normal resolution), longer than the 3 m one page may be"},
        {"convert " + std::string(TALL_RLE4_BMP) + " -o " + path("tall.APF") + " --max-page-length 0.5", 1,
         "longer than the 500 mm one page may be"},
        {"frobnicate", 2, "unknown command"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.args << "\n" << run.output;
    }
    // Failed conversions leave no output file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir / "bad.APF"));
    EXPECT_FALSE(fs::exists(dir / "tall.APF"));
}

TEST_F(Cli, MessagesNameTheFileThatFailed)
{
    save("page.bmp", monoBmp(16, 2, {}));
    save("scan", monoBmp(16, 2, {})); // a scan saved without an extension
    // The third case shows that ".APF" is appended to an input name that has no extension.
    const struct {
        std::string args;
        int exitCode;
        std::string text;
    } cases[] = {
        {"convert " + path("page.bmp") + " -o " + path("gone/out.APF"), 1,
         (dir / "gone/out.APF").string() + ": Path not found"},
        {"convert " + path("missing.bmp"), 1, (dir / "missing.bmp").string() + ": Unsupported graphics file format"},
        {"convert " + path("scan"), 0, (dir / "scan.APF").string() + ": 1 page"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.text), std::string::npos) << c.args << "\n" << run.output;
    }
}

TEST_F(Cli, AnUnreadableBitmapIsReportedAsSuch)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file: an unreadable one cannot be made";
    save("page.bmp", monoBmp(16, 2, {}));
    // perms::none clears every permission bit, so a non-root user's open fails with access denied.
    fs::permissions(dir / "page.bmp", fs::perms::none);
    const CliRun run = cli("convert " + path("page.bmp"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("page.bmp: File access denied (code -5)"), std::string::npos) << run.output;
}

TEST_F(Cli, AnInterruptedConversionLeavesNoPartFile)
{
    // The input is a named pipe: the conversion has made its temporary output and waits for
    // text that never comes, until the signal ends it.
    for (int signal : {SIGTERM, SIGINT}) {
        // A fresh FIFO for each signal; it is removed at the end of each pass, so mkfifo succeeds
        // again on the next one.
        const std::string fifo = (dir / "in.txt").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child execs the CLI directly, without a shell, so the signal reaches the CLI itself;
        // 127 marks a failed exec.
        if (child == 0) {
            ::execl(TELVANE_CLI, TELVANE_CLI, "convert", fifo.c_str(), "-o", (dir / "out.APF").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto partFiles = [&] {
            int found = 0;
            for (const auto& entry : fs::directory_iterator(dir))
                found += entry.path().extension() == ".part" ? 1 : 0;
            return found;
        };
        // Polls every 10 ms for at most 3000 polls, about 30 seconds.
        for (int waited = 0; partFiles() == 0 && waited < 30000; waited += 10)
            ::usleep(10000); // until the program has made its temporary file (generous for a loaded machine)
        ASSERT_EQ(partFiles(), 1) << "the conversion never started";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The CLI must die from the same signal rather than exit with a code, and still have
        // removed its .part file.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(partFiles(), 0) << "signal " << signal;
        EXPECT_FALSE(fs::exists(dir / "out.APF"));
        fs::remove(fifo);
    }
}

TEST_F(Cli, APageTooLongToDrawIsRefusedAndLeavesNoPicture)
{
    TestPages pages{.pages = {std::vector<RasterRow>(40000, rasterRow(1728, {5}))}}; // 80 000 drawn rows
    TAbsFaxCvt* cvt = newTestConverter(pages);
    cvt->MaxPageLength = 0; // longer than a page may become: made on purpose
    // Conversion runs in-process rather than through the CLI, so only render meets the overlong
    // page.
    ASSERT_EQ(acConvertToFile(cvt, "in", (dir / "long.APF").c_str()), 0);
    acDoneFaxConverter(cvt);
    const CliRun run = cli("render " + path("long.APF") + " -o " + path("long"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("page 1 has more than 32768 lines: too long to draw"), std::string::npos) << run.output;
    // Refused before drawing: no PNG is written for the page.
    EXPECT_FALSE(fs::exists(dir / "long-1.png"));
}

TEST_F(Cli, RenderReportsACodingFaultWithItsPlace)
{
    save("page.bmp", monoBmp(64, 4, {{3, 1}}));
    ASSERT_EQ(cli("convert " + path("page.bmp")).exitCode, 0);
    // Damage the second line record's codes: after the header (64), page header (16), the
    // first record (2 + 6) and the second's length word and EOL.
    std::fstream file((dir / "page.APF").string(), std::ios::in | std::ios::out | std::ios::binary);
    // 64 + 16 + 8 + 2 + 2 = 92, the first code byte of the second record, overwritten with 0xFF.
    file.seekp(64 + 16 + 8 + 2 + 2);
    file.put(static_cast<char>(0xFF));
    file.close();
    const CliRun run = cli("render " + path("page.APF") + " -o " + path("r"));
    EXPECT_EQ(run.exitCode, 1);
    // Byte 8 of the page data is where the second record begins, right after the first record's 2
    // + 6 bytes.
    EXPECT_NE(run.output.find("page 1, line record 2 (byte 8 of the page data)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("at bit"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir / "r-1.png"));
}

TEST_F(Cli, HelpNamesTheDefaults)
{
    const CliRun run = cli("convert --help");
    EXPECT_EQ(run.exitCode, 0);
    // Each default must appear literally in the output of convert --help, including the column
    // spacing of the --double-width line.
    for (const char* text : {"default 50", "default: centred",
                             "--double-width         widen images narrower than half the line (default)"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
}
