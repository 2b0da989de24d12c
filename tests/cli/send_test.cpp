// telvane-cli send through telvane-vmodem: what a user and a script see.
#include "bmpfixtures.h"
#include "tests/engine/sent_image.h"
#include "tests/vmodem/vmodem_harness.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SendCli : ::testing::Test {
    QTemporaryDir dir;
    vmtest::VmodemProcess modem;
    pid_t child = -1;

    SendCli()
    {
        ::setenv("TELVANE_LOCK_DIR", path("locks").c_str(), 1);
        ::setenv("TMPDIR", path("tmp").c_str(), 1);
        fs::create_directories(path("locks"));
        fs::create_directories(path("tmp"));
    }
    ~SendCli() override
    {
        modem.stop();
        ::unsetenv("TMPDIR");
    }
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    void startModem(const std::string& faxClass, std::vector<std::string> options = {})
    {
        std::vector<std::string> args{"--class", faxClass,       "--speed",     "10",
                                      "--tiff",  path("rx.tif"), "--remote-id", "REMOTE"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(modem.start(path("modem"), args));
    }
    // Starts telvane-cli send with `args`; stdout and stderr go to out.txt and err.txt.
    void spawn(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{TELVANE_CLI, "send"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&child, raw[0], &actions, nullptr, raw.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    int wait(std::chrono::seconds limit = std::chrono::seconds(180))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int send(const std::vector<std::string>& args)
    {
        spawn(args);
        return wait();
    }
    std::vector<std::string> jsonLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(slurp(path("out.txt")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Converts `input` the way send does (the converter's defaults) into `output`.
    void convert(const std::string& input, const std::string& output)
    {
        ASSERT_EQ(vmtest::runProgram({TELVANE_CLI, "convert", input, "-o", output}, path("convert.log")), 0);
    }
    void leftNothingBehind()
    {
        EXPECT_TRUE(fs::is_empty(path("tmp"))) << "temporary files left";
        EXPECT_TRUE(fs::is_empty(path("locks"))) << "the port's lock was left";
    }
};

TEST_F(SendCli, AnApfABmpAndATextFileGoAsOneFax)
{
    startModem("2.0");
    const std::string apf = path("cover.APF"), bmp = path("scan.bmp"), text = path("notes.txt");
    std::ofstream(text) << "Notes\nfor the recipient\n";
    const BmpBytes page = monoBmp(1600, 400, {{10, 10}, {800, 200}, {1500, 390}});
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    convert(text, apf);
    ASSERT_EQ(send({apf, bmp, text, "--device", path("modem"), "--to", "5551234^Ann", "--header", "", "--json"}), 0)
        << slurp(path("err.txt"));
    const auto lines = jsonLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vmtest::jsonString(lines[0], "result"), "ok");
    EXPECT_EQ(vmtest::jsonNumber(lines[0], "code"), 0);
    EXPECT_EQ(vmtest::jsonNumber(lines[0], "pages"), 3);
    EXPECT_EQ(vmtest::jsonString(lines[0], "remote_id"), "REMOTE");
    EXPECT_EQ(vmtest::jsonString(lines[0], "class"), "2.0");
    EXPECT_EQ(vmtest::jsonNumber(lines[0], "attempts"), 1);
    // Each received page is the converted page after the 8 blank rows, pixel for pixel.
    convert(bmp, path("scan.APF"));
    convert(text, path("notes.APF"));
    const auto received = vmtest::readTiff(path("rx.tif"));
    ASSERT_EQ(received.size(), 3u);
    const std::string expected[] = {apf, path("scan.APF"), path("notes.APF")};
    for (int p = 0; p < 3; ++p) {
        bool fine = false;
        sentimage::Rows rows = sentimage::pageTop("", false);
        rows.append(sentimage::apfPageRows(expected[p], 0, &fine));
        EXPECT_TRUE(sentimage::samePixels(received[p].image, rows)) << "page " << p + 1;
    }
    leftNothingBehind();
}

// A document other than BMP and text (here a fax TIFF written by libtiff) goes through the
// converter on the way, as convert turns it.
TEST_F(SendCli, ADocumentIsConvertedOnTheWay)
{
    startModem("2.0");
    const std::string tiff = path("scan.tif");
    ASSERT_TRUE(vmtest::writeG3Tiff(tiff, vmtest::makeTestPage(300, 1)));
    ASSERT_EQ(send({tiff, "--device", path("modem"), "--to", "5551234", "--header", "", "--json"}), 0)
        << slurp(path("err.txt"));
    EXPECT_EQ(vmtest::jsonNumber(jsonLines().at(0), "pages"), 1);
    convert(tiff, path("scan.APF"));
    const auto received = vmtest::readTiff(path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    bool fine = false;
    sentimage::Rows rows = sentimage::pageTop("", true);
    rows.append(sentimage::apfPageRows(path("scan.APF"), 0, &fine));
    EXPECT_TRUE(fine); // a fax page keeps its resolution
    EXPECT_TRUE(sentimage::samePixels(received[0].image, rows));
    leftNothingBehind();
}

TEST_F(SendCli, OneBusyRecipientFailsTheCommandAndTheOtherGetsTheFax)
{
    startModem("2.0", {"--busy", "1"});
    const std::string apf = path("fax.APF");
    std::ofstream(path("fax.txt")) << "One page\n";
    convert(path("fax.txt"), apf);
    EXPECT_EQ(send({apf, "--device", path("modem"), "--to", "111", "--to", "222", "--attempts", "1", "--json"}), 1);
    const auto lines = jsonLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(vmtest::jsonString(lines[0], "to"), "111");
    EXPECT_EQ(vmtest::jsonString(lines[0], "result"), "failed");
    EXPECT_EQ(vmtest::jsonNumber(lines[0], "code"), -8064);
    EXPECT_EQ(vmtest::jsonString(lines[0], "text"), "Called fax number was busy");
    EXPECT_EQ(vmtest::jsonString(lines[1], "to"), "222");
    EXPECT_EQ(vmtest::jsonString(lines[1], "result"), "ok");
    EXPECT_NE(slurp(path("err.txt")).find("111: Called fax number was busy (code -8064)"), std::string::npos);
    // The busy call was the modem's first; the second brought the page.
    EXPECT_EQ(vmtest::readTiff(path("rx-2.tif")).size(), 1u);
    leftNothingBehind();
}

TEST_F(SendCli, CtrlCHangsUpAndLeavesNothingBehind)
{
    startModem("2.0", {"--speed", "1"});
    std::ofstream(path("long.txt")) << "Page one\n\fPage two\n\fPage three\n";
    spawn({path("long.txt"), "--device", path("modem"), "--to", "5551234", "--json"});
    // Interrupt once the first page is on its way (the line, not the state display, is watched).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (slurp(path("err.txt")).find("Sending page data") == std::string::npos
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGINT);
    EXPECT_EQ(wait(), 1);
    const auto lines = jsonLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vmtest::jsonNumber(lines[0], "code"), -6005);
    EXPECT_NE(slurp(path("err.txt")).find("Cancel requested (code -6005)"), std::string::npos);
    leftNothingBehind();
}

TEST_F(SendCli, WrongUsageExitsWithTwo)
{
    const std::vector<std::vector<std::string>> cases{
        {},
        {"f.apf", "--to", "1"},
        {"f.apf", "--device", "/dev/null"},
        {"f.apf", "--device", "/dev/null", "--to", "1", "--class", "3"},
        {"f.apf", "--device", "/dev/null", "--to", "1;H"},
        {"f.apf", "--device", "/dev/null", "--to", "1", "--speed"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(send(args), 2) << testing::PrintToString(args);
        EXPECT_NE(slurp(path("err.txt")).find("usage: telvane-cli send"), std::string::npos);
    }
}

TEST_F(SendCli, AFileThatCannotBeReadFailsBeforeDialling)
{
    EXPECT_EQ(send({path("missing.apf"), "--device", path("no-modem"), "--to", "1", "--json"}), 1);
    EXPECT_EQ(vmtest::jsonNumber(jsonLines().at(0), "code"), -2);
    EXPECT_NE(slurp(path("err.txt")).find("File not found (code -2)"), std::string::npos);
}

} // namespace

// A modem pulled out mid-page: the command ends at once with the device's code, hangs nothing
// up into the void, and leaves no temporary file and no lock.
TEST_F(SendCli, AModemThatVanishesMidPageEndsTheCommandAndLeavesNothingBehind)
{
    startModem("2", {"--vanish-after", "1500"});
    {
        std::ofstream page(path("page.txt"));
        for (int line = 0; line < 40; ++line)
            page << "Line " << line << ": the quick brown fox jumps over the lazy dog\n";
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send({path("page.txt"), "--device", path("modem"), "--to", "5551234", "--json"}), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    const auto lines = jsonLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vmtest::jsonNumber(lines[0], "code"), -161) << lines[0];
    leftNothingBehind();
}

// The dispatch log and the trace grow with the run: a run killed in the middle leaves them.
TEST_F(SendCli, AKilledRunLeavesItsDispatchLogAndTrace)
{
    startModem("2.0", {"--speed", "1"});
    std::ofstream(path("long.txt")) << "Page one\n\fPage two\n";
    spawn({path("long.txt"), "--device", path("modem"), "--to", "5551234", "--log", "--trace"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (slurp(path("err.txt")).find("Sending page data") == std::string::npos
           && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGKILL);
    wait();
    const std::string log = slurp(path("TELVANE.LOG"));
    EXPECT_NE(log.find("tf2Connect -> tf2GetParams"), std::string::npos) << log;
    EXPECT_NE(slurp(path("TELVANE.TRC")).find("ATDT5551234<CR>"), std::string::npos);
}
