/*
 * Helpers for the run tests, which drive a send component against a modem child process. They
 * build APF faxes from text through the converter, compare pages with what the modem received,
 * mask times in the history file and pump the Qt event loop while waiting. FaxRun points the lock
 * and temporary directories at its own temporary folder. startModem must come before any use of
 * port, log or fax, since it creates them with root as parent, and received waits for the modem's
 * report before reading the TIFF of a call.
 */
#include "run_fixture.h"

#include "fax/convert/adfaxcvt.h"
#include "fax/convert/apfdecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

int apfPageCount(const std::string& path)
{
    ApfDocument doc;
    std::string problem;
    // Gives -1 when the file cannot be read as an APF document, otherwise its page count.
    return apfReadDocument(path, doc, problem) == 0 ? static_cast<int>(doc.pages.size()) : -1;
}

::testing::AssertionResult arrivedAsSent(const vmtest::Bitmap& received, const std::string& path, std::size_t index)
{
    bool fine = false;
    // The page is read first because `fine` reports its resolution, and pageTop needs it to build
    // the top rows for an empty header.
    const sentimage::Rows page = sentimage::apfPageRows(path, index, &fine);
    sentimage::Rows expected = sentimage::pageTop("", fine);
    expected.append(page);
    return sentimage::samePixels(received, expected);
}

std::string makeFax(const std::string& folder, const std::string& name, int pages)
{
    const std::string text = folder + "/" + name + ".txt";
    {
        std::ofstream out(text, std::ios::binary);
        for (int p = 1; p <= pages; ++p)
            out << (p > 1 ? "\f" : "") << name << " page " << p << " of " << pages << "\nThe quick brown fox.\n";
    }
    TApdFaxConverter converter;
    converter.InputDocumentType = idText;
    converter.SetOptions(converter.Options() & ~coYield);
    converter.SetDocumentFile(text);
    converter.OutFileName = folder + "/" + name + ".APF";
    converter.ConvertToFile();
    return converter.OutFileName;
}

std::string historyWithoutTimes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // The date-and-time text follows " at " and runs to the line end or a hangup code.
    static const std::regex dateTime(R"( at [^\r]*?(?=( \(-?\d+\))?\r))");
    return std::regex_replace(s.str(), dateTime, " at T");
}

bool pumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    // Events are handled in slices of at most 20 ms; done is checked once more after the loop so a
    // finish in the last slice still counts.
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Both variables point into the per-test temporary folder, so the lock and temporary files of a
// run land there and are removed with it.
FaxRun::FaxRun()
{
    ::setenv("TELVANE_LOCK_DIR", dir.path().toStdString().c_str(), 1);
    ::setenv("TMPDIR", dir.path().toStdString().c_str(), 1);
}

FaxRun::~FaxRun()
{
    // port is null when startModem was never called.
    if (port)
        port->SetOpen(false);
    modem.stop();
    ::unsetenv("TMPDIR");
}

void FaxRun::startModem(const std::string& faxClass, const std::vector<std::string>& options)
{
    // Class 1 runs in real time: spandsp's modem paces the audio of a faster line in ways the
    // sender's time limits were not made for.
    std::vector<std::string> args{"--class",     faxClass,       "--speed",  faxClass == "1" ? "1" : "10",
                                  "--tiff",      path("rx.tif"), "--report", path("report.json"),
                                  "--remote-id", "REMOTE"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_TRUE(modem.start(path("modem"), args));
    port = new TApdComPort(&root);
    port->SetDeviceName(path("modem"));
    port->SetPromptForPort(false);
    log = new TApdFaxLog(&root);
    log->SetFaxHistoryName(path("APDFAX.HIS"));
    fax = new TApdTelvane(&root);
    // Tests may replace this handler with their own; run only waits for finished to become true.
    fax->OnFaxFinish = [this](TApdCustomAbstractFax*, std::int32_t code) {
        finished = true;
        finishCode = code;
    };
    port->SetOpen(true);
}

void FaxRun::run()
{
    finished = false;
    fax->StartTransmit();
    // Allows up to 180 s of event loop for the whole send.
    ASSERT_TRUE(pumpUntil([this] { return finished; }, 180'000)) << "the run did not finish";
}

std::vector<vmtest::TiffPage> FaxRun::received(int call)
{
    // The sender may finish before the modem has closed the call and its file: the call's line
    // in the report says it has.
    vmtest::waitFor([&] { return vmtest::readLines(path("report.json")).size() >= static_cast<std::size_t>(call); },
                    std::chrono::seconds(30));
    // Call 1 lands in rx.tif and call n after it in rx-n.tif, e.g. call 2 reads rx-2.tif.
    return vmtest::readTiff(call == 1 ? path("rx.tif") : path("rx-" + std::to_string(call) + ".tif"));
}
