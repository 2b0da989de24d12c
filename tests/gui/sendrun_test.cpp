// The send run end to end: the main window sends the scanned page through the virtual fax modem.
#include "app/scanpage.h"
#include "app/storedsettings.h"
#include "fax/components/adfax.h"
#include "fax/messages/adexcept.h"
#include "fax/window/adfstat.h"
#include "tests/gui/gui_fixture.h"
#include "tests/gui/scanned_page.h"
#include "tests/vmodem/vmodem_harness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

constexpr int kRunLimitMs = 180000; // a loaded 2-core machine; the modem runs 8 times real time

struct ScopedEnv {
    QByteArray name, old;
    bool had;
    ScopedEnv(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value);
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QStringLiteral("<missing>");
}

struct SendRunTest : GuiTest {
    vmtest::TempDir tmp;
    QString cwd = QDir::currentPath();
    QString scans = QString::fromStdString(tmp.path("scans"));
    std::string link = tmp.path("modem");
    std::string received = tmp.path("rx.tif");
    std::string report = tmp.path("calls.json");
    ScopedEnv devices{"TELVANE_DEVICES", QByteArray("VModem=") + link.c_str()};
    ScopedEnv locks{"TELVANE_LOCK_DIR", tmp.path("").c_str()};
    vmtest::VmodemProcess vmodem;
    QString historyAtFinish; // the history file as it was when the finish message showed
    bool faxFileAtFinish = false;

    SendRunTest()
    {
        QDir::setCurrent(QString::fromStdString(tmp.path("")));
        QDir().mkpath(scans);
        EXPECT_TRUE(PrepareScannedPage(scans, 400));
    }
    ~SendRunTest() override
    {
        vmodem.stop();
        QDir::setCurrent(cwd);
    }

    void StartModem(std::vector<std::string> args)
    {
        for (const char* a : {"--speed", "8", "--tiff"})
            args.push_back(a);
        args.push_back(received);
        args.push_back("--report");
        args.push_back(report);
        ASSERT_TRUE(vmodem.start(link, args));
    }

    TtvMain& ShowMain()
    {
        TtvMain& main = CreateMain();
        main.show();
        main.ShowMessage = [this, &main](const QString& text, TMessageIcon) {
            shownMessages << text;
            historyAtFinish = readFile("APDFAX.HIS");
            faxFileAtFinish = QFile::exists(scans + "/page.APF");
            (void)main;
        };
        return main;
    }

    static QString Finished(int code) { return "Finished: " + QString::fromStdString(ErrorMsg(code)); }
};

TEST_F(SendRunTest, SendDeliversThePageToTheSelectedLineAndEndsTheProgram)
{
    Store("5551234\nAnn\n5559876\nBob\n");
    StartModem({"--calls", "1"});
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    ASSERT_TRUE(main.Busy()) << exceptions.join("; ").toStdString() << shownMessages.join("; ").toStdString();
    main.Telvane->click(); // a second Send during the run
    EXPECT_EQ(beeps, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    EXPECT_EQ(shownMessages, QStringList{Finished(ecOK)});
    EXPECT_TRUE(exceptions.isEmpty()) << exceptions.join("; ").toStdString();
    EXPECT_EQ(main.FaxListEntries(), QStringList{"5559876^Bob"});
    EXPECT_EQ(main.tvFaxListBox->count(), 1);
    EXPECT_EQ(Stored(), "5551234\nAnn\n5559876\nBob\n"); // sent lines leave the list only
    EXPECT_TRUE(historyAtFinish.contains("to 5551234 started")) << historyAtFinish.toStdString();
    EXPECT_TRUE(historyAtFinish.contains("finished OK")) << historyAtFinish.toStdString();
    EXPECT_TRUE(faxFileAtFinish);

    // The program has ended and taken its working files along; the scanned page stays.
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(QFile::exists("APDFAX.HIS"));
    EXPECT_FALSE(QFile::exists(scans + "/page.APF"));
    EXPECT_TRUE(QFile::exists(scans + "/page.bmp"));
    EXPECT_EQ(vmodem.wait(), 0);
    const std::vector<vmtest::TiffPage> pages = vmtest::readTiff(received);
    EXPECT_EQ(pages.size(), 1u);
    const std::vector<std::string> calls = vmtest::readLines(report);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(vmtest::jsonString(calls[0], "dial").find("5551234"), std::string::npos) << calls[0];
}

TEST_F(SendRunTest, ABusyNumberStaysInTheListAndTheProgramOpen)
{
    {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        reg.WriteString("DialAttempts", "1");
        reg.WriteString("RetryWait", "0");
    }
    Store("5551234\nAnn\n");
    StartModem({"--busy", "1000"});
    TtvMain& main = ShowMain();
    int failed = 0;
    const auto log = main.ApdTelvane1->OnFaxLog;
    main.ApdTelvane1->OnFaxLog = [&](TApdCustomAbstractFax* cp, TFaxLogCode code) {
        failed += code == lfaxTransmitFail;
        log(cp, code);
    };
    Select(main, 0);
    main.Telvane->click();
    // The failed recipient stays selected, so the run dials it again until the user cancels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed >= 2; }, kRunLimitMs));
    ASSERT_NE(main.ApdFaxStatus1->Display(), nullptr);
    main.ApdFaxStatus1->Display()->CancelButton()->click();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    EXPECT_EQ(shownMessages.size(), 1);
    EXPECT_TRUE(shownMessages.value(0).startsWith("Finished: ")) << shownMessages.value(0).toStdString();
    EXPECT_NE(shownMessages.value(0), Finished(ecOK));
    EXPECT_TRUE(historyAtFinish.contains("Transmit failed")) << historyAtFinish.toStdString();
    EXPECT_EQ(main.FaxListEntries(), QStringList{"5551234^Ann"});
    EXPECT_TRUE(main.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.Busy(); }, kRunLimitMs)); // the line is given back: Send works again
}

TEST_F(SendRunTest, SendWithNoLineSelectedSendsNothingAndFinishes)
{
    Store("5551234\nAnn\n");
    StartModem({});
    TtvMain& main = ShowMain();
    main.tvFaxListBox->clearSelection();
    main.Telvane->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    EXPECT_EQ(shownMessages, QStringList{Finished(ecOK)});
    EXPECT_TRUE(faxFileAtFinish); // the page was converted all the same
    EXPECT_EQ(main.FaxListEntries(), QStringList{"5551234^Ann"});
    EXPECT_TRUE(vmtest::readLines(report).empty()); // no call was made
}

TEST_F(SendRunTest, NoScannerRecordSaysWhereItLooked)
{
    {
        TRegistry reg;
        reg.OpenKey(kScannerKey, true);
        reg.DeleteValue("Filepath");
        reg.DeleteValue("Filename");
    }
    QFile::remove(TRegistry::FileForKey(kScannerKey));
    Store("5551234\nAnn\n");
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_EQ(shownMessages[0], "Error: " + NoScannedPageMessage(main.ScanLocation()));
    EXPECT_FALSE(main.Busy());
}

TEST_F(SendRunTest, AStoredNumberThatIsNotOneStopsTheRunBeforeItStarts)
{
    {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        reg.WriteString("DialAttempts", "many");
    }
    Store("5551234\nAnn\n");
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_TRUE(exceptions[0].contains("\"many\" is not a number"));
    EXPECT_FALSE(main.Busy()); // mended in the settings, Send works again
    EXPECT_FALSE(QFile::exists(scans + "/page.APF"));
}

} // namespace

namespace {

// The send component's events and the main window's fields, without a modem.
struct SendHandlersTest : GuiTest {
    TtvMain& ShowList()
    {
        Store("101\nAnn\n102\n\n");
        TtvMain& main = CreateMain();
        main.show();
        return main;
    }

    struct Answer {
        std::string phone, faxFile, cover, recipient;
    };
    static Answer NextFax(TtvMain& main)
    {
        Answer a{"x", "x", "x", {}};
        main.ApdTelvane1FaxNext(main.ApdTelvane1, a.phone, a.faxFile, a.cover);
        a.recipient = main.ApdTelvane1->HeaderRecipient();
        return a;
    }
};

TEST_F(SendHandlersTest, NextFaxHandsOutTheSelectedLineSplitAtTheMark)
{
    TtvMain& main = ShowList();
    const std::string faxFile = (main.ScanLocation().Base() + "apf").toStdString();
    const struct {
        int row;
        std::string phone, recipient, faxFile;
    } cases[] = {
        {0, "101", "Ann", faxFile},
        {1, "102", "102", faxFile}, // without a name the number heads the page
        {-1, "", "102", ""},        // no line selected: the empty answer ends the run
    };
    for (const auto& c : cases) {
        if (c.row < 0)
            main.tvFaxListBox->clearSelection();
        else
            Select(main, c.row);
        const Answer a = NextFax(main);
        EXPECT_EQ(a.phone, c.phone) << c.row;
        EXPECT_EQ(a.recipient, c.recipient) << c.row;
        EXPECT_EQ(a.faxFile, c.faxFile) << c.row;
        EXPECT_EQ(a.cover, "") << c.row;
    }
}

TEST_F(SendHandlersTest, OnlyASuccessfulTransmissionRemovesItsLine)
{
    TtvMain& main = ShowList();
    Select(main, 1);
    NextFax(main);
    for (TFaxLogCode code : {lfaxTransmitStart, lfaxTransmitFail})
        main.ApdTelvane1FaxLog(main.ApdTelvane1, code);
    EXPECT_EQ(main.FaxListCount(), 2);
    main.ApdTelvane1FaxLog(main.ApdTelvane1, lfaxTransmitOk);
    EXPECT_EQ(main.FaxListEntries(), QStringList{"101^Ann"});
    EXPECT_TRUE(main.tvFaxListBox->selectedItems().isEmpty());
    EXPECT_EQ(NextFax(main).phone, ""); // so the run ends
}

TEST_F(SendHandlersTest, FinishShowsTheOutcomeAndEndsTheProgramOnlyAfterSuccess)
{
    const struct {
        EditionLanguage language;
        int code;
        QString prefix;
        bool ends;
    } cases[] = {
        {EditionLanguage::English, ecFaxBusy, "Finished: ", false},
        {EditionLanguage::SimplifiedChinese, ecFaxBusy, QString::fromUtf8("完成: "), false},
        {EditionLanguage::English, ecOK, "Finished: ", true},
    };
    for (const auto& c : cases) {
        setEditionLanguage(c.language);
        ResetForms();
        shownMessages.clear();
        TtvMain& main = ShowList();
        main.SetBusy(true);
        main.ApdTelvane1FaxFinish(main.ApdTelvane1, c.code);
        EXPECT_EQ(shownMessages, QStringList{c.prefix + QString::fromStdString(ErrorMsg(c.code))});
        EXPECT_FALSE(main.Busy()); // Send works again
        EXPECT_EQ(main.isVisible(), !c.ends) << c.code;
    }
    setEditionLanguage(EditionLanguage::English);
}

TEST_F(SendHandlersTest, FieldsReachTheSendComponentAndFontButtonsBeepDuringARun)
{
    TtvMain& main = ShowList();
    EXPECT_EQ(main.ApdTelvane1->StationID(), "Kelmora Z310");
    main.tvStationID->setText("+1 555 0100");
    main.tvHeader->setText(QString(300, QLatin1Char('h')));
    EXPECT_EQ(main.ApdTelvane1->StationID(), "+1 555 0100");
    EXPECT_EQ(main.ApdTelvane1->HeaderLine(), std::string(255, 'h'));
    main.SetBusy(true);
    main.HdrFontBtn->click();
    main.CvrFontBtn->click();
    EXPECT_EQ(beeps, 2);
}

TEST_F(SendHandlersTest, APortThatCannotStartARunIsGivenBack)
{
    TtvMain& main = ShowList();
    main.SetBusy(true);
    // The line device reports the port open, but it is not: the send component refuses to start.
    EXPECT_ANY_THROW(main.ApdTapiDevice1TapiPortOpen());
    EXPECT_FALSE(main.Busy());
}

} // namespace
