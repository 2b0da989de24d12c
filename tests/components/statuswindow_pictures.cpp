// Saves pictures of the fax status window in the middle of a run, in both editions, for review
// and the README: run it under a real X server (xvfb-run -a statuswindow_pictures FOLDER). Each
// picture is taken while a page goes to telvane-vmodem; the run is then cancelled.
#include "run_fixture.h"

#include "base/edition.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/window/adfstat.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

namespace {

bool shoot(EditionLanguage language, const QString& folder)
{
    setEditionLanguage(language);
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    ::setenv("TELVANE_LOCK_DIR", work.c_str(), 1);
    vmtest::VmodemProcess modem;
    if (!modem.start(work + "/modem",
                     {"--class", "2.0", "--speed", "1", "--max-rate", "4800", "--remote-id", "+1 555 0100"}))
        return false;
    TApdBaseComponent root;
    auto* port = new TApdComPort(&root);
    port->SetDeviceName(work + "/modem");
    port->SetPromptForPort(false);
    auto* status = new TApdFaxStatus(&root);
    auto* fax = new TApdTelvane(&root);
    fax->SetPhoneNumber("5550100");
    {
        // A page full of text, so that it takes a few seconds on the line.
        std::ofstream page(work + "/quarterly-report-2026.txt");
        for (int line = 1; line <= 55; ++line)
            page << "Line " << line << ": sales, returns and stock of the quarter, region by region.\n";
    }
    TApdFaxConverter converter;
    converter.InputDocumentType = idText;
    converter.SetOptions(converter.Options() & ~coYield);
    converter.SetDocumentFile(work + "/quarterly-report-2026.txt");
    converter.OutFileName = work + "/quarterly-report-2026.APF";
    converter.ConvertToFile();
    fax->SetFaxFile(converter.OutFileName);
    std::ofstream(work + "/cover-letter.txt") << "To: Accounts\nFrom: Telvane\n";
    fax->SetCoverFile(work + "/cover-letter.txt");
    const QString file = folder + (language == EditionLanguage::English ? "/status-en.png" : "/status-zh.png");
    bool saved = false, finished = false;
    fax->OnFaxStatus = [&](TApdCustomAbstractFax* f, bool first, bool last) {
        // A third of the way through page 1, past the header lines, with the bar moving.
        if (first || last || saved || f->GetFaxProgress() != fpSendPage || f->GetPageLength() == 0
            || f->GetBytesTransferred() < f->GetPageLength() / 3 || f->GetCurrentPage() == 0)
            return;
        saved = status->Display()->grab().save(file);
        f->CancelFax();
    };
    fax->OnFaxFinish = [&](TApdCustomAbstractFax*, std::int32_t) { finished = true; };
    port->SetOpen(true);
    fax->StartTransmit();
    pumpUntil([&] { return finished; }, 120'000);
    port->SetOpen(false);
    modem.stop();
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    const bool en = shoot(EditionLanguage::English, folder);
    const bool zh = shoot(EditionLanguage::SimplifiedChinese, folder);
    return en && zh ? 0 : 1;
}
