// A fax queue on a real print spooler of our own (private configuration, spool and port on the
// loopback): a PDF printed with lp arrives at the virtual modem, and a job the backend cannot
// send ends failed with the reason in its state.
#include "documentfixtures.h"
#include "tests/engine/sent_image.h"
#include "tests/vmodem/vmodem_harness.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kQueue = "Fax";
// No $ fields, so that the receiver's header rows can be drawn beforehand.
constexpr const char* kHeader = "TELVANE QUEUE";

int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A job's or the queue's state and the message the backend left with it.
struct Reported {
    int State = 0; // ipp_jstate_t or ipp_pstate_t
    std::string Message;
};

class PrintSpooler : public ::testing::Test
{
protected:
    vmtest::TempDir dir;
    vmtest::VmodemProcess modem;
    pid_t cupsd = -1;
    int port = 0;

    void SetUp() override
    {
        ensureGuiApplication();
        for (const char* d : {"conf/ppd", "spool/tmp", "state", "cache", "log", "bin/backend", "locks"})
            fs::create_directories(dir.path(d));
        fs::create_symlink("/usr/lib/cups/filter", dir.path("bin/filter"));
        fs::create_symlink("/usr/lib/cups/daemon", dir.path("bin/daemon"));
        // Only the owner may run it: the spooler then runs it as root, as an installed one.
        const std::string backend = dir.path("bin/backend/telvane");
        fs::copy_file(TELVANE_BACKEND, backend);
        fs::permissions(backend, fs::perms::owner_all);
        port = freeLoopbackPort();
        writeConfiguration();
        startSpooler();
    }
    void TearDown() override
    {
        if (cupsd > 0) {
            ::kill(cupsd, SIGTERM);
            int status = 0;
            ::waitpid(cupsd, &status, 0);
        }
        modem.stop();
        if (HasFailure())
            std::fprintf(stderr, "spooler log:\n%s\n", slurp(dir.path("log/error_log")).c_str());
    }

    void writeConfiguration()
    {
        std::ofstream(dir.path("conf/cups-files.conf"))
            << "ServerRoot " << dir.path("conf") << "\nServerBin " << dir.path("bin") << "\nRequestRoot "
            << dir.path("spool") << "\nTempDir " << dir.path("spool/tmp") << "\nStateDir " << dir.path("state")
            << "\nCacheDir " << dir.path("cache") << "\nErrorLog " << dir.path("log/error_log") << "\nAccessLog "
            << dir.path("log/access_log") << "\nPageLog " << dir.path("log/page_log") << "\nPrintcap "
            << dir.path("state/printcap") << "\nDataDir /usr/share/cups\nSetEnv TELVANE_CLI " << TELVANE_CLI
            << "\nSetEnv TELVANE_LOCK_DIR " << dir.path("locks") << "\n";
        std::ofstream(dir.path("conf/cupsd.conf"))
            << "Listen 127.0.0.1:" << port << "\nServerName 127.0.0.1\nLogLevel debug\nBrowsing No\nWebInterface No\n"
            << "DefaultAuthType None\nJobRetryLimit 1\nJobRetryInterval 1\n<Policy default>\n<Limit All>\nOrder "
               "allow,deny\nAllow from 127.0.0.1\n"
            << "</Limit>\n</Policy>\n";
    }
    void startSpooler()
    {
        std::vector<std::string> argv{
            CUPSD_PROGRAM, "-f", "-c", dir.path("conf/cupsd.conf"), "-s", dir.path("conf/cups-files.conf")};
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&cupsd, raw[0], nullptr, nullptr, raw.data(), environ), 0);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!accepts(port) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(accepts(port)) << slurp(dir.path("log/error_log"));
        ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }

    int run(const std::vector<std::string>& argv, const std::string& log)
    {
        return vmtest::runProgram(argv, dir.path(log), 60s);
    }
    void addQueue(const std::string& device)
    {
        const std::string uri = "telvane:" + device + "?class=2&attempts=2&retry-wait=0&header=TELVANE%20QUEUE"
                                + "&history=" + dir.path("fax.his");
        ASSERT_EQ(run({LPADMIN_PROGRAM, "-p", kQueue, "-E", "-v", uri, "-P", TELVANE_PPD}, "lpadmin.log"), 0)
            << slurp(dir.path("lpadmin.log"));
    }
    // Prints `file` with the extra lp options; the job's id.
    int print(const std::string& file, std::vector<std::string> options)
    {
        std::vector<std::string> argv{LP_PROGRAM, "-d", kQueue};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(file);
        EXPECT_EQ(run(argv, "lp.log"), 0) << slurp(dir.path("lp.log"));
        const std::string said = slurp(dir.path("lp.log")); // "request id is Fax-1 (1 file(s))"
        const std::size_t dash = said.find(std::string(kQueue) + "-");
        return dash == std::string::npos ? 0 : std::atoi(said.c_str() + dash + std::string(kQueue).size() + 1);
    }
    // A state and its message, asked of our spooler by IPP (`what` is "job" or "printer").
    Reported ask(ipp_op_t op, const std::string& what, const std::string& path)
    {
        Reported answer;
        http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
        if (!http)
            return answer;
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + path;
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, (what + "-uri").c_str(), nullptr, uri.c_str());
        ipp_t* response = cupsDoRequest(http, request, "/");
        if (ipp_attribute_t* state = ippFindAttribute(response, (what + "-state").c_str(), IPP_TAG_ENUM))
            answer.State = ippGetInteger(state, 0);
        const std::string message = what == "job" ? "job-printer-state-message" : "printer-state-message";
        if (ipp_attribute_t* m = ippFindAttribute(response, message.c_str(), IPP_TAG_TEXT))
            answer.Message = ippGetString(m, 0, nullptr);
        ippDelete(response);
        httpClose(http);
        return answer;
    }
    // Asks until `done` holds or the time is up; the last answer.
    template <typename Done>
    Reported askUntil(ipp_op_t op, const std::string& what, const std::string& path, Done done)
    {
        const auto until = std::chrono::steady_clock::now() + 120s;
        Reported answer = ask(op, what, path);
        while (!done(answer) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(200ms);
            answer = ask(op, what, path);
        }
        return answer;
    }
    // Waits for the job to end (bounded), then gives its state and message.
    Reported waitForJob(int id)
    {
        return askUntil(IPP_OP_GET_JOB_ATTRIBUTES, "job", "/jobs/" + std::to_string(id),
                        [](const Reported& a) { return a.State >= IPP_JSTATE_CANCELED; });
    }
    bool dialled() const { return fs::exists(dir.path("calls.json")) && fs::file_size(dir.path("calls.json")) > 0; }
    void startModem(std::vector<std::string> options = {})
    {
        std::vector<std::string> args{
            "--class", "2", "--speed", "4", "--tiff", dir.path("rx.tif"), "--report", dir.path("calls.json")};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(modem.start(dir.path("modem"), args));
    }
    std::string letter() const { return dir.path("letter.pdf"); }
    // Adds the queue, prints a letter of `pages` pages to it with the extra lp options, and waits
    // for the job to end.
    Reported printLetter(int pages, const std::vector<std::string>& options)
    {
        addQueue(dir.path("modem"));
        writeSamplePdf(letter(), pages);
        const int job = print(letter(), options);
        EXPECT_GT(job, 0);
        return job > 0 ? waitForJob(job) : Reported{};
    }
};

TEST_F(PrintSpooler, APrintedPdfArrivesAsTheConvertedPages)
{
    startModem();
    const Reported end = printLetter(2, {"-o", "phone=5551234"});
    ASSERT_EQ(end.State, IPP_JSTATE_COMPLETED) << end.Message;
    EXPECT_TRUE(vmtest::endsWith(vmtest::jsonString(slurp(dir.path("calls.json")), "dial"), "5551234"));

    ASSERT_EQ(run({TELVANE_CLI, "convert", letter(), "-o", dir.path("letter.APF")}, "convert.log"), 0);
    const auto received = vmtest::readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 2u);
    for (std::size_t p = 0; p < received.size(); ++p) {
        sentimage::Rows rows = sentimage::pageTop(kHeader, false);
        rows.append(sentimage::apfPageRows(dir.path("letter.APF"), p));
        EXPECT_TRUE(sentimage::samePixels(received[p].image, rows)) << "page " << p + 1;
    }
    EXPECT_NE(slurp(dir.path("fax.his")).find("finished OK"), std::string::npos) << slurp(dir.path("fax.his"));
    EXPECT_TRUE(fs::is_empty(dir.path("locks"))) << "the modem's lock was left";
}

// Cancelled with the reason: no later try can send it.
TEST_F(PrintSpooler, AJobWithoutANumberFailsAndNothingIsDialled)
{
    startModem();
    const Reported end = printLetter(1, {});
    EXPECT_EQ(end.State, IPP_JSTATE_CANCELED);
    EXPECT_NE(end.Message.find("No fax number"), std::string::npos) << end.Message;
    EXPECT_FALSE(dialled());
}

// The backend redials as the queue says (2 attempts); the spooler tries the job once more
// (its retry limit here), and then aborts it.
TEST_F(PrintSpooler, ABusyNumberIsRedialledThenTheJobFailsSayingWhy)
{
    startModem({"--busy", "9"});
    const Reported end = printLetter(1, {"-o", "phone=5551234"});
    EXPECT_EQ(end.State, IPP_JSTATE_ABORTED);
    EXPECT_NE(end.Message.find("busy"), std::string::npos) << end.Message;
    EXPECT_EQ(vmtest::readLines(dir.path("calls.json")).size(), 4u) << "two attempts in each of two tries";
}

// The queue stops with the reason and keeps the job, which goes once the modem is there.
TEST_F(PrintSpooler, AMissingModemStopsTheQueueWithTheDialoutHint)
{
    addQueue(dir.path("no-modem"));
    writeSamplePdf(letter(), 1);
    const int job = print(letter(), {"-o", "phone=5551234"});
    ASSERT_GT(job, 0);
    const Reported queue = askUntil(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer", std::string("/printers/") + kQueue,
                                    [](const Reported& a) { return a.State == IPP_PSTATE_STOPPED; });
    EXPECT_EQ(queue.State, IPP_PSTATE_STOPPED);
    EXPECT_NE(queue.Message.find("No modem at"), std::string::npos) << queue.Message;
    EXPECT_NE(queue.Message.find("dialout"), std::string::npos) << queue.Message;
    EXPECT_EQ(ask(IPP_OP_GET_JOB_ATTRIBUTES, "job", "/jobs/" + std::to_string(job)).State, IPP_JSTATE_PENDING);
}

} // namespace
