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
#include <sys/stat.h>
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
    // The JSON objects on stdout of one kind: "result" (one per recipient) or "page_accepted".
    std::vector<std::string> jsonLines(const std::string& event = "result") const
    {
        std::vector<std::string> lines;
        std::istringstream in(slurp(path("out.txt")));
        for (std::string line; std::getline(in, line);)
            if (vmtest::jsonString(line, "event") == event)
                lines.push_back(line);
        return lines;
    }
    // The lines of stderr that hold `part`, in order.
    std::vector<std::string> errLinesWith(const std::string& part) const
    {
        std::vector<std::string> lines;
        std::istringstream in(slurp(path("err.txt")));
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // Converts `input` the way send does (the converter's defaults) into `output`.
    void convert(const std::string& input, const std::string& output)
    {
        ASSERT_EQ(vmtest::runProgram({TELVANE_CLI, "convert", input, "-o", output}, path("convert.log")), 0);
    }
    // Waits until `text` shows on the command's stderr; false when it ended first.
    bool waitForOutput(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (slurp(path("err.txt")).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || ::kill(child, 0) != 0)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void writeText(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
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
    // Error correction was asked for (the default), but this modem has none: the call goes on
    // without it, and the progress line and the result say so.
    EXPECT_EQ(vmtest::jsonString(lines[0], "coding"), "MH");
    EXPECT_NE(lines[0].find("\"ecm\":false"), std::string::npos) << lines[0];
    EXPECT_NE(slurp(path("err.txt")).find("pixels, MH, ECM off"), std::string::npos) << slurp(path("err.txt"));
    // Each page's lines in the order the line sees them, and which page the remote accepted, on
    // stderr and as JSON events.
    std::vector<std::string> expectedLines;
    for (int p = 1; p <= 3; ++p) {
        const std::string page = "page " + std::to_string(p) + " of 3";
        expectedLines.push_back("5551234: Sending page data: " + page);
        expectedLines.push_back("5551234: Sending EOP");
        expectedLines.push_back("5551234: Page accepted by remote: " + page + " accepted");
    }
    std::vector<std::string> pageLines;
    for (const std::string& line : errLinesWith("5551234: "))
        for (const char* step : {"Sending page data", "Sending EOP", "Page accepted"})
            if (line.find(step) != std::string::npos)
                pageLines.push_back(line);
    EXPECT_EQ(pageLines, expectedLines) << slurp(path("err.txt"));
    const auto accepted = jsonLines("page_accepted");
    ASSERT_EQ(accepted.size(), 3u) << slurp(path("out.txt"));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(vmtest::jsonNumber(accepted[p], "page"), p + 1);
        EXPECT_EQ(vmtest::jsonNumber(accepted[p], "pages"), 3);
        EXPECT_EQ(vmtest::jsonString(accepted[p], "to"), "5551234");
    }
    EXPECT_EQ(slurp(path("out.txt")).rfind(lines[0]), slurp(path("out.txt")).size() - lines[0].size() - 1)
        << "the result comes after the pages";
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

// Text from the command line that would reach the modem: refused before anything is opened,
// or sent as what the modem may dial.
TEST_F(SendCli, HostileArgumentsAreRefusedOrSentAsTheyAre)
{
    writeText("page.txt", "Page\n");
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    const Case refused[] = {
        {{"--to", "555;D911\rATH"}, 2, "holds ';', which is not a dial character"},
        {{"--to", "ABC"}, 2, "the number \"ABC\" holds 'A'"},
        {{"--to", std::string(42, '5')}, 2, "has 42 characters; at most 40 can be dialled"},
        {{"--to", "1", "--station-id", "Caf\xC3\xA9"}, 2, "the station ID holds U+00E9"},
        {{"--to", "1", "--station-id",
          "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
         2,
         "the station ID holds U+20AC"},
        {{"--to", "1", "--modem-init", "AT&F0D911"}, 2, "would dial"},
        {{"--to", "1", "--modem-init", "AT&F0;D911"}, 2, "holds ';'"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args{path("page.txt"), "--device", path("modem")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(send(args), c.exit) << testing::PrintToString(c.args);
        EXPECT_NE(slurp(path("err.txt")).find(c.message), std::string::npos) << slurp(path("err.txt"));
        leftNothingBehind();
    }
    // Full-width digits are dialled as digits; the remote's 8-bit CSI never reaches the user.
    startModem("2", {"--report", path("calls.json"), "--remote-id",
                     "RE\x9B"
                     "2J"});
    const std::string fullWidth = "\xEF\xBC\x95\xEF\xBC\x95\xEF\xBC\x95-1234";
    ASSERT_EQ(send({path("page.txt"), "--device", path("modem"), "--to", fullWidth, "--json", "--history",
                    path("history.txt")}),
              0)
        << slurp(path("err.txt"));
    const auto calls = vmtest::readLines(path("calls.json"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(vmtest::jsonString(calls[0], "dial").find("555-1234") == std::string::npos
                  && vmtest::jsonString(calls[0], "dial").find("5551234") != std::string::npos,
              true)
        << calls[0];
    EXPECT_EQ(vmtest::jsonString(jsonLines().at(0), "remote_id"), "RE?2J");
    for (const std::string& file : {path("history.txt"), path("err.txt"), path("out.txt")})
        EXPECT_EQ(slurp(file).find('\x9B'), std::string::npos) << file;
    leftNothingBehind();
}

// Files the program names itself are never written through a planted link nor into a FIFO;
// the user's --history may be a link to a file. A refused file gets a warning, the fax goes on.
TEST_F(SendCli, RecordFilesAreWrittenOnlyAsRegularFiles)
{
    fs::create_directories(path("docs"));
    std::ofstream(path("docs/page.txt")) << "Page\n";
    std::ofstream(path("victim")) << "keep me";
    fs::create_symlink(path("victim"), path("docs/TELVANE.TRC"));
    ASSERT_EQ(::mkfifo(path("docs/TELVANE.LOG").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("history.fifo").c_str(), 0600), 0);
    startModem("2");
    ASSERT_EQ(send({path("docs/page.txt"), "--device", path("modem"), "--to", "5551234", "--trace", "--log",
                    "--history", path("history.fifo")}),
              0)
        << slurp(path("err.txt"));
    const std::string err = slurp(path("err.txt"));
    EXPECT_NE(err.find("trace " + path("docs/TELVANE.TRC") + " is a symbolic link (the fax goes on)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("log " + path("docs/TELVANE.LOG") + " is not a regular file (the fax goes on)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("history " + path("history.fifo") + " is not a regular file (the fax goes on)"),
              std::string::npos)
        << err;
    EXPECT_EQ(slurp(path("victim")), "keep me");
    EXPECT_TRUE(fs::is_symlink(path("docs/TELVANE.TRC")));
    EXPECT_TRUE(fs::is_fifo(path("docs/TELVANE.LOG")));

    // The user's history may be a link: the entry goes into its target.
    fs::create_symlink(path("victim"), path("history.link"));
    modem.stop();
    startModem("2");
    ASSERT_EQ(
        send({path("docs/page.txt"), "--device", path("modem"), "--to", "5551234", "--history", path("history.link")}),
        0)
        << slurp(path("err.txt"));
    EXPECT_NE(slurp(path("victim")).find("to 5551234 started"), std::string::npos);
    leftNothingBehind();
}

// A FIFO is read as a document once its writer has written; a directory says what it is.
TEST_F(SendCli, AFifoDocumentIsReadAndAFolderIsNamed)
{
    ASSERT_EQ(::mkfifo(path("page.fifo").c_str(), 0600), 0);
    startModem("2");
    spawn({path("page.fifo"), "--device", path("modem"), "--to", "5551234", "--json"});
    {
        std::ofstream writer(path("page.fifo")); // waits for the command to open it
        writer << "A page that came through a pipe\n";
    }
    EXPECT_EQ(wait(), 0) << slurp(path("err.txt"));
    EXPECT_EQ(vmtest::jsonNumber(jsonLines().at(0), "pages"), 1);
    leftNothingBehind();

    fs::create_directories(path("folder"));
    EXPECT_EQ(send({path("folder"), "--device", path("modem"), "--to", "5551234"}), 1);
    EXPECT_NE(slurp(path("err.txt")).find("is a folder, not a document"), std::string::npos) << slurp(path("err.txt"));

    // A scan that declares more pixels than can be held says so, not that memory ran out.
    const BmpBytes huge = bmpFile(100000, 100000, 1, 0, {0, 0xFFFFFF}, BmpBytes(64, 0));
    std::ofstream(path("huge.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    EXPECT_EQ(send({path("huge.bmp"), "--device", path("modem"), "--to", "5551234"}), 1);
    const std::string err = slurp(path("err.txt"));
    EXPECT_NE(err.find("huge.bmp: the picture is 100000 x 100000 pixels, too large"), std::string::npos) << err;
    EXPECT_EQ(err.find("Insufficient memory"), std::string::npos) << err;
    leftNothingBehind();
}

// Each signal cancels the command at once wherever it is: waiting for a FIFO's writer before
// anything is dialled, converting, or in the middle of a page (the modem is hung up). Nothing
// is left behind.
TEST_F(SendCli, EachSignalCancelsInEveryPhase)
{
    std::string big;
    for (int page = 0; page < 50000; ++page) // seconds of work: the signal comes first
        big += "A long document, page " + std::to_string(page) + "\n\f";
    writeText("big.txt", big);
    writeText("short.txt", "Page one\n\fPage two\n\fPage three\n");
    ASSERT_EQ(::mkfifo(path("silent.fifo").c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Before dialling: the FIFO has a writer that never writes.
        spawn({path("silent.fifo"), "--device", path("modem"), "--to", "5551234", "--json"});
        int writer = -1;
        while (writer < 0 && ::kill(child, 0) == 0)
            writer = ::open(path("silent.fifo").c_str(), O_WRONLY | O_NONBLOCK); // succeeds once it reads
        ::kill(child, signal);
        EXPECT_EQ(wait(), 1);
        ::close(writer);
        EXPECT_NE(slurp(path("err.txt")).find("silent.fifo: cancelled by SIG"), std::string::npos);
        EXPECT_EQ(vmtest::jsonNumber(jsonLines().at(0), "code"), -6005);
        leftNothingBehind();

        // While converting.
        spawn({path("big.txt"), "--device", path("modem"), "--to", "5551234", "--json"});
        ASSERT_TRUE(waitForOutput("Converting"));
        ::kill(child, signal);
        EXPECT_EQ(wait(), 1);
        EXPECT_NE(slurp(path("err.txt")).find("big.txt: cancelled by SIG"), std::string::npos)
            << slurp(path("err.txt"));
        leftNothingBehind();

        // In the middle of a page.
        startModem("2", {"--speed", "4", "--report", path("calls.json")});
        spawn({path("short.txt"), "--device", path("modem"), "--to", "5551234", "--json"});
        ASSERT_TRUE(waitForOutput("Sending page data"));
        ::kill(child, signal);
        EXPECT_EQ(wait(), 1);
        EXPECT_EQ(vmtest::jsonNumber(jsonLines().at(0), "code"), -6005);
        modem.stop();
        const auto calls = vmtest::readLines(path("calls.json"));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(vmtest::jsonString(calls[0], "result"), "dte-hangup") << calls[0];
        leftNothingBehind();
        fs::remove(path("calls.json"));
    }
}

// A second signal ends the command at once, still taking its temporary files and the lock.
TEST_F(SendCli, ASecondSignalEndsAtOnceAndStillCleansUp)
{
    writeText("short.txt", "Page one\n\fPage two\n\fPage three\n");
    startModem("2", {"--speed", "4"});
    spawn({path("short.txt"), "--device", path("modem"), "--to", "5551234"});
    ASSERT_TRUE(waitForOutput("Sending page data"));
    ::kill(child, SIGINT);
    ::kill(child, SIGTERM);
    const int exit = wait();
    EXPECT_TRUE(exit == 128 + SIGINT || exit == 128 + SIGTERM) << exit;
    leftNothingBehind();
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
