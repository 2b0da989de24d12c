// The send component alone (no front end) sending through telvane-vmodem.
#include "run_fixture.h"

#include "fax/messages/adexcept.h"
#include "fax/window/adfstat.h"

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Counts entries whose names begin with "~AP", the concatenation files the component writes for a
// file list, so tests can see one during a run and none after it.
int concatFilesIn(const std::string& folder)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().filename().string().rfind("~AP", 0) == 0;
    return n;
}

// Per-class parameters; remoteId is the receiver ID exactly as the history's finish line spells it
// for that class.
struct ClassCase {
    const char* modemClass;
    TFaxClass faxClass;
    // Class 1 keeps the CSI frame's 20 characters, blanks and all.
    const char* remoteId;
};

// Makes gtest print a case as its class rather than as raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os)
{
    *os << "class " << c.modemClass;
}

struct ClassRun : FaxRun, ::testing::WithParamInterface<ClassCase> {
};

TEST_P(ClassRun, OneFaxWithoutANextFaxHandler)
{
    // A two-page fax with no header line, so each received page can be compared pixel for pixel.
    // The history then holds one start line and a finish line with code 0, followed by the blank
    // line the log's own CRLF adds.
    startModem(GetParam().modemClass);
    const std::string file = makeFax(dir.path().toStdString(), "letter", 2);
    fax->SetFaxClass(GetParam().faxClass);
    fax->SetPhoneNumber("123");
    fax->SetFaxFile(file);
    fax->SetHeaderLine("");
    run();
    EXPECT_EQ(finishCode, 0);
    const auto pages = received();
    ASSERT_EQ(pages.size(), 2u);
    for (std::size_t p = 0; p < pages.size(); ++p)
        EXPECT_TRUE(arrivedAsSent(pages[p].image, file, p)) << "page " << p + 1;
    EXPECT_EQ(historyWithoutTimes(path("APDFAX.HIS")), "Transmit " + file + " to 123 started at T\r\nTransmit to "
                                                           + GetParam().remoteId + " finished OK at T (0)\r\n\r\n");
    // The file name was handed out once and is forgotten after the run.
    EXPECT_EQ(fax->GetFaxFile(), file);
    EXPECT_FALSE(fax->GetInProgress());
}

TEST_P(ClassRun, TwoRecipientsFromANextFaxHandler)
{
    startModem(GetParam().modemClass);
    const std::string first = makeFax(dir.path().toStdString(), "first", 1);
    const std::string second = makeFax(dir.path().toStdString(), "second", 2);
    std::vector<std::array<std::string, 3>> answers{{"111", first, ""}, {"222", second, ""}};
    std::size_t asked = 0;
    fax->SetFaxClass(GetParam().faxClass);
    fax->SetFaxFileList({first, second, first}); // never concatenated with a handler
    // Each call hands out the next answer; the third call leaves the strings untouched, and the
    // run ends after two calls with phone and file empty.
    fax->OnFaxNext = [&](TApdCustomAbstractFax*, std::string& phone, std::string& file, std::string& cover) {
        if (asked < answers.size()) {
            phone = answers[asked][0];
            file = answers[asked][1];
            cover = answers[asked][2];
        }
        ++asked;
    };
    run();
    EXPECT_EQ(finishCode, 0);
    EXPECT_EQ(asked, 3u);
    // Each recipient arrives as its own call, read from rx.tif and rx-2.tif.
    EXPECT_EQ(received(1).size(), 1u);
    EXPECT_EQ(received(2).size(), 2u);
    // After the empty answer the component holds it.
    EXPECT_EQ(fax->PhoneNumber(), "");
    EXPECT_EQ(fax->GetFaxFile(), "");
    EXPECT_EQ(concatFilesIn(dir.path().toStdString()), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassRun,
                         ::testing::Values(ClassCase{"1", fcClass1, "              REMOTE"},
                                           ClassCase{"2", fcClass2, "REMOTE"}, ClassCase{"2.0", fcClass2_0, "REMOTE"}),
                         [](const auto& info) {
                             return std::string(info.param.faxClass == fcClass1   ? "Class1"
                                                : info.param.faxClass == fcClass2 ? "Class2"
                                                                                  : "Class2_0");
                         });

TEST_F(FaxRun, ThreeFilesGoAsOneFaxAndTheTemporaryFileIsGoneAtTheEnd)
{
    startModem("2.0");
    const std::string folder = dir.path().toStdString();
    const std::vector<std::string> files{makeFax(folder, "one", 1), makeFax(folder, "two", 2),
                                         makeFax(folder, "three", 3)};
    fax->SetFaxClass(fcDetect);
    fax->SetPhoneNumber("123");
    fax->SetFaxFileList(files);
    fax->SetHeaderLine("");
    int concatDuringRun = 0;
    // Each log event overwrites the count, so the test sees the value at the last event, which
    // must still find the one concatenated file; by OnFaxFinish it is gone.
    fax->OnFaxLog = [&](TApdCustomAbstractFax*, TFaxLogCode) { concatDuringRun = concatFilesIn(folder); };
    int concatAtFinish = -1;
    fax->OnFaxFinish = [&](TApdCustomAbstractFax*, std::int32_t code) {
        finished = true;
        finishCode = code;
        concatAtFinish = concatFilesIn(folder);
    };
    run();
    EXPECT_EQ(finishCode, 0);
    EXPECT_EQ(concatDuringRun, 1);
    EXPECT_EQ(concatAtFinish, 0);
    const auto pages = received();
    ASSERT_EQ(pages.size(), 6u);
    // The six received pages follow the list order, 1 + 2 + 3, so e.g. index 3 is file three's
    // first page.
    std::size_t p = 0;
    for (const std::string& file : files)
        for (int i = 0; i < apfPageCount(file); ++i, ++p)
            EXPECT_TRUE(arrivedAsSent(pages[p].image, file, i)) << "page " << p + 1;
    // The start entry names each file of the list, one line each.
    const std::string history = historyWithoutTimes(path("APDFAX.HIS"));
    // Only the text before the first finish line is compared.
    EXPECT_EQ(history.substr(0, history.find("Transmit to")),
              "Transmit " + files[0] + " to 123 started at T\r\nTransmit " + files[1]
                  + " to 123 started at T\r\nTransmit " + files[2] + " to 123 started at T\r\n");
}

struct BusyCase {
    const char* modemClass;
    TFaxClass faxClass;
    const char* failLine;
};

void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << "class " << c.modemClass;
}

struct BusyRun : FaxRun, ::testing::WithParamInterface<BusyCase> {
};

TEST_P(BusyRun, ANumberBusyOnEveryAttemptIsLoggedAsFailed)
{
    // The modem is started with the --busy option; with two attempts and no wait between them,
    // DialAttempt ends at 3. The fail line carries " (0)" only for class 2.0, matching the
    // entry-text table.
    startModem(GetParam().modemClass, {"--busy", "1000"});
    const std::string file = path("FAX.APF");
    // The fax is copied to FAX.APF in the run folder, and the history's start line names that
    // copy.
    fs::copy_file(makeFax(dir.path().toStdString(), "busy", 1), file);
    fax->SetFaxClass(GetParam().faxClass);
    fax->SetPhoneNumber("123");
    fax->SetFaxFile(file);
    fax->SetDialAttempts(2);
    fax->SetDialRetryWait(0);
    std::vector<std::int32_t> errors;
    fax->OnFaxError = [&](TApdCustomAbstractFax*, std::int32_t code) { errors.push_back(code); };
    run();
    EXPECT_EQ(historyWithoutTimes(path("APDFAX.HIS")),
              "Transmit " + file + " to 123 started at T\r\nTransmit failed at T\r\n  (Called fax number was busy)"
                  + GetParam().failLine + "\r\n\r\n");
    EXPECT_NE(std::find(errors.begin(), errors.end(), ecFaxBusy), errors.end());
    EXPECT_EQ(fax->DialAttempt(), 3); // two attempts made
}

INSTANTIATE_TEST_SUITE_P(Classes, BusyRun,
                         ::testing::Values(BusyCase{"1", fcClass1, ""}, BusyCase{"2.0", fcClass2_0, " (0)"}),
                         [](const auto& info) {
                             return std::string(info.param.faxClass == fcClass1 ? "Class1" : "Class2_0");
                         });

TEST_F(FaxRun, TheStatusWindowFollowsTheRunAndItsCancelEndsIt)
{
    startModem("2.0");
    auto* status = new TApdFaxStatus(&root);
    fax->SetStatusDisplay(status);
    const std::string file = makeFax(dir.path().toStdString(), "long", 3);
    fax->SetPhoneNumber("555-0100");
    fax->SetFaxFile(file);
    TStandardFaxDisplay* window = status->Display();
    std::vector<std::string> statusTexts;
    bool visibleDuringRun = false;
    std::string phoneShown, fileShown, totalShown;
    // Skips the first and last status calls, reads the window on the others, and clicks Cancel at
    // the first fpSendPage. The run therefore ends with ecCancelRequested after the window has
    // shown the phone, the file name without its folder and the page total, and the window is
    // hidden once the run is over.
    fax->OnFaxStatus = [&](TApdCustomAbstractFax*, bool first, bool last) {
        if (first || last)
            return;
        visibleDuringRun = visibleDuringRun || window->isVisible();
        statusTexts.push_back(window->Field(TStandardFaxDisplay::fsStatusMsg)->text().toStdString());
        phoneShown = window->Field(TStandardFaxDisplay::fsPhoneNumber)->text().toStdString();
        fileShown = window->Field(TStandardFaxDisplay::fsFaxFileName)->text().toStdString();
        if (fax->GetFaxProgress() == fpSendPage) {
            totalShown = window->Field(TStandardFaxDisplay::fsTotalPages)->text().toStdString();
            window->CancelButton()->click();
        }
    };
    run();
    EXPECT_EQ(finishCode, ecCancelRequested);
    EXPECT_TRUE(visibleDuringRun);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(phoneShown, "555-0100");
    EXPECT_EQ(fileShown, "long.APF");
    EXPECT_EQ(totalShown, "3");
    EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), "Sending page data"), statusTexts.end());
    const std::string history = historyWithoutTimes(path("APDFAX.HIS"));
    EXPECT_NE(history.find("Transmit failed at T\r\n  (Cancel requested)"), std::string::npos) << history;
}

TEST_F(FaxRun, AListWithAFileThatIsNotAFaxStartsNoRunAndLeavesNoFile)
{
    startModem("2.0");
    const std::string folder = dir.path().toStdString();
    const std::string text = path("notes.txt");
    std::ofstream(text) << "plain text";
    fax->SetPhoneNumber("123");
    fax->SetFaxFileList({makeFax(folder, "ok", 1), text});
    // StartTransmit throws EFaxBadFormat for the text file in the list before any concatenation
    // file is written and without starting a run.
    EXPECT_THROW(fax->StartTransmit(), EFaxBadFormat);
    EXPECT_EQ(concatFilesIn(folder), 0);
    EXPECT_FALSE(fax->GetInProgress());
}

TEST_F(FaxRun, AListWithAMissingFileFailsWithItsFileErrorBeforeDialling)
{
    startModem("2.0");
    const std::string folder = dir.path().toStdString();
    fax->SetPhoneNumber("123");
    fax->SetFaxFileList({makeFax(folder, "ok", 1), path("missing.APF")});
    std::vector<std::int32_t> errors;
    fax->OnFaxError = [&](TApdCustomAbstractFax*, std::int32_t code) { errors.push_back(code); };
    // The missing file is reported through OnFaxError with the single code -2 rather than thrown,
    // and no rx.tif appears because no call was made.
    run();
    EXPECT_EQ(errors, std::vector<std::int32_t>{-2});
    EXPECT_EQ(concatFilesIn(folder), 0);
    EXPECT_FALSE(vmtest::fileExists(path("rx.tif")));
}

} // namespace
