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
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <set>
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
    std::string Reasons; // the queue's printer-state-reasons, blank-separated
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class PrintSpooler : public ::testing::Test
{
protected:
    vmtest::TempDir dir;
    vmtest::VmodemProcess modem;
    pid_t cupsd = -1;
    int port = 0;

    void SetUp() override
    {
        for (const char* program : {CUPSD_PROGRAM, LPADMIN_PROGRAM, LP_PROGRAM})
            ASSERT_TRUE(fs::exists(program)) << program << ": the print spooler is not installed (package cups)";
        ensureGuiApplication();
        for (const char* d : {"conf/ppd", "spool/tmp", "state", "cache", "log", "bin/backend", "locks", "who"})
            fs::create_directories(dir.path(d));
        // The backend runs the fax command as the spooler's user, which must reach the job's
        // folder and the command, and make the modem's lock.
        fs::permissions(dir.path(""), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (const char* d : {"locks", "who"})
            fs::permissions(dir.path(d), fs::perms::all | fs::perms::sticky_bit);
        // The command as the spooler starts it: who it runs as, with which groups and
        // environment, is written down before it goes on.
        std::ofstream(dir.path("bin/telvane-cli"))
            << "#!/bin/sh\n{ id -u; id -G; env; } > " << dir.path("who/cli") << "\nexec " << TELVANE_CLI << " \"$@\"\n";
        fs::permissions(dir.path("bin/telvane-cli"), fs::perms::owner_all | fs::perms::group_read
                                                         | fs::perms::group_exec | fs::perms::others_read
                                                         | fs::perms::others_exec);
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
            << dir.path("state/printcap") << "\nDataDir /usr/share/cups\nSetEnv TELVANE_CLI "
            << dir.path("bin/telvane-cli") << "\nSetEnv TELVANE_LOCK_DIR " << dir.path("locks") << "\n";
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
    void addQueue(const std::string& device,
                  const std::string& settings = "attempts=2&retry-wait=0&header=TELVANE%20QUEUE")
    {
        const std::string uri = "telvane:" + device + "?class=2&" + settings + "&history=" + dir.path("fax.his");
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
        if (ipp_attribute_t* r = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
            for (int i = 0; i < ippGetCount(r); ++i)
                answer.Reasons += std::string(i ? " " : "") + ippGetString(r, i, nullptr);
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
    Reported queueState() { return ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer", std::string("/printers/") + kQueue); }
    // The queue once the job's end has reached it: idle, and nothing of the job left in its
    // state, as `lpstat -p -l` shows it.
    Reported queueAfterJob()
    {
        return askUntil(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer", std::string("/printers/") + kQueue,
                        [](const Reported& a) { return a.State == IPP_PSTATE_IDLE && a.Message.empty(); });
    }
    void expectNothingLeftOnTheQueue()
    {
        const Reported queue = queueAfterJob();
        EXPECT_EQ(queue.State, IPP_PSTATE_IDLE);
        EXPECT_EQ(queue.Message, "");
        EXPECT_EQ(queue.Reasons, "none");
    }
    bool dialled() const { return fs::exists(dir.path("calls.json")) && fs::file_size(dir.path("calls.json")) > 0; }
    void startModem(std::vector<std::string> options = {})
    {
        std::vector<std::string> args{
            "--class", "2", "--speed", "4", "--tiff", dir.path("rx.tif"), "--report", dir.path("calls.json")};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(modem.start(dir.path("modem"), args));
        // As a real modem is: the spooler's user reaches it through the group dialout.
        const group* dialout = ::getgrnam("dialout");
        ASSERT_NE(dialout, nullptr) << "no group dialout";
        const std::string pty = fs::canonical(dir.path("modem")).string();
        ASSERT_EQ(::chown(pty.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(pty.c_str(), 0660), 0);
    }
    std::string letter() const { return dir.path("letter.pdf"); }
    // Adds the queue, prints a letter of `pages` pages to it with the extra lp options, and waits
    // for the job to end.
    Reported printLetter(int pages, const std::vector<std::string>& options, const std::string& settings = {})
    {
        if (settings.empty())
            addQueue(dir.path("modem"));
        else
            addQueue(dir.path("modem"), settings);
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
    expectNothingLeftOnTheQueue();
}

// The command, and Poppler reading the PDF with it, runs as the spooler's user with the modem's
// group and no other, and sees nothing of the spooler's environment.
TEST_F(PrintSpooler, TheFaxCommandRunsAsTheSpoolersUserWithTheModemsGroupOnly)
{
    const passwd* lp = ::getpwnam("lp");
    const group* dialout = ::getgrnam("dialout");
    ASSERT_TRUE(lp && dialout) << "the user lp and the group dialout are the spooler's and the modem's";
    startModem();
    const Reported end = printLetter(1, {"-o", "phone=5551234"});
    ASSERT_EQ(end.State, IPP_JSTATE_COMPLETED) << end.Message;
    const auto who = vmtest::readLines(dir.path("who/cli"));
    ASSERT_GE(who.size(), 2u);
    if (::geteuid() == 0) {
        EXPECT_EQ(who[0], std::to_string(lp->pw_uid));
    }
    EXPECT_NE(who[0], "0");
    std::set<std::string> groups;
    std::istringstream ids(who[1]);
    for (std::string id; ids >> id;)
        groups.insert(id);
    if (::geteuid() == 0) {
        EXPECT_EQ(groups, (std::set<std::string>{std::to_string(lp->pw_gid), std::to_string(dialout->gr_gid)}));
    }
    for (const std::string& line : who)
        for (const char* spoolers : {"DEVICE_URI=", "CUPS_SERVERROOT=", "PRINTER=", "CONTENT_TYPE="})
            EXPECT_NE(line.rfind(spoolers, 0), 0u) << line;
}

// The header's $R is the job's recipient name, else its number; the state names the document
// by the job's title, not by a spool file's path.
TEST_F(PrintSpooler, TheHeaderNamesTheRecipientAndTheStateTheTitle)
{
    startModem();
    const Reported end = printLetter(1, {"-o", "phone=5551234", "-o", "recipient='Ann Lee'", "-t", "Quarterly report"},
                                     "attempts=1&header=TO%20%24R");
    ASSERT_EQ(end.State, IPP_JSTATE_COMPLETED) << end.Message;
    ASSERT_EQ(run({TELVANE_CLI, "convert", letter(), "-o", dir.path("letter.APF")}, "convert.log"), 0);
    const auto received = vmtest::readTiff(dir.path("rx.tif"));
    ASSERT_EQ(received.size(), 1u);
    sentimage::Rows rows = sentimage::pageTop("TO Ann Lee", false);
    rows.append(sentimage::apfPageRows(dir.path("letter.APF"), 0));
    EXPECT_TRUE(sentimage::samePixels(received[0].image, rows));
    const std::string log = slurp(dir.path("log/error_log"));
    // The log writes the message's quotes escaped.
    EXPECT_TRUE(has(log, "] Converting \\\"Quarterly report\\\"")) << log;
    EXPECT_FALSE(has(log, "Converting /")) << log;
}

// The set-up script warns when the queue has no station ID of its own, and the one it is
// given is the sender's on every fax.
TEST_F(PrintSpooler, TheSetUpScriptGivesTheQueueItsStationId)
{
    startModem();
    // The script's output, as its user reads it.
    const auto setUp = [this](std::vector<std::string> options, const std::string& log) {
        // Not from a terminal: the script does not ask.
        std::vector<std::string> argv{"/bin/sh",
                                      "-c",
                                      "PATH=$PATH:/usr/sbin exec \"$0\" \"$@\" </dev/null",
                                      FAX_PRINTER_SCRIPT,
                                      "--device",
                                      dir.path("modem"),
                                      "--history",
                                      dir.path("fax.his")};
        argv.insert(argv.end(), options.begin(), options.end());
        ::setenv("CUPS_SERVERBIN", dir.path("bin").c_str(), 1);
        const int rc = run(argv, log);
        ::unsetenv("CUPS_SERVERBIN");
        return std::make_pair(rc, slurp(dir.path(log)));
    };
    const auto without = setUp({}, "without.log");
    ASSERT_EQ(without.first, 0) << without.second;
    EXPECT_TRUE(has(without.second, "warning: no station ID set")) << without.second;
    const auto with = setUp({"--station-id", "+1 555 0100"}, "with.log");
    ASSERT_EQ(with.first, 0) << with.second;
    EXPECT_FALSE(has(with.second, "no station ID")) << with.second;
    EXPECT_EQ(setUp({"--station-id", "much longer than twenty characters"}, "long.log").first, 2);

    writeSamplePdf(letter(), 1);
    const int job = print(letter(), {"-o", "phone=5551234"});
    ASSERT_GT(job, 0);
    const Reported end = waitForJob(job);
    ASSERT_EQ(end.State, IPP_JSTATE_COMPLETED) << end.Message;
    EXPECT_EQ(vmtest::jsonString(slurp(dir.path("calls.json")), "station_id"), "+1 555 0100");
}

// Cancelled with the reason: no later try can send it, and the queue does not keep the reason.
TEST_F(PrintSpooler, AJobWithoutANumberFailsAndNothingIsDialled)
{
    startModem();
    const Reported end = printLetter(1, {});
    EXPECT_EQ(end.State, IPP_JSTATE_CANCELED);
    EXPECT_TRUE(has(end.Message, "No fax number")) << end.Message;
    EXPECT_FALSE(dialled());
    expectNothingLeftOnTheQueue();
}

// The backend redials as the queue says (2 attempts); the spooler tries the job once more
// (its retry limit here), and then aborts it. Each try says when the next one comes, the last
// that none will.
TEST_F(PrintSpooler, ABusyNumberIsRedialledThenTheJobFailsSayingWhy)
{
    startModem({"--busy", "9"});
    const Reported end = printLetter(1, {"-o", "phone=5551234"});
    EXPECT_EQ(end.State, IPP_JSTATE_ABORTED);
    EXPECT_EQ(end.Message, "5551234 was busy on all 2 attempts; the print spooler does not send the job again: it "
                           "has tried 2 times (JobRetryLimit 1)");
    EXPECT_EQ(vmtest::readLines(dir.path("calls.json")).size(), 4u) << "two attempts in each of two tries";
    const std::string log = slurp(dir.path("log/error_log"));
    EXPECT_TRUE(has(log, "5551234 was busy on all 2 attempts; the print spooler sends the job again at ")) << log;
    EXPECT_TRUE(has(log, "(in 1 s, JobRetryInterval), 1 more time at most")) << log;
    expectNothingLeftOnTheQueue();
}

// A job cancelled while it waits to redial ends, and the queue shows nothing of it.
TEST_F(PrintSpooler, ACancelledJobLeavesNothingOnTheQueue)
{
    startModem({"--busy", "9"});
    addQueue(dir.path("modem"), "attempts=2&retry-wait=120");
    writeSamplePdf(letter(), 1);
    const int job = print(letter(), {"-o", "phone=5551234"});
    ASSERT_GT(job, 0);
    // Busy once: the command waits two minutes before it dials again.
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (vmtest::readLines(dir.path("calls.json")).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(vmtest::readLines(dir.path("calls.json")).size(), 1u);
    http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    ASSERT_NE(http, nullptr);
    const ipp_status_t cancelled = cupsCancelJob2(http, kQueue, job, 0);
    httpClose(http);
    ASSERT_EQ(cancelled, IPP_STATUS_OK) << cupsLastErrorString();
    EXPECT_EQ(waitForJob(job).State, IPP_JSTATE_CANCELED);
    expectNothingLeftOnTheQueue();
    EXPECT_TRUE(fs::is_empty(dir.path("locks"))) << "the modem's lock was left";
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
    EXPECT_TRUE(has(queue.Message, "No modem at")) << queue.Message;
    EXPECT_TRUE(has(queue.Message, "dialout")) << queue.Message;
    EXPECT_EQ(ask(IPP_OP_GET_JOB_ATTRIBUTES, "job", "/jobs/" + std::to_string(job)).State, IPP_JSTATE_PENDING);
}

// A modem the spooler's user may not open (a terminal of root's alone) stops the queue with the
// group it needs.
TEST_F(PrintSpooler, AModemTheSpoolersUserMayNotOpenStopsTheQueueWithTheDialoutHint)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fax command runs as the spooler's user only when the spooler runs as root";
    startModem();
    ASSERT_EQ(::chmod(fs::canonical(dir.path("modem")).c_str(), 0600), 0);
    addQueue(dir.path("modem"));
    writeSamplePdf(letter(), 1);
    ASSERT_GT(print(letter(), {"-o", "phone=5551234"}), 0);
    const Reported queue = askUntil(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer", std::string("/printers/") + kQueue,
                                    [](const Reported& a) { return a.State == IPP_PSTATE_STOPPED; });
    EXPECT_EQ(queue.State, IPP_PSTATE_STOPPED);
    EXPECT_TRUE(has(queue.Message, "may not open " + dir.path("modem"))) << queue.Message;
    EXPECT_TRUE(has(queue.Message, "'lp' with the group 'dialout'")) << queue.Message;
    EXPECT_FALSE(dialled());
}

} // namespace
