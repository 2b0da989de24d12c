// The print spooler's backend "telvane": a job printed to a fax queue is sent by
// `telvane-cli send`, whose progress becomes the job's state messages.
//   telvane                                        lists the modems found (device discovery)
//   telvane JOB USER TITLE COPIES OPTIONS [FILE]   sends the job (FILE or stdin, a PDF)
// The queue's device URI comes in DEVICE_URI (telvane:/dev/ttyACM0?class=auto).
#include "faxjob.h"

#include "base/adexcept_codes.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The spooler's folder for temporary files.
std::string spoolerTemp()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A file of the spooler's configuration (cupsd.conf, cups-files.conf); empty when unreadable.
std::string spoolerConfig(const char* name)
{
    const char* root = std::getenv("CUPS_SERVERROOT");
    std::ifstream in(std::string(root && *root ? root : "/etc/cups") + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Who runs the command. The backend runs as root to read its owner's settings; the command,
// which reads documents any user (or any client of a shared queue) printed, runs as the
// spooler's own user, with the modem's group and no other.
struct CommandUser {
    bool Switch = false; // false: the backend is not root and the command runs as it does
    std::string Name;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::vector<gid_t> Groups;
};

inline constexpr const char* kModemGroup = "dialout";

std::optional<CommandUser> commandUser(std::string& problem)
{
    CommandUser user;
    if (::geteuid() != 0) {
        user.Name = "the spooler's user";
        return user;
    }
    user.Switch = true;
    user.Name = configValue(spoolerConfig("cups-files.conf"), "User").value_or("lp");
    const passwd* pw = ::getpwnam(user.Name.c_str());
    if (!pw || pw->pw_uid == 0) {
        problem = "the print spooler's user '" + user.Name + "' is not a user the fax command can run as";
        return std::nullopt;
    }
    user.Uid = pw->pw_uid;
    user.Gid = pw->pw_gid;
    if (const group* g = ::getgrnam(kModemGroup))
        user.Groups.push_back(g->gr_gid);
    return user;
}

// Takes on the command's user, in a child process between fork and exec: only calls that are
// safe there.
bool becomeUser(const CommandUser& user)
{
    return !user.Switch
           || (::setgroups(user.Groups.size(), user.Groups.data()) == 0 && ::setgid(user.Gid) == 0
               && ::setuid(user.Uid) == 0 && ::setuid(0) != 0);
}

// Removed with everything in it when the backend ends.
class JobFolder
{
public:
    JobFolder()
    {
        std::string pattern = spoolerTemp() + "/telvane-job-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~JobFolder()
    {
        if (path_.empty())
            return;
        // Once the command's user owns the folder, it is removed with that user's rights, so
        // that nothing put in it can have root remove anything else.
        const pid_t pid = owner_ ? ::fork() : 0;
        if (pid > 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Emptied: the folder itself, where that user may not remove entries.
            ::rmdir(path_.c_str());
        }
        if (pid == 0) {
            std::error_code ignored;
            if (!owner_ || becomeUser(*owner_))
                fs::remove_all(path_, ignored);
            if (owner_)
                ::_exit(0);
        }
    }
    const std::string& path() const { return path_; }

    // Gives the folder, and what is in it, to the command's user.
    bool handOver(const CommandUser& user)
    {
        if (!user.Switch)
            return true;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(path_, error))
            if (::lchown(entry.path().c_str(), user.Uid, user.Gid) != 0)
                return false;
        if (error || ::chown(path_.c_str(), user.Uid, user.Gid) != 0)
            return false;
        owner_ = user;
        return true;
    }

private:
    std::string path_;
    std::optional<CommandUser> owner_;
};

// Copies what `in` holds to the end into `out`.
bool copyAll(int in, int out)
{
    char buffer[65536];
    bool ok = true;
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && ::write(out, buffer, static_cast<std::size_t>(n)) == n;
    }
    return ok;
}

// The job's document, from the spooler's file or from stdin, as a new file `target`.
bool copyDocument(const char* source, const std::string& target)
{
    const int in = source ? ::open(source, O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0 && copyAll(in, out);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    if (source)
        ::close(in);
    return ok;
}

// The command's environment: nothing of the spooler's but what the command needs.
std::vector<std::string> commandEnvironment(const CommandUser& user, const std::string& folder)
{
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + folder, "TMPDIR=" + folder,
                                 "USER=" + user.Name, "LOGNAME=" + user.Name};
    for (const char* kept : {"LANG", "LC_ALL", "TZ", "TELVANE_LOCK_DIR"})
        if (const char* value = std::getenv(kept))
            env.push_back(std::string(kept) + "=" + value);
    return env;
}

// Appends the history the command wrote in the job's folder to the queue's file. The copy is
// the command's user's, so it is read only when it is that user's plain file.
void appendHistory(const std::string& copy, const std::string& target, const CommandUser& user)
{
    const int in = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return;
    struct stat st {
    };
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (!user.Switch || st.st_uid == user.Uid)) {
        const int out = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
        struct stat target_st {
        };
        if (out >= 0 && ::fstat(out, &target_st) == 0 && S_ISREG(target_st.st_mode) && !copyAll(in, out))
            message("WARNING: could not write the fax history " + target + ": " + std::strerror(errno));
        if (out < 0)
            message("WARNING: could not open the fax history " + target + ": " + std::strerror(errno));
        else
            ::close(out);
    }
    ::close(in);
}

// How often the spooler has run this job: a count per job in a folder of the backend's own,
// as the spooler tells its backends nothing of its tries.
class TryCount
{
public:
    explicit TryCount(const std::string& jobId) : folder_(spoolerTemp() + "/telvane-tries")
    {
        ::mkdir(folder_.c_str(), 0700);
        struct stat st {
        };
        if (::lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
            || (st.st_mode & 077) != 0 || jobId.find_first_not_of("0123456789") != std::string::npos)
            return;
        file_ = folder_ + "/" + jobId;
        forgetOld();
        std::ifstream in(file_);
        unsigned before = 0;
        in >> before;
        tries_ = before + 1;
        std::ofstream(file_, std::ios::trunc) << tries_ << "\n";
    }
    // This try's number; 0 when it is not known.
    unsigned tries() const { return tries_; }
    // The job has ended for good.
    void forget() const
    {
        if (!file_.empty())
            ::unlink(file_.c_str());
    }

private:
    // Counts of jobs cancelled while they waited for their next try.
    void forgetOld() const
    {
        std::error_code error;
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 7);
        for (const auto& entry : fs::directory_iterator(folder_, error))
            if (entry.last_write_time(error) < old)
                fs::remove(entry.path(), error);
    }
    std::string folder_, file_;
    unsigned tries_ = 0;
};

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
    unsigned Attempts = 0;
    std::vector<std::string> Errors; // the command's own, without "ERROR: "
};

// What the command's messages call the job's document.
struct DocumentNames {
    std::string Path, Title;
};

// Starts the command as `user`, with its stdout and stderr on pipes and stdin empty; -1 when
// it cannot be started.
pid_t spawnCommand(const std::vector<std::string>& args, const std::string& folder, const CommandUser& user, int& outFd,
                   int& errFd)
{
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        message(std::string("ERROR: cannot start the fax command: ") + std::strerror(errno));
        return -1;
    }
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a child of a process are made.
    std::vector<std::string> argv{cliProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = commandEnvironment(user, folder);
    std::vector<char*> rawArgv, rawEnv;
    for (auto& a : argv)
        rawArgv.push_back(a.data());
    rawArgv.push_back(nullptr);
    for (auto& e : env)
        rawEnv.push_back(e.data());
    rawEnv.push_back(nullptr);
    static constexpr char kDropFailed[] = "telvane-cli: cannot switch to the print spooler's user\n";
    static constexpr char kExecFailed[] = "telvane-cli: cannot start the fax command\n";

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(none, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int sig : {SIGPIPE, SIGTERM, SIGINT})
            ::signal(sig, SIG_DFL);
        if (!becomeUser(user)) {
            (void)!::write(STDERR_FILENO, kDropFailed, sizeof kDropFailed - 1);
            ::_exit(127);
        }
        // Nothing it starts gains rights either (no set-user-ID programs).
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        ::execve(rawArgv[0], rawArgv.data(), rawEnv.data());
        (void)!::write(STDERR_FILENO, kExecFailed, sizeof kExecFailed - 1);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(none);
    ::close(out[1]);
    ::close(err[1]);
    outFd = out[0];
    errFd = err[0];
    if (pid > 0)
        return pid;
    message("ERROR: cannot start " + argv[0] + ": " + std::strerror(forkError));
    ::close(outFd);
    ::close(errFd);
    return -1;
}

// Turns the command's progress into spooler messages as it comes, and takes its result, until
// it closes both pipes.
void relayOutput(int outFd, int errFd, const DocumentNames& document, CommandOutcome& outcome)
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
        takeLines(errText, [&usageFollows, &document, &outcome](const std::string& line) {
            // After a refused argument comes a blank line and the command's usage, which says
            // nothing to the job's owner.
            usageFollows = usageFollows || line.empty();
            if (!usageFollows)
                for (const std::string& m : spoolerLines(line, document.Path, document.Title)) {
                    // Held until the end: the job keeps its first error as its message, which
                    // must be the one that says what happens next.
                    if (m.rfind("ERROR: ", 0) == 0)
                        outcome.Errors.push_back(m.substr(7));
                    else
                        message(m);
                }
        });
        takeLines(outText, [&outcome](const std::string& line) {
            if (const auto code = resultCode(line))
                outcome.FaxCode = code;
            if (const auto attempts = resultNumber(line, "attempts"); attempts && *attempts > 0)
                outcome.Attempts = static_cast<unsigned>(*attempts);
        });
    }
}

CommandOutcome runCommand(const std::vector<std::string>& args, const std::string& folder, const CommandUser& user,
                          const DocumentNames& document)
{
    CommandOutcome outcome;
    int outFd = -1, errFd = -1;
    const pid_t pid = spawnCommand(args, folder, user, outFd, errFd);
    if (pid < 0)
        return outcome;
    childPid = pid;
    // A cancel that came before the command was there reaches it now.
    if (terminated)
        ::kill(pid, SIGTERM);
    relayOutput(outFd, errFd, document, outcome);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    childPid = 0;
    outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return outcome;
}

// The job's closing error: what went wrong, in words for the job's owner, and what happens
// next. The command's own error lines go with it, or into the spooler's log when the backend's
// words say it better.
void reportErrors(BackendResult result, const CommandOutcome& outcome, const FaxQueue& queue, const std::string& number,
                  const CommandUser& user, const std::string& retry)
{
    std::string words;
    const int code = outcome.FaxCode.value_or(0);
    // A modem that is there but closed to the command's user looks missing to a user too.
    const std::string access = "; the fax command runs as the user '" + user.Name + "' with the group '" + kModemGroup
                               + "', which must be allowed to read and write the device";
    if (result == BackendResult::Failed) {
        words = failedCallSummary(code, number, outcome.Attempts);
        if (words.empty())
            words = outcome.Errors.empty() ? std::string("The fax did not go through") : outcome.Errors.back();
        if (!retry.empty())
            words += "; " + retry;
    } else if (result == BackendResult::Stop && code == ecBadId) {
        words = "No modem at " + queue.Device
                + ": plug it in, or point the queue at another one (lpadmin -p QUEUE -v telvane:/dev/ttyACM0)" + access;
    } else if (result == BackendResult::Stop && code == ecAccessDenied) {
        words = "The fax queue may not open " + queue.Device + access
                + " (usually: the device belongs to the group 'dialout', mode 0660)";
    } else if (result == BackendResult::Stop && outcome.FaxCode) {
        words = "The modem at " + queue.Device + " does not answer as a fax modem";
    }
    if (words.empty()) {
        for (const std::string& e : outcome.Errors)
            message("ERROR: " + e);
        return;
    }
    for (const std::string& e : outcome.Errors)
        message("DEBUG: " + e);
    message("ERROR: " + words);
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
    const std::string number = faxNumber(options);
    if (number.empty()) {
        // Nothing is dialled: the job fails with the reason and the queue goes on.
        message("ERROR: No fax number: the job needs one (in the print dialog, or lp -o phone=NUMBER)");
        return static_cast<int>(BackendResult::Cancel);
    }
    // The command takes what follows the first "^" for the recipient's name.
    if (number.find('^') != std::string::npos) {
        message("ERROR: The fax number holds '^', which is not a dial character");
        return static_cast<int>(BackendResult::Cancel);
    }
    const auto user = commandUser(problem);
    if (!user) {
        message("ERROR: " + problem);
        return static_cast<int>(BackendResult::Stop);
    }
    JobFolder folder;
    if (folder.path().empty()) {
        message(std::string("ERROR: cannot make a temporary folder: ") + std::strerror(errno));
        return static_cast<int>(BackendResult::Retry);
    }
    // A copy in the job's folder: the spooler's own file is not for the command's user.
    const std::string file = folder.path() + "/job.pdf";
    if (!copyDocument(argc == 7 ? argv[6] : nullptr, file)) {
        message(std::string("ERROR: cannot keep the job's document: ") + std::strerror(errno));
        return static_cast<int>(BackendResult::Failed);
    }
    if (!folder.handOver(*user)) {
        message(std::string("ERROR: cannot hand the job's folder to the fax command: ") + std::strerror(errno));
        return static_cast<int>(BackendResult::Retry);
    }
    if (terminated)
        return static_cast<int>(BackendResult::Cancel);
    // Read as root, before the command runs as the spooler's user; it gets only the value.
    const std::string stationId = options.count("station-id") ? std::string() : ownersStationId(argv[2]);
    const std::string historyCopy = folder.path() + "/history.his";
    const TryCount tries(argv[1]);
    const CommandOutcome outcome = runCommand(sendArguments(*queue, options, file, stationId, historyCopy),
                                              folder.path(), *user, {file, shownTitle(argv[3], argv[1])});
    if (const std::string history = queueHistory(*queue); !history.empty())
        appendHistory(historyCopy, history, *user);
    const BackendResult result = resultOf(outcome.ExitCode, outcome.FaxCode);
    const SpoolerRetry retry = spoolerRetry(spoolerConfig("cupsd.conf"));
    const bool lastTry = retry.Limit > 0 && tries.tries() > retry.Limit;
    if (result != BackendResult::Failed || lastTry)
        tries.forget();
    reportErrors(result, outcome, *queue, number, *user,
                 tries.tries() > 0 ? retryAdvice(retry, tries.tries(), std::time(nullptr)) : std::string());
    return static_cast<int>(result);
}

// The printer's state is the job's while it runs; a later job, or none, must not show what
// this one was told (a busy number, a missing fax number). An empty message clears the
// printer's and leaves the job's last one. A stopped queue keeps the reason it stopped for.
void clearPrinterState(int result)
{
    message("STATE: -connecting-to-device");
    if (result != static_cast<int>(BackendResult::Stop))
        message("INFO: ");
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
    const int result = sendJob(argv, argc);
    clearPrinterState(result);
    return result;
}
