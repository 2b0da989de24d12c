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

// The limit for every wait on a whole run with the virtual modem.
constexpr int kRunLimitMs = 180000; // a loaded 2-core machine; the modem runs 8 times real time

// Sets an environment variable for the fixture's lifetime. old and had are read in the initializer
// list, before the body changes the value; the destructor then puts the old value back, or unsets
// the variable if it had none.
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
    // An absent file reads as "<missing>", so a check on its text fails with a readable value
    // instead of an empty one.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QStringLiteral("<missing>");
}

// Member order matters: tmp comes first so the paths exist before the environment names them. The
// devices variable maps the device name VModem to the modem link. Lock files go to the temporary
// folder, which is where the vanishing-modem test looks for them. vmodem is destroyed first and
// tmp last.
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
    // Snapshots are taken inside the message handler because after a successful run the program
    // deletes these files before the test can look.
    QString historyAtFinish; // the history file as it was when the finish message showed
    bool faxFileAtFinish = false;

    // The temporary folder becomes the working folder so that the relative history file is written
    // there. The scans folder gets a 400-row page, and its location is recorded as the scanner
    // record.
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

    // Each run adds the modem speed factor 8, which the time limit above counts on. It also adds
    // the TIFF file that receives the pages and the report file, which holds one line per call.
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
        // Replaces the message box with a recorder. It keeps each message and notes, at that
        // moment, the history file's text and whether the converted page still exists.
        main.ShowMessage = [this, &main](const QString& text, TMessageIcon) {
            shownMessages << text;
            historyAtFinish = readFile("APDFAX.HIS");
            faxFileAtFinish = QFile::exists(scans + "/page.APF");
            (void)main;
        };
        return main;
    }

    // The expected finish text for a code, for example "Finished: " followed by ErrorMsg(ecOK).
    static QString Finished(int code) { return "Finished: " + QString::fromStdString(ErrorMsg(code)); }
};

TEST_F(SendRunTest, SendDeliversThePageToTheSelectedLineAndEndsTheProgram)
{
    Store("5551234\nAnn\n5559876\nBob\n");
    StartModem({"--calls", "1"});
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    // Busy right after the click means the run started; if not, the collected exceptions and
    // messages show why.
    ASSERT_TRUE(main.Busy()) << exceptions.join("; ").toStdString() << shownMessages.join("; ").toStdString();
    // A Send while the run is busy only beeps; it starts nothing.
    main.Telvane->click(); // a second Send during the run
    EXPECT_EQ(beeps, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    EXPECT_EQ(shownMessages, QStringList{Finished(ecOK)});
    EXPECT_TRUE(exceptions.isEmpty()) << exceptions.join("; ").toStdString();
    // Entries join number and name with '^'; only the unsent line is left in the window.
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
    // The modem process exits with 0, the received TIFF holds one page, and the report holds one
    // call whose dial field contains the selected number.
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
        // One dial attempt with no wait, so that each try fails quickly and the run returns to the
        // same recipient.
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        reg.WriteString("DialAttempts", "1");
        reg.WriteString("RetryWait", "0");
    }
    Store("5551234\nAnn\n");
    StartModem({"--busy", "1000"});
    TtvMain& main = ShowMain();
    int failed = 0;
    // Wraps the log handler to count failed transmissions, then calls the original so the window
    // still logs and keeps its list.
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
    // The run ends only through the status window's Cancel button.
    main.ApdFaxStatus1->Display()->CancelButton()->click();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    EXPECT_EQ(shownMessages.size(), 1);
    EXPECT_TRUE(shownMessages.value(0).startsWith("Finished: ")) << shownMessages.value(0).toStdString();
    // A cancelled run that never got through must not report success.
    EXPECT_NE(shownMessages.value(0), Finished(ecOK));
    EXPECT_TRUE(historyAtFinish.contains("Transmit failed")) << historyAtFinish.toStdString();
    EXPECT_EQ(main.FaxListEntries(), QStringList{"5551234^Ann"});
    EXPECT_TRUE(main.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.Busy(); }, kRunLimitMs)); // the line is given back: Send works again
}

TEST_F(SendRunTest, SendWithNoLineSelectedConvertsNothingDialsNobodyAndSaysWhy)
{
    const struct {
        EditionLanguage language;
        QString message;
    } cases[] = {
        {EditionLanguage::English, "Select a recipient in the list, then press Send faxes again."},
        {EditionLanguage::SimplifiedChinese, QString::fromUtf8("请先在列表中选择一个接收者，然后再按“发送传真”。")},
    };
    Store("5551234\nAnn\n");
    for (const auto& c : cases) {
        setEditionLanguage(c.language);
        // New forms are built so that they take up the language just set.
        ResetForms();
        shownMessages.clear();
        TtvMain& main = ShowMain();
        main.tvFaxListBox->clearSelection();
        main.Telvane->click();
        EXPECT_EQ(shownMessages, QStringList{c.message});
        EXPECT_FALSE(main.Busy());
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(QFile::exists(scans + "/page.APF")); // nothing converted
        EXPECT_EQ(main.FaxListEntries(), QStringList{"5551234^Ann"});
        EXPECT_TRUE(exceptions.isEmpty()) << exceptions.join("; ").toStdString(); // no line opened
    }
    setEditionLanguage(EditionLanguage::English);
}

TEST_F(SendRunTest, TheScannerRecordIsReadAtEachSend)
{
    {
        TRegistry reg;
        reg.OpenKey(kScannerKey, true);
        // With the record's values deleted, the first Send has no page to send and reports an
        // error message.
        reg.DeleteValue("Filepath");
        reg.DeleteValue("Filename");
    }
    Store("5551234\nAnn\n");
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    ASSERT_EQ(shownMessages.size(), 1);
    EXPECT_TRUE(shownMessages[0].startsWith("Error: "));
    // The user scans a page now; the window is not restarted.
    ASSERT_TRUE(PrepareScannedPage(scans, 400));
    // Removed so that the check at 574 proves this second Send converted the page again.
    QFile::remove(scans + "/page.APF");
    main.Telvane->click();
    // No new message: this time the failure comes as an exception, checked below.
    EXPECT_EQ(shownMessages.size(), 1) << shownMessages.join("; ").toStdString();
    EXPECT_TRUE(QFile::exists(scans + "/page.APF"));
    EXPECT_EQ(main.ScanLocation().ScanPath, scans + "/");
    // No modem runs: the device cannot be opened, and the user is told which and what to do.
    EXPECT_FALSE(main.Busy());
    ASSERT_EQ(exceptions.size(), 1);
    // No modem was started, so the link path does not exist. The error names it and points to the
    // setting where a port is chosen.
    EXPECT_TRUE(exceptions[0].contains(QString::fromStdString(link))) << exceptions[0].toStdString();
    EXPECT_TRUE(exceptions[0].contains("Setting, Select port")) << exceptions[0].toStdString();
}

TEST_F(SendRunTest, NoScannerRecordSaysWhereItLooked)
{
    {
        TRegistry reg;
        reg.OpenKey(kScannerKey, true);
        reg.DeleteValue("Filepath");
        reg.DeleteValue("Filename");
    }
    // Removes the scanner settings file itself, so nothing at all is recorded, and the message
    // must match the one built from the window's location.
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
        // A value that is not a number must stop Send before anything is converted.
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

// Stored text that would reach the modem: refused before anything is converted or dialled,
// with a message that names it.
TEST_F(SendRunTest, HostileStoredValuesAreRefusedBeforeTheRun)
{
    // entry is the stored number, modemInit and stationID the values under test, and message a
    // text the error must contain.
    struct Case {
        QString entry, modemInit, stationID, message;
    };
    // A valid number, used where the number itself is not under test.
    const QString ok = QStringLiteral("5551234");
    const Case cases[] = {
        {"555;D911\rATH", {}, {}, "the number \"555;D911\\x0DATH\" holds ';', which is not a dial character"},
        {"ABC", {}, {}, "the number \"ABC\" holds 'A', which is not a dial character"},
        {"+() -", {}, {}, "the number \"+() -\" has no digits"},
        {QString(42, QLatin1Char('5')), {}, {}, "has 42 characters; at most 40 can be dialled"},
        {ok, "AT&F0;D911", {}, "the init string \"AT&F0;D911\" holds ';'"},
        {ok, "AT&F0D911", {}, "the init string \"AT&F0D911\" would dial"},
        {ok, "AT\rATD1", {}, "holds U+000D"},
        {ok, {}, QString::fromUtf8("Caf\xC3\xA9 Kelmora"), "the station ID holds U+00E9"},
    };
    for (const Case& c : cases) {
        // Labels any failure in this pass with the case's expected message.
        SCOPED_TRACE(c.message.toStdString());
        {
            TRegistry reg;
            reg.OpenKey(kSettingsKey, true);
            // Written on every pass, so an empty modemInit clears the init string a previous case
            // left behind.
            reg.WriteString("ModemInit", c.modemInit);
        }
        Store(c.entry + "\nAnn\n");
        shownMessages.clear();
        TtvMain& main = ShowMain();
        // An empty stationID keeps the window's default.
        if (!c.stationID.isEmpty())
            main.tvStationID->setText(c.stationID);
        Select(main, 0);
        main.Telvane->click();
        ASSERT_EQ(shownMessages.size(), 1);
        EXPECT_TRUE(shownMessages[0].startsWith("Error: ")) << shownMessages[0].toStdString();
        EXPECT_TRUE(shownMessages[0].contains(c.message)) << shownMessages[0].toStdString();
        EXPECT_FALSE(main.Busy());
        EXPECT_FALSE(QFile::exists(scans + "/page.APF"));
        EXPECT_TRUE(exceptions.isEmpty());
        // Fresh forms for the next case, so they read the settings and list written for it.
        ResetForms();
    }
}

TEST_F(SendRunTest, FullWidthDigitsAreDialledAsDigits)
{
    // The number is stored as UTF-8 bytes with a hyphen; the report's dial field must then hold
    // the ASCII digits 55512.
    Store(QString::fromUtf8("\xEF\xBC\x95\xEF\xBC\x95\xEF\xBC\x95\x2D\xEF\xBC\x91\xEF\xBC\x92") + "\nAnn\n");
    StartModem({"--calls", "1"});
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    EXPECT_EQ(shownMessages, QStringList{Finished(ecOK)});
    const std::vector<std::string> calls = vmtest::readLines(report);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(vmtest::jsonString(calls[0], "dial").find("55512"), std::string::npos) << calls[0];
}

} // namespace

namespace {

// The send component's events and the main window's fields, without a modem.
struct SendHandlersTest : GuiTest {
    // Two lines are stored, the second with an empty name, which the cases below rely on.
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
    // Calls the next-fax handler directly. The out values start as "x", so a value the handler
    // leaves unset would show; the recipient is read from the component's header.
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
        // Row -1 means no selection, the case that ends a run.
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
    // Makes the selected line the one being sent, so the log codes below refer to it.
    NextFax(main);
    for (TFaxLogCode code : {lfaxTransmitStart, lfaxTransmitFail})
        main.ApdTelvane1FaxLog(main.ApdTelvane1, code);
    // Neither a start nor a failure removes the line.
    EXPECT_EQ(main.FaxListCount(), 2);
    main.ApdTelvane1FaxLog(main.ApdTelvane1, lfaxTransmitOk);
    EXPECT_EQ(main.FaxListEntries(), QStringList{"101^Ann"});
    EXPECT_EQ(main.tvFaxListBox->SelectedRow(), -1);
    EXPECT_EQ(NextFax(main).phone, ""); // so the run ends
}

TEST_F(SendHandlersTest, FinishShowsTheOutcomeAndEndsTheProgramOnlyAfterSuccess)
{
    const QString zhPrefix = QString::fromUtf8("完成: ");
    const struct {
        EditionLanguage language;
        int code;
        bool sent;      // a fax of the run went through
        QString prefix; // before the code's message; empty: the run sent nothing
        QString after;  // after it: what to do about it; or the whole message when nothing was sent
        bool ends;
    } cases[] = {
        {EditionLanguage::English, ecFaxBusy, false, "Finished: ",
         "\nThe number was busy at every attempt; send again later, or allow more Dial attempts in Setting.", false},
        {EditionLanguage::SimplifiedChinese, ecFaxBusy, false, zhPrefix,
         QString::fromUtf8("\n每次尝试时号码都忙；请稍后再发送，或在“设置”中增加拨号尝试次数。"), false},
        {EditionLanguage::English, ecOK, true, "Finished: ", {}, true},
        {EditionLanguage::SimplifiedChinese, ecOK, true, zhPrefix, {}, true},
        // A run that dialled nobody is no success.
        {EditionLanguage::English, ecOK, false, {}, "No fax was sent: no recipient was dialled.", false},
        {EditionLanguage::SimplifiedChinese,
         ecOK,
         false,
         {},
         QString::fromUtf8("没有发送传真：没有拨叫任何接收者。"),
         false},
    };
    for (const auto& c : cases) {
        setEditionLanguage(c.language);
        ResetForms();
        shownMessages.clear();
        TtvMain& main = ShowList();
        // Set as during a run, so the check at 780 shows that Finish clears it.
        main.SetBusy(true);
        // A successful transmission is logged first, so the run counts as having sent a fax.
        if (c.sent) {
            Select(main, 0);
            NextFax(main);
            main.ApdTelvane1FaxLog(main.ApdTelvane1, lfaxTransmitOk);
        }
        main.ApdTelvane1FaxFinish(main.ApdTelvane1, c.code);
        // With no prefix the after text is the whole message; otherwise the message is prefix,
        // code text and after. For ecOK in English this gives "Finished: " plus ErrorMsg(ecOK).
        const QString message =
            c.prefix.isEmpty() ? c.after : c.prefix + QString::fromStdString(ErrorMsg(c.code)) + c.after;
        EXPECT_EQ(shownMessages, QStringList{message});
        EXPECT_FALSE(main.Busy()); // Send works again
        EXPECT_EQ(main.isVisible(), !c.ends) << c.code;
    }
    setEditionLanguage(EditionLanguage::English);
}

TEST_F(SendHandlersTest, FieldsReachTheSendComponentAndFontButtonsBeepDuringARun)
{
    TtvMain& main = ShowList();
    // The station ID the send component has before the field is edited.
    EXPECT_EQ(main.ApdTelvane1->StationID(), "Kelmora Z310");
    main.tvStationID->setText("+1 555 0100");
    main.tvHeader->setText(QString(300, QLatin1Char('h')));
    EXPECT_EQ(main.ApdTelvane1->StationID(), "+1 555 0100");
    // The 300-character header reaches the component cut to 255 characters.
    EXPECT_EQ(main.ApdTelvane1->HeaderLine(), std::string(255, 'h'));
    // While busy, both font buttons beep instead of acting, hence two beeps.
    main.SetBusy(true);
    main.HdrFontBtn->click();
    main.CvrFontBtn->click();
    EXPECT_EQ(beeps, 2);
}

TEST_F(SendHandlersTest, APortThatCannotStartARunIsGivenBack)
{
    TtvMain& main = ShowList();
    // Marked busy as if a run were starting, so the check at 806 shows the port handler clears it
    // when it throws.
    main.SetBusy(true);
    // The line device reports the port open, but it is not: the send component refuses to start.
    EXPECT_ANY_THROW(main.ApdTapiDevice1TapiPortOpen());
    EXPECT_FALSE(main.Busy());
}

} // namespace

// A modem pulled out in the middle of the call ends the run with the device's code; the port is
// closed and its lock released, so Send works again.
TEST_F(SendRunTest, AModemThatVanishesEndsTheRunAndGivesThePortBack)
{
    Store("5551234\nAnn\n");
    // The modem is told to vanish partway through the call.
    StartModem({"--vanish-after", "600"});
    TtvMain& main = ShowMain();
    Select(main, 0);
    main.Telvane->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownMessages.isEmpty(); }, kRunLimitMs));
    // The code's text alone reads like success: what happened and what to do follow it.
    EXPECT_EQ(shownMessages.value(0),
              Finished(ecDeviceRead) + "\nThe modem stopped answering; check that it is plugged in and switched on.");
    EXPECT_EQ(main.FaxListEntries(), QStringList{"5551234^Ann"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.Busy(); }, kRunLimitMs));
    // The lock folder is the temporary folder, so any LCK.. file left there would mean the port's
    // lock was not released.
    EXPECT_TRUE(QDir(QString::fromStdString(tmp.path(""))).entryList({"LCK..*"}).isEmpty())
        << "the port's lock was left";
}
