// telvane-cli send: one fax, made of the given files, to each recipient in turn, through the
// same components the program uses, with a terminal status display in place of the window.
#include "clicommands.h"
#include "documentinput.h"
#include "sendoptions.h"
#include "terminalstatus.h"

#include "fax/components/adfax.h"
#include "fax/components/adfax_log.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/documenttype.h"
#include "fax/messages/adexcept.h"
#include "platform/comport.h"
#include "platform/filenames.h"
#include "platform/ioresult.h"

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
};

// Ctrl-C is turned into a byte on a pipe that the event loop watches, so that the cancel runs
// on the GUI thread like the status window's Cancel button.
int signalPipe[2] = {-1, -1};

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Converted pages live in a private folder (mode 0700, a name nobody can guess) that is
// removed with everything in it when the command ends, whatever the way.
class WorkFolder
{
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "telvane-send-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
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
    if (!in || fs::is_directory(name))
        return fs::is_directory(name) ? -5 : ioResultFromErrno(errno ? errno : ENOENT, name);
    char head[6] = {};
    in.read(head, sizeof head);
    kind = std::equal(DefAPFSig.begin(), DefAPFSig.end(), reinterpret_cast<unsigned char*>(head)) ? FileKind::Apf
                                                                                                  : FileKind::Document;
    return 0;
}

// Converts any document the converter reads (PDF, TIFF, pictures, BMP, text) into `output`;
// `problem` says what was wrong with a document that failed.
int convertInto(const std::string& input, bool fine, const fs::path& output, std::string& problem)
{
    TApdFaxConverter converter;
    converter.InputDocumentType = DocumentTypeOfFile(input, false);
    useDocumentReaders(converter, {});
    converter.SetOptions(converter.Options() & ~coYield);
    converter.Resolution = fine ? frHigh : frNormal;
    converter.SetDocumentFile(input);
    converter.OutFileName = output.string();
    try {
        converter.ConvertToFile();
    } catch (const std::exception& e) {
        problem = converter.DocumentProblem();
        const int code = XlatException(e);
        return code != 0 ? code : ecInternal;
    }
    return 0;
}

// The fax files to send: APF files as they are, the others converted into `work`.
int prepareFiles(const SendOptions& o, const WorkFolder& work, std::vector<std::string>& apfFiles)
{
    for (const std::string& file : o.Files) {
        FileKind kind = FileKind::Apf;
        if (const int rc = kindOf(file, kind); rc != 0)
            return reportFailure(rc, file), rc;
        if (kind == FileKind::Apf) {
            apfFiles.push_back(file);
            continue;
        }
        if (work.Path().empty())
            return reportFailure(ecInternal, "temporary folder"), ecInternal;
        // Named after the input, so that the history and the status show which file it was.
        fs::path out = work.Path() / (fs::path(file).stem().string() + ".APF");
        if (fs::exists(out))
            out = work.Path() / (std::to_string(apfFiles.size() + 1) + "-" + out.filename().string());
        std::string problem;
        if (const int rc = convertInto(file, o.Fine, out, problem); rc != 0)
            return reportFailure(rc, problem.empty() ? file : file + ": " + problem), rc;
        apfFiles.push_back(out.string());
    }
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

void printJson(const RecipientResult& r)
{
    QJsonObject o;
    o["to"] = QString::fromStdString(r.To.Number);
    o["name"] = QString::fromStdString(r.To.Name);
    o["result"] = r.Ok ? "ok" : "failed";
    o["code"] = r.Code;
    o["text"] = r.Code == 0 ? QString() : QString::fromStdString(ErrorMsg(static_cast<std::int16_t>(r.Code)));
    o["pages"] = static_cast<int>(r.Pages);
    o["remote_id"] = QString::fromStdString(r.Facts.RemoteID).trimmed();
    o["bit_rate"] = static_cast<int>(r.Facts.SessionBPS);
    o["resolution"] = r.Facts.SessionFine ? "fine" : "standard";
    o["class"] = className(r.Facts.FaxClass);
    o["attempts"] = static_cast<int>(r.Attempts);
    o["seconds"] = std::round(r.Seconds * 10) / 10;
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// The components of one send command: the port, the send component, its history log and the
// terminal status display, owned by one root as the program's main window owns its own.
class SendRun
{
public:
    explicit SendRun(const SendOptions& options);
    ~SendRun();

    // Opens the port; 0 or the code of the failure.
    int Open();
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
    bool logged_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool historyWarned_ = false;
};

SendRun::SendRun(const SendOptions& options) : options_(options), port_(new TApdComPort(&root_))
{
    port_->SetDeviceName(options.Device);
    port_->SetPromptForPort(false);
    port_->SetAutoOpen(false);
    const std::string folder = JustPathname(options.Files.front());
    const fs::path beside = folder.empty() ? fs::path(".") : fs::path(folder);
    // The records of this command replace earlier ones.
    if (options.Trace) {
        port_->SetTraceName((beside / "TELVANE.TRC").string());
        port_->SetTracing(tlOn);
        std::ofstream(port_->TraceName(), std::ios::trunc);
    }
    if (options.Log) {
        port_->SetLogName((beside / "TELVANE.LOG").string());
        port_->SetLogging(tlOn);
        std::ofstream(port_->LogName(), std::ios::trunc);
    }
    log_ = new TApdFaxLog(&root_);
    log_->SetFaxHistoryName(options.History);
    log_->OnLogError = [this](TApdFaxLog*, int code) {
        if (!historyWarned_)
            reportFailure(code, "history " + options_.History + " (the fax goes on)");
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
    if (options_.Trace && port_->Open()) {
        port_->SetTracing(tlAppend);
        port_->SetTraceName("");
    }
    if (options_.Log && port_->Open()) {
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
    fax_->SetModemInit(options_.ModemInit);
    fax_->OnFaxLog = [this](TApdCustomAbstractFax*, TFaxLogCode code) { onLog(code); };
    fax_->OnFaxStatus = [this](TApdCustomAbstractFax*, bool, bool) {
        // The page count is known only while the file is open.
        current_.Pages = std::max<unsigned>(current_.Pages, fax_->GetTotalPages());
        // A Ctrl-C during the modem's preparation finds no session yet; it is delivered now.
        if (cancelled_ && fax_->GetInProgress())
            fax_->CancelFax();
    };
    fax_->OnFaxFinish = [this](TApdCustomAbstractFax*, std::int32_t code) {
        if (!logged_)
            current_.Code = code;
        finished_ = true;
        loop_.quit();
    };
}

int SendRun::Open()
{
    try {
        port_->SetOpen(true);
    } catch (const std::exception& e) {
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
    if (fax_->GetInProgress())
        fax_->CancelFax();
}

void watchInterrupts(SendRun& run, QObject& context)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [&run] {
        char drained[16];
        while (::read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        run.Cancel();
    });
    struct sigaction action {
    };
    action.sa_handler = onInterrupt;
    // A second Ctrl-C ends the program at once, should the first find nothing to cancel.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void report(const SendOptions& o, const RecipientResult& r)
{
    if (o.Json)
        printJson(r);
    if (!r.Ok)
        reportFailure(r.Code, r.To.Number);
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
int runRecipients(const SendOptions& o, const std::vector<std::string>& files, QObject& context)
{
    SendRun run(o);
    watchInterrupts(run, context);
    bool allOk = true;
    for (std::size_t i = 0; i < o.Recipients.size(); ++i) {
        if (run.Cancelled())
            return failAll(o, i, ecCancelRequested);
        if (const int rc = run.Open(); rc != 0)
            return reportFailure(rc, o.Device), failAll(o, i, rc);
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
    QCoreApplication app(argc, argv);
    WorkFolder work;
    std::vector<std::string> files;
    if (const int rc = prepareFiles(options, work, files); rc != 0)
        return failAll(options, 0, rc);
    const int exitCode = runRecipients(options, files, app);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    return exitCode;
}
