// Soak run of the send component: 100 faxes in a row through one component and telvane-vmodem
// at full speed, alternating the class and the outcome (delivered, busy, rejected page,
// cancelled). Each run opens the port, sends, closes it; afterwards the lock must be gone.
// Open files, threads and resident memory after the last run are compared with the first.
//
//   telvane-soak VMODEM FOLDER [RUNS]
#include "fax/components/adfax.h"
#include "fax/components/adfax_log.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/messages/adexcept.h"
#include "platform/serial/comport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sampled from /proc after run 1 and after the last run. The exit status compares files and
// threads, while resident memory is only printed.
struct Usage {
    long files = 0, threads = 0, rssKiB = 0;
};

Usage usageNow()
{
    Usage u;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++u.files;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task"))
        ++u.threads;
    std::ifstream status("/proc/self/status");
    // A line reads like "VmRSS:   52344 kB": stol skips the blanks after the six-character tag and
    // stops at the space before kB, giving 52344.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            u.rssKiB = std::stol(line.substr(6));
    return u;
}

// Chosen by run % 4 in main, so the enumerators' order sets the rotation: runs 1, 5 and 9 deliver,
// and runs 4, 8 and 12 cancel.
enum class Outcome { Delivered, Busy, Rejected, Cancelled };

const char* nameOf(Outcome o)
{
    switch (o) {
    case Outcome::Delivered: return "delivered";
    case Outcome::Busy: return "busy";
    case Outcome::Rejected: return "rejected page";
    case Outcome::Cancelled: return "cancelled";
    }
    return "";
}

// Forks the virtual modem for one call. Returns its pid once the link path exists, or after 500
// waits of 10 ms (5 s) if it never appears; the caller goes on either way.
pid_t startModem(const std::string& program, const std::string& link, const std::string& faxClass, Outcome outcome)
{
    // Class 1 runs in real time (the sender's Class 1 time limits do not survive a faster line).
    std::vector<std::string> args{
        program, "--link", link, "--class", faxClass, "--speed", faxClass == "1" ? "1" : "20", "--calls", "1"};
    if (outcome == Outcome::Busy)
        args.insert(args.end(), {"--busy", "1000"});
    if (outcome == Outcome::Rejected)
        args.insert(args.end(), {"--reject-page", "1", "--reject-times", "100"});
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The modem's own messages would drown the soak's table.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // argv points into args' own strings, which stay alive until execv replaces the child.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !fs::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

// Looks in the folder for a name starting with LCK..; main made this folder the lock directory
// through TELVANE_LOCK_DIR.
bool lockLeft(const std::string& folder)
{
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("LCK..", 0) == 0)
            return true;
    return false;
}

void stopModem(pid_t pid)
{
    ::kill(pid, SIGTERM);
    // waitpid reaps the stopped modem, so many runs do not leave zombie processes behind.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The flag is set by the OnFaxFinish handler, which runs only inside processEvents. The loop gives
// the event loop 20 ms slices until the flag is set or limitMs has passed, then returns the flag.
bool pumpUntil(const bool& done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

std::string makeFax(const std::string& folder)
{
    std::ofstream(folder + "/soak.txt") << "Soak page one\n\fSoak page two\n";
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetOptions(c.Options() & ~coYield);
    c.SetDocumentFile(folder + "/soak.txt");
    c.OutFileName = folder + "/SOAK.APF";
    c.ConvertToFile();
    return c.OutFileName;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: telvane-soak VMODEM FOLDER [RUNS]\n");
        return 2;
    }
    const std::string vmodem = argv[1], folder = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 100;
    ::setenv("TELVANE_LOCK_DIR", folder.c_str(), 1);
    QCoreApplication app(argc, argv);
    const std::string file = makeFax(folder);
    TApdBaseComponent root;
    auto* port = new TApdComPort(&root);
    port->SetPromptForPort(false);
    port->SetAutoOpen(false);
    auto* log = new TApdFaxLog(&root);
    log->SetFaxHistoryName(folder + "/SOAK.HIS");
    auto* fax = new TApdTelvane(&root);
    fax->SetPhoneNumber("123");
    fax->SetFaxFile(file);
    fax->SetDialAttempts(2);
    fax->SetDialRetryWait(0);
    bool finished = false;
    int code = 0;
    bool cancelNow = false;
    // Only finished is reset before each start, so code still holds the previous run's value when
    // a run never finishes.
    fax->OnFaxFinish = [&](TApdCustomAbstractFax*, std::int32_t c) {
        finished = true;
        code = c;
    };
    // On a cancelled run, the fax is cancelled from its status report once progress reaches
    // fpSendPage.
    fax->OnFaxStatus = [&](TApdCustomAbstractFax* f, bool, bool) {
        if (cancelNow && f->GetFaxProgress() == fpSendPage)
            f->CancelFax();
    };
    const char* classes[] = {"1", "2", "2.0"};
    const TFaxClass faxClasses[] = {fcClass1, fcClass2, fcClass2_0};
    Usage first;
    QElapsedTimer total;
    total.start();
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        // The 4 outcomes and 3 classes repeat every 12 runs and meet in all 12 pairings; run index
        // 5, for example, is Busy on class 2.0.
        const Outcome outcome = static_cast<Outcome>(run % 4);
        const int cls = run % 3;
        // startModem's wait ends as soon as the path exists, so a fresh name per run keeps it from
        // ending on an earlier run's link.
        const std::string link = folder + "/modem" + std::to_string(run);
        const pid_t modem = startModem(vmodem, link, classes[cls], outcome);
        port->SetDeviceName(link);
        port->SetOpen(true);
        fax->SetFaxClass(faxClasses[cls]);
        cancelNow = outcome == Outcome::Cancelled;
        finished = false;
        fax->StartTransmit();
        const bool done = pumpUntil(finished, 300'000);
        // The port closes before the modem stops and before the lock check, which expects closing
        // to have removed the lock.
        port->SetOpen(false);
        stopModem(modem);
        const bool lockGone = !lockLeft(folder);
        std::printf("run %3d  class %-3s  %-13s  code %6d  %s%s\n", run + 1, classes[cls], nameOf(outcome), code,
                    done ? "" : "NOT FINISHED ", lockGone ? "" : "LOCK LEFT");
        failures += !done || !lockGone;
        // The baseline is taken after the first send, so whatever that send sets up once does not
        // count as growth.
        if (run == 0)
            first = usageNow();
    }
    const Usage last = usageNow();
    std::printf("\n%d runs in %.1f s\n", runs, total.elapsed() / 1000.0);
    std::printf("after run 1:   %ld open files, %ld threads, %ld KiB resident\n", first.files, first.threads,
                first.rssKiB);
    std::printf("after run %d: %ld open files, %ld threads, %ld KiB resident\n", runs, last.files, last.threads,
                last.rssKiB);
    // Exit 0 needs every run finished with no lock left, and the same numbers of open files and
    // threads as after run 1.
    return failures == 0 && last.files == first.files && last.threads == first.threads ? 0 : 1;
}
