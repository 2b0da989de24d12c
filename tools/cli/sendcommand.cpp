// telvane-cli send: one fax, made of the given files, to each recipient in turn, through the
// same components the program uses, with a terminal status display in place of the window.
#include "acceptedpages.h"
#include "clicommands.h"
#include "documentinput.h"
#include "interrupts.h"
#include "sendoptions.h"
#include "terminalstatus.h"

#include "base/outsidetext.h"
#include "fax/components/adfax.h"
#include "fax/components/adfax_log.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/documenttype.h"
#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"
#include "platform/files/exitcleanup.h"
#include "platform/files/filenames.h"
#include "platform/files/recordfile.h"
#include "platform/ioresult.h"
#include "platform/serial/comport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct RecipientResult {
    SendRecipient To;
    bool Ok = false;
    int Code = 0;
    TFaxFacts Facts;
    unsigned Pages = 0; // of the fax file, seen while it was sent
    unsigned Attempts = 0;
    double Seconds = 0;
    std::string Reason; // why the modem could not be set up, when it could not
};

// Converted pages live in a private folder (mode 0700, a name nobody can guess) that is
// removed with everything in it when the command ends, whatever the way.
class WorkFolder
{
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "telvane-send-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            AddExitCleanup(pattern, true);
        }
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        if (path_.empty())
            return;
        fs::remove_all(path_, ignored);
        RemoveExitCleanup(path_.string());
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

enum class FileKind { Apf, Document };

// What a file holds, by its first bytes; 0 or the I/O code of a file that cannot be read.
int kindOf(const std::string& name, FileKind& kind)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return ioResultFromErrno(errno ? errno : ENOENT, name);
    char head[6] = {};
    in.read(head, sizeof head);
    kind = std::equal(DefAPFSig.begin(), DefAPFSig.end(), reinterpret_cast<unsigned char*>(head)) ? FileKind::Apf
                                                                                                  : FileKind::Document;
    return 0;
}

// Waits until `fd` is readable or a signal came; false on the signal.
bool waitReadable(int fd, const Interrupts& interrupts)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {interrupts.Fd(), POLLIN, 0}};
    while (!interrupts.Requested()) {
        const int n = ::poll(fds, interrupts.Fd() >= 0 ? 2 : 1, -1);
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
    }
    return false;
}

// Copies what a FIFO or device delivers into `copy`, so that the converter reads a file it may
// read twice. Opened without waiting for a writer (O_NONBLOCK), then read as data comes, so a
// signal ends the wait. 0, ecCancelRequested, or an I/O code.
int spoolStream(const std::string& name, const fs::path& copy, const Interrupts& interrupts)
{
    const int in = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return ioResultFromErrno(errno, name);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int rc = out < 0 ? ioResultFromErrno(errno, copy) : 0;
    char buffer[65536];
    while (rc == 0) {
        if (!waitReadable(in, interrupts)) {
            rc = ecCancelRequested;
            break;
        }
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                rc = ioResultFromErrno(errno, name);
            continue;
        }
        if (::write(out, buffer, static_cast<std::size_t>(n)) != n)
            rc = ioResultFromErrno(errno, copy);
    }
    ::close(in);
    if (out >= 0)
        ::close(out);
    return rc;
}

// Converts any document the converter reads (PDF, TIFF, pictures, BMP, text) into `output`;
// `problem` says what was wrong with a document that failed.
int convertInto(const std::string& input, bool fine, const fs::path& output, std::string& problem,
                const Interrupts& interrupts)
{
    TApdFaxConverter converter;
    converter.OnStatus = [&interrupts](TApdCustomFaxConverter*, bool, bool, int, int, int, int, bool& abort) {
        abort = abort || interrupts.Requested();
    };
    converter.InputDocumentType = DocumentTypeOfFile(input, false);
    useDocumentReaders(converter, {});
    converter.SetOptions(converter.Options() & ~coYield);
    converter.Resolution = fine ? frHigh : frNormal;
    converter.SetDocumentFile(input);
    converter.OutFileName = output.string();
    try {
        converter.ConvertToFile();
    } catch (const std::exception& e) {
        if (interrupts.Requested())
            return ecCancelRequested;
        problem = converter.DocumentProblem();
        const int code = XlatException(e);
        return code != 0 ? code : ecInternal;
    }
    return 0;
}

// Why `file` cannot be a document, by its type, or an empty text. A FIFO or device is read
// through a copy; a folder is named as one.
std::string refusedType(const std::string& file, bool& stream)
{
    struct stat st {
    };
    stream = false;
    if (::stat(file.c_str(), &st) != 0)
        return {}; // the open that follows names the problem
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a document";
    stream = !S_ISREG(st.st_mode);
    return {};
}

// Tells the user what stopped the preparation; the code for the recipients' results.
int prepareFailed(int rc, const std::string& file, const std::string& problem, const Interrupts& interrupts)
{
    if (rc == ecCancelRequested || interrupts.Requested()) {
        std::fprintf(stderr, "telvane-cli: %s: cancelled by %s; nothing was dialled\n", file.c_str(),
                     Interrupts::Name(interrupts.Signal()));
        return ecCancelRequested;
    }
    reportDocumentFailure(rc, file, problem);
    return rc;
}

// One input as a fax file: an APF file as it is, anything else converted into `work`.
int prepareFile(const std::string& file, const SendOptions& o, const WorkFolder& work, const Interrupts& interrupts,
                std::vector<std::string>& apfFiles)
{
    bool stream = false;
    if (const std::string why = refusedType(file, stream); !why.empty()) {
        std::fprintf(stderr, "telvane-cli: %s: %s\n", file.c_str(), why.c_str());
        return ecAccessDenied;
    }
    // Named after the input, so that the history and the status show which file it was.
    const std::string stem = fs::path(file).stem().string();
    const std::string unique = std::to_string(apfFiles.size() + 1) + "-";
    std::string source = file;
    if (stream) {
        if (work.Path().empty())
            return prepareFailed(ecInternal, "temporary folder", {}, interrupts);
        source = (work.Path() / (unique + stem + ".in")).string();
        if (const int rc = spoolStream(file, source, interrupts); rc != 0)
            return prepareFailed(rc, file, {}, interrupts);
    }
    FileKind kind = FileKind::Apf;
    if (const int rc = kindOf(source, kind); rc != 0)
        return prepareFailed(rc, file, {}, interrupts);
    if (kind == FileKind::Apf) {
        apfFiles.push_back(source);
        return 0;
    }
    if (work.Path().empty())
        return prepareFailed(ecInternal, "temporary folder", {}, interrupts);
    fs::path out = work.Path() / (stem + ".APF");
    if (fs::exists(out))
        out = work.Path() / (unique + out.filename().string());
    if (!o.Quiet)
        std::fprintf(stderr, "Converting %s\n", file.c_str());
    std::string problem;
    if (const int rc = convertInto(source, o.Fine, out, problem, interrupts); rc != 0)
        return prepareFailed(rc, file, problem, interrupts);
    apfFiles.push_back(out.string());
    return 0;
}

// The fax files to send, in the order given.
int prepareFiles(const SendOptions& o, const WorkFolder& work, const Interrupts& interrupts,
                 std::vector<std::string>& apfFiles)
{
    for (const std::string& file : o.Files)
        if (const int rc = prepareFile(file, o, work, interrupts, apfFiles); rc != 0)
            return rc;
    return 0;
}

const char* className(TFaxClass c)
{
    switch (c) {
    case fcClass1: return "1";
    case fcClass2: return "2";
    case fcClass2_0: return "2.0";
    case fcUnknown:
    case fcDetect: return "unknown";
    }
    return "unknown";
}

void printJsonLine(const QJsonObject& o)
{
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// An event while the fax goes on: the remote accepted a page (0: the cover).
void printPageAccepted(const SendRecipient& to, unsigned page, unsigned pages)
{
    QJsonObject o;
    o["event"] = "page_accepted";
    o["to"] = QString::fromStdString(to.Number);
    o["name"] = QString::fromStdString(to.Name);
    o["page"] = static_cast<int>(page);
    o["cover"] = page == 0;
    o["pages"] = static_cast<int>(pages);
    printJsonLine(o);
}

void printJson(const RecipientResult& r)
{
    QJsonObject o;
    o["event"] = "result";
    o["to"] = QString::fromStdString(r.To.Number);
    o["name"] = QString::fromStdString(r.To.Name);
    o["result"] = r.Ok ? "ok" : "failed";
    o["code"] = r.Code;
    o["text"] = r.Code == 0 ? QString() : QString::fromStdString(ErrorMsg(static_cast<std::int16_t>(r.Code)));
    o["pages"] = static_cast<int>(r.Pages);
    o["remote_id"] = QString::fromStdString(r.Facts.RemoteID).trimmed();
    o["bit_rate"] = static_cast<int>(r.Facts.SessionBPS);
    o["resolution"] = r.Facts.SessionFine ? "fine" : "standard";
    o["coding"] = QString::fromUtf8(LineCodingName(r.Facts.SessionCoding));
    o["ecm"] = r.Facts.SessionECM;
    o["class"] = className(r.Facts.FaxClass);
    o["attempts"] = static_cast<int>(r.Attempts);
    o["seconds"] = std::round(r.Seconds * 10) / 10;
    printJsonLine(o);
}

// The records of this command replace earlier ones: the file starts empty. A name that is a
// link, FIFO or device is left alone, with a warning; the fax goes on without that record.
bool startRecord(const std::string& file, const char* what)
{
    std::string problem;
    if (const int rc = ReplaceRecordFile(file, {}, &problem); rc != 0) {
        reportFailure(rc, std::string(what) + " " + file + " " + problem + " (the fax goes on)");
        return false;
    }
    return true;
}

// The components of one send command: the port, the send component, its history log and the
// terminal status display, owned by one root as the program's main window owns its own.
class SendRun
{
public:
    explicit SendRun(const SendOptions& options);
    ~SendRun();

    // Opens the port; 0 or the code of the failure, whose words OpenProblem() gives.
    int Open();
    const std::string& OpenProblem() const { return openProblem_; }
    // Writes the trace and log files, then closes the port and gives up its lock.
    void Close();
    RecipientResult Send(const SendRecipient& to, const std::vector<std::string>& files);
    void Cancel();
    bool Cancelled() const { return cancelled_; }

private:
    void configure();
    void onLog(TFaxLogCode code);

    const SendOptions& options_;
    TApdBaseComponent root_;
    TApdComPort* port_;
    TApdFaxLog* log_ = nullptr;
    TApdTelvane* fax_ = nullptr;
    QEventLoop loop_;
    RecipientResult current_;
    AcceptedPages accepted_;
    bool logged_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool cancelDelivered_ = false; // the engine has the cancel; never send it twice
    bool historyWarned_ = false;
    bool tracing_ = false;
    bool logging_ = false;
    std::string openProblem_;
};

SendRun::SendRun(const SendOptions& options) : options_(options), port_(new TApdComPort(&root_))
{
    port_->SetDeviceName(options.Device);
    port_->SetPromptForPort(false);
    port_->SetAutoOpen(false);
    const std::string folder = JustPathname(options.Files.front());
    const fs::path beside = folder.empty() ? fs::path(".") : fs::path(folder);
    if (options.Trace && startRecord((beside / "TELVANE.TRC").string(), "trace")) {
        port_->SetTraceName((beside / "TELVANE.TRC").string());
        port_->SetTracing(tlOn);
        tracing_ = true;
    }
    if (options.Log && startRecord((beside / "TELVANE.LOG").string(), "log")) {
        port_->SetLogName((beside / "TELVANE.LOG").string());
        port_->SetLogging(tlOn);
        logging_ = true;
    }
    log_ = new TApdFaxLog(&root_);
    log_->SetFaxHistoryName(options.History);
    log_->SetHistoryNamedByUser(true);
    log_->OnLogError = [this](TApdFaxLog* log, int code) {
        if (!historyWarned_)
            reportFailure(code, "history " + options_.History
                                    + (log->LastProblem().empty() ? "" : " " + log->LastProblem())
                                    + " (the fax goes on)");
        historyWarned_ = true;
    };
    if (!options.Quiet) {
        const bool terminal = ::isatty(STDERR_FILENO);
        new TTerminalFaxStatus(&root_, stderr,
                               terminal ? TTerminalFaxStatus::Style::Bar : TTerminalFaxStatus::Style::Lines);
    }
    fax_ = new TApdTelvane(&root_);
    configure();
}

SendRun::~SendRun()
{
    Close();
}

void SendRun::Close()
{
    // Each call's records are added to the files; the port then closes without writing them
    // again (it would start them afresh).
    const std::string traceName = port_->TraceName(), logName = port_->LogName();
    if (tracing_ && port_->Open()) {
        port_->SetTracing(tlAppend);
        port_->SetTraceName("");
    }
    if (logging_ && port_->Open()) {
        port_->SetLogging(tlAppend);
        port_->SetLogName("");
    }
    port_->SetOpen(false);
    port_->SetTraceName(traceName);
    port_->SetLogName(logName);
}

void SendRun::configure()
{
    fax_->SetFaxClass(options_.Class);
    fax_->SetStationID(options_.StationID);
    fax_->SetHeaderLine(options_.Header);
    fax_->SetCoverFile(options_.Cover);
    fax_->SetDialAttempts(static_cast<std::uint16_t>(options_.Attempts));
    fax_->SetDialRetryWait(static_cast<std::uint16_t>(options_.RetryWait));
    fax_->SetDesiredBPS(static_cast<std::uint16_t>(options_.MaxRate));
    fax_->SetDesiredECM(options_.Ecm);
    fax_->SetLineCoding(options_.Coding);
    fax_->SetModemInit(options_.ModemInit);
    fax_->OnFaxLog = [this](TApdCustomAbstractFax*, TFaxLogCode code) { onLog(code); };
    fax_->OnFaxStatus = [this](TApdCustomAbstractFax*, bool, bool) {
        // The page count is known only while the file is open.
        current_.Pages = std::max<unsigned>(current_.Pages, fax_->GetTotalPages());
        if (options_.Json)
            if (const std::optional<unsigned> page = accepted_.Take(FaxFactsOf(*fax_)))
                printPageAccepted(current_.To, *page, fax_->GetTotalPages());
        // A Ctrl-C that came before the session existed is delivered now, once: a second cancel
        // would tell the engine not to wait for the hang-up.
        if (cancelled_ && !cancelDelivered_ && fax_->GetInProgress()) {
            cancelDelivered_ = true;
            fax_->CancelFax();
        }
    };
    fax_->OnFaxFinish = [this](TApdCustomAbstractFax*, std::int32_t code) {
        if (!logged_)
            current_.Code = code;
        current_.Reason = fax_->GetSetupRefused();
        finished_ = true;
        loop_.quit();
    };
}

int SendRun::Open()
{
    openProblem_.clear();
    try {
        port_->SetOpen(true);
    } catch (const std::exception& e) {
        openProblem_ = e.what();
        return XlatException(e);
    }
    return 0;
}

void SendRun::onLog(TFaxLogCode code)
{
    if (code != lfaxTransmitOk && code != lfaxTransmitFail)
        return;
    logged_ = true;
    current_.Facts = FaxFactsOf(*fax_);
    current_.Ok = code == lfaxTransmitOk;
    current_.Code = current_.Ok ? 0 : fax_->GetFaxError();
    // A number busy on every attempt was dialled once per attempt; otherwise the attempt that
    // was going on counts.
    const unsigned attempt = fax_->DialAttempt();
    current_.Attempts = current_.Code == ecFaxBusy && attempt > 1 ? attempt - 1 : attempt;
}

RecipientResult SendRun::Send(const SendRecipient& to, const std::vector<std::string>& files)
{
    current_ = RecipientResult{};
    current_.To = to;
    accepted_ = AcceptedPages{};
    logged_ = finished_ = false;
    const auto start = std::chrono::steady_clock::now();
    fax_->SetPhoneNumber(to.Number);
    fax_->SetHeaderRecipient(to.Name);
    fax_->SetFaxFileList(files);
    try {
        fax_->StartTransmit();
        if (!finished_)
            loop_.exec();
    } catch (const std::exception& e) {
        current_.Code = XlatException(e);
        if (current_.Code == 0)
            current_.Code = ecInternal;
    }
    if (cancelled_ && current_.Code == 0 && !current_.Ok)
        current_.Code = ecCancelRequested;
    current_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return current_;
}

void SendRun::Cancel()
{
    cancelled_ = true;
    // Also while the modem is being prepared: the component knows when a cancel can land.
    cancelDelivered_ = fax_->GetInProgress();
    fax_->CancelFax();
}

// A signal during the run cancels it on the GUI thread, as the status window's Cancel does.
void watchInterrupts(SendRun& run, QObject& context, const Interrupts& interrupts)
{
    if (interrupts.Fd() >= 0) {
        auto* notifier = new QSocketNotifier(interrupts.Fd(), QSocketNotifier::Read, &context);
        QObject::connect(notifier, &QSocketNotifier::activated, &context, [&run, &interrupts] {
            char drained[16];
            while (::read(interrupts.Fd(), drained, sizeof drained) > 0) {
            }
            run.Cancel();
        });
    }
    if (interrupts.Requested())
        run.Cancel();
}

void report(const SendOptions& o, const RecipientResult& r)
{
    if (o.Json)
        printJson(r);
    if (!r.Ok)
        reportFailure(r.Code, r.Reason.empty() ? r.To.Number : r.To.Number + ": " + outside::Shown(r.Reason));
    else if (!o.Quiet)
        std::fprintf(stderr, "%s: sent, %u page%s to \"%s\" in %.0f s\n", r.To.Number.c_str(), r.Pages,
                     r.Pages == 1 ? "" : "s", QString::fromStdString(r.Facts.RemoteID).trimmed().toStdString().c_str(),
                     r.Seconds);
}

// Every recipient not reached gets a failed result with `code`.
int failAll(const SendOptions& o, std::size_t from, int code)
{
    for (std::size_t i = from; i < o.Recipients.size(); ++i) {
        RecipientResult r;
        r.To = o.Recipients[i];
        r.Code = code;
        if (o.Json)
            printJson(r);
    }
    return 1;
}

// Each recipient gets a call of its own on a freshly opened port, so that nothing of one call
// (a modem left in a strange state, a line error) carries over to the next.
int runRecipients(const SendOptions& o, const std::vector<std::string>& files, QObject& context,
                  const Interrupts& interrupts)
{
    SendRun run(o);
    watchInterrupts(run, context, interrupts);
    bool allOk = true;
    for (std::size_t i = 0; i < o.Recipients.size(); ++i) {
        if (run.Cancelled()) {
            reportFailure(ecCancelRequested, o.Recipients[i].Number + ": not dialled");
            return failAll(o, i, ecCancelRequested);
        }
        if (const int rc = run.Open(); rc != 0)
            return reportFailure(rc, run.OpenProblem().empty() ? o.Device : run.OpenProblem()), failAll(o, i, rc);
        const RecipientResult r = run.Send(o.Recipients[i], files);
        run.Close();
        report(o, r);
        allOk = allOk && r.Ok;
    }
    return allOk ? 0 : 1;
}

} // namespace

int sendCommand(const std::string&, const Args& args)
{
    SendOptions options;
    if (const std::string message = parseSendOptions(args, options); !message.empty())
        return usageError(message, SendUsage);
    if (options.Help) {
        std::fputs(SendUsage, stdout);
        return 0;
    }
    static int argc = 1;
    static char name[] = "telvane-cli";
    static char* argv[] = {name, nullptr};
    // From here on a signal cancels: the conversion, the wait for a FIFO's writer, the call.
    const Interrupts interrupts;
    QCoreApplication app(argc, argv);
    WorkFolder work;
    std::vector<std::string> files;
    if (const int rc = prepareFiles(options, work, interrupts, files); rc != 0)
        return failAll(options, 0, rc);
    return runRecipients(options, files, app, interrupts);
}
