// The print spooler's backend "telvane": a job printed to a fax queue is sent by
// `telvane-cli send`, whose progress becomes the job's state messages.
//   telvane                                        lists the modems found (device discovery)
//   telvane JOB USER TITLE COPIES OPTIONS [FILE]   sends the job (FILE or stdin, a PDF)
// The queue's device URI comes in DEVICE_URI (telvane:/dev/ttyACM0?class=auto).
#include "faxjob.h"

#include "base/adexcept_codes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t childPid = 0;
volatile sig_atomic_t terminated = 0;

// The spooler stops a cancelled job with SIGTERM; the command hangs up and cleans up on it.
void forwardTerminate(int)
{
    terminated = 1;
    if (childPid > 0)
        ::kill(childPid, SIGTERM);
}

void message(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

int listModems()
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
        const std::string path = entry.path().string(), name = entry.path().filename().string();
        // class URI "make and model" "info" "device ID" "location"; the make and model is the
        // description's, so that the spooler's tools offer it for the queue.
        std::printf("serial telvane:%s?class=auto \"Telvane Fax\" \"Fax modem %s\" \"\" \"%s\"\n", path.c_str(),
                    name.c_str(), name.c_str());
    }
    return 0;
}

// Removed with everything in it when the backend ends.
class JobFolder
{
public:
    JobFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/telvane-job-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~JobFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool copyStdin(const std::string& target)
{
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (ssize_t n; ok && (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && ::write(out, buffer, static_cast<std::size_t>(n)) == n;
    }
    return ::close(out) == 0 && ok;
}

// The job owner's stored station ID. The backend runs as root: the file is read only when it
// is a plain file of that user's own, so that no user can have another file read through it.
std::string ownersStationId(const char* user)
{
    const passwd* pw = ::getpwnam(user);
    if (!pw || !pw->pw_dir)
        return {};
    const std::string path = std::string(pw->pw_dir) + "/.config/RUV/Telvane.conf";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {
    };
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == pw->pw_uid && st.st_size < (1 << 20)) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return storedStationId(text);
}

std::string cliProgram()
{
    // Tests point the spooler at the build tree's command.
    const char* configured = std::getenv("TELVANE_CLI");
    if (configured && *configured)
        return configured;
    const fs::path installed = TELVANE_CLI_INSTALLED;
    if (installed.is_absolute())
        return installed.string();
    std::error_code error;
    return (fs::read_symlink("/proc/self/exe", error).parent_path() / installed).lexically_normal().string();
}

// Hands each complete line of `buffer` to `take` and keeps the rest.
template <typename Take>
void takeLines(std::string& buffer, Take take)
{
    for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        take(buffer.substr(0, nl));
        buffer.erase(0, nl + 1);
    }
}

struct CommandOutcome {
    int ExitCode = 1;
    std::optional<int> FaxCode;
};

// Starts the command with its stdout and stderr on pipes; -1 when it cannot be started.
pid_t spawnCommand(const std::vector<std::string>& args, const std::string& folder, int& outFd, int& errFd)
{
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        message(std::string("ERROR: cannot start the fax command: ") + std::strerror(errno));
        return -1;
    }
    std::vector<std::string> argv{cliProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    ::setenv("TMPDIR", folder.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd = out[0];
    errFd = err[0];
    if (spawned == 0)
        return pid;
    message("ERROR: cannot start " + argv[0] + ": " + std::strerror(spawned));
    ::close(outFd);
    ::close(errFd);
    return -1;
}

// Turns the command's progress into spooler messages as it comes, and takes its result, until
// it closes both pipes.
void relayOutput(int outFd, int errFd, CommandOutcome& outcome)
{
    std::string outText, errText;
    bool usageFollows = false;
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            (&p == &fds[0] ? outText : errText).append(buffer, static_cast<std::size_t>(n));
        }
        takeLines(errText, [&usageFollows](const std::string& line) {
            // After a refused argument comes a blank line and the command's usage, which says
            // nothing to the job's owner.
            usageFollows = usageFollows || line.empty();
            if (!usageFollows)
                for (const std::string& m : spoolerLines(line))
                    message(m);
        });
        takeLines(outText, [&outcome](const std::string& line) {
            if (const auto code = resultCode(line))
                outcome.FaxCode = code;
        });
    }
}

CommandOutcome runCommand(const std::vector<std::string>& args, const std::string& folder)
{
    CommandOutcome outcome;
    int outFd = -1, errFd = -1;
    const pid_t pid = spawnCommand(args, folder, outFd, errFd);
    if (pid < 0)
        return outcome;
    childPid = pid;
    // A cancel that came before the command was there reaches it now.
    if (terminated)
        ::kill(pid, SIGTERM);
    relayOutput(outFd, errFd, outcome);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    childPid = 0;
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return outcome;
}

// What the job's state says besides the command's own message.
void explain(BackendResult result, const std::optional<int>& code, const FaxQueue& queue)
{
    if (result != BackendResult::Stop || !code)
        return;
    // A modem that is there but closed to the backend's user looks missing to a user too.
    const std::string access = "; the user the spooler runs this backend as must be in the group that owns "
                               "the device, usually 'dialout'";
    if (*code == ecBadId)
        message("ERROR: No modem at " + queue.Device
                + ": plug it in, or point the queue at another one (lpadmin -p QUEUE -v telvane:/dev/ttyACM0)"
                + access);
    else if (*code == ecAccessDenied)
        message("ERROR: The fax queue may not open " + queue.Device + access);
    else
        message("ERROR: The modem at " + queue.Device + " does not answer as a fax modem");
}

int sendJob(char** argv, int argc)
{
    const char* uri = std::getenv("DEVICE_URI");
    std::string problem;
    const auto queue = parseDeviceUri(uri ? uri : argv[0], problem);
    if (!queue) {
        message("ERROR: " + problem);
        return static_cast<int>(BackendResult::Stop);
    }
    const JobOptions options = parseJobOptions(argv[5]);
    if (faxNumber(options).empty()) {
        // Nothing is dialled: the job fails with the reason and the queue goes on.
        message("ERROR: No fax number: the job needs one (in the print dialog, or lp -o phone=NUMBER)");
        return static_cast<int>(BackendResult::Cancel);
    }
    JobFolder folder;
    if (folder.path().empty()) {
        message(std::string("ERROR: cannot make a temporary folder: ") + std::strerror(errno));
        return static_cast<int>(BackendResult::Retry);
    }
    std::string file = argc == 7 ? argv[6] : folder.path() + "/job.pdf";
    if (argc == 6 && !copyStdin(file)) {
        message(std::string("ERROR: cannot keep the job's document: ") + std::strerror(errno));
        return static_cast<int>(BackendResult::Failed);
    }
    if (terminated)
        return static_cast<int>(BackendResult::Cancel);
    const std::string stationId = options.count("station-id") ? std::string() : ownersStationId(argv[2]);
    const CommandOutcome outcome = runCommand(sendArguments(*queue, options, file, stationId), folder.path());
    const BackendResult result = resultOf(outcome.ExitCode, outcome.FaxCode);
    explain(result, outcome.FaxCode, *queue);
    return static_cast<int>(result);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return listModems();
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "usage: telvane job-id user title copies options [file]\n");
        return static_cast<int>(BackendResult::Failed);
    }
    struct sigaction action {
    };
    action.sa_handler = forwardTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A vanished reader of our messages must not end the backend before the modem hangs up.
    ::signal(SIGPIPE, SIG_IGN);
    return sendJob(argv, argc);
}
