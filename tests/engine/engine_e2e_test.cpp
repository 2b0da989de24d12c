// Whole calls through the virtual fax modem, in every class: the engine dials, negotiates and
// sends; the modem's remote fax machine decodes what arrived into a TIFF, which must hold
// exactly the rows sent: the blank top margin, the header line, then the page's own rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../vmodem/vmodem_harness.h"
#include "engine_driver.h"
#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"
#include "fax/engine/awfax.h"
#include "sent_image.h"

using namespace std::chrono_literals;

namespace {

enum class Cover { None, Text, Apf };

struct Case {
    const char* name;
    ClassType faxClass;
    int pages = 1;
    bool fine = false;
    bool wide = false;
    Cover cover = Cover::None;
    bool header = false;                  // a header line with every token
    std::vector<std::string> modemArgs{}; // how the remote behaves
    std::uint16_t attempts = 1;
    int cancelOnPage = 0;
    int code = 0; // the run's code
    // The modem's verdict on the (last) call; nullptr: not checked (after a cancel the port
    // closes while the modem may still hold the call, since a pseudo-terminal shows no carrier).
    const char* result = "ok";
    int received = -1; // pages the remote kept; -1: all that were sent
    // Class 1: the engine's highest rate (0: its default); the trainings and the rate the
    // modem saw (-1, 0: not checked); a text the modem's report must hold.
    std::uint16_t maxRate = 0;
    int trainings = -1;
    int bitRate = 0;
    const char* note = nullptr;
    // The line coding (plain MH unless a row asks), error correction, its frame size, a
    // second text the report must hold, and the text lines on each page.
    TLineCoding coding = TLineCoding::MH;
    bool ecm = false;
    int frameSize = 256;
    const char* note2 = nullptr;
    int lines = 12;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const char* className(ClassType c)
{
    switch (c) {
    case ctClass1: return "1";
    case ctClass2: return "2";
    case ctClass2_0: return "2.0";
    case ctUnknown:
    case ctDetect: return "?";
    }
    return "?";
}

// A text document of `pages` pages converted to APF by the project's converter.
std::string makeDocument(const vmtest::TempDir& dir, const std::string& name, int pages, bool fine, bool wide,
                         int lines = 12)
{
    const std::string text = dir.path(name + ".txt");
    {
        std::ofstream out(text, std::ios::binary);
        for (int p = 1; p <= pages; ++p) {
            out << "Page " << p << " of the test document\r\n\r\n";
            for (int line = 0; line < lines; ++line)
                out << "Line " << line << ": The quick brown fox jumps over the lazy dog 0123456789 #" << p << "\r\n";
            if (p < pages)
                out << '\f';
        }
    }
    const std::string apf = dir.path(name + ".apf");
    TAbsFaxCvt* cvt = nullptr;
    EXPECT_EQ(fcInitTextConverter(cvt), 0);
    acSetResolutionMode(cvt, fine);
    acSetResolutionWidth(cvt, wide ? 2 : 1);
    acOptionsOff(cvt, coYield);
    EXPECT_EQ(fcLoadFont(cvt, "", fcStandardFont, fine), 0);
    EXPECT_EQ(acConvertToFile(cvt, text.c_str(), apf.c_str()), 0);
    fcDoneTextConverter(cvt);
    return apf;
}

const std::vector<std::string> kCoverLines{"COVER PAGE", "To: the test", "Pages: $N"};

std::string makeTextCover(const vmtest::TempDir& dir)
{
    const std::string path = dir.path("cover.txt");
    std::ofstream out(path, std::ios::binary);
    for (const auto& line : kCoverLines)
        out << line << "\r\n";
    return path;
}

std::string expectedHeader(const std::string& clock, int page, int pages)
{
    return clock + " ID 4711 FROM SENDER TO RECEIVER RE TESTING PAGE " + std::to_string(page) + " OF "
           + std::to_string(pages) + " $";
}

class EngineCall : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override { ::setenv("TELVANE_LOCK_DIR", dir_.path("").c_str(), 1); }

    vmtest::TempDir dir_;
};

TEST_P(EngineCall, EndsWithTheRightCodeAndTheRemoteHoldsThePixelsSent)
{
    const Case c = GetParam();
    const std::string fax = makeDocument(dir_, "doc", c.pages, c.fine, c.wide, c.lines);
    std::string cover;
    if (c.cover == Cover::Text)
        cover = makeTextCover(dir_);
    if (c.cover == Cover::Apf)
        cover = makeDocument(dir_, "cover", 1, c.fine, false);

    // Class 1 runs at line speed: the engine's pauses are real time (200 ms before listening for
    // the answer to the training), and four times faster the remote's answer would be gone.
    const char* speed = c.faxClass == ctClass1 ? "1" : "4";
    std::vector<std::string> args{"--speed",   speed,
                                  "--class",   className(c.faxClass),
                                  "--timeout", "170",
                                  "--tiff",    dir_.path("rx.tif"),
                                  "--report",  dir_.path("report.json")};
    args.insert(args.end(), c.modemArgs.begin(), c.modemArgs.end());
    vmtest::VmodemProcess vm;
    ASSERT_TRUE(vm.start(dir_.path("modem"), args));

    enginedrv::Setup setup;
    setup.faxClass = c.faxClass;
    setup.connectAttempts = c.attempts;
    setup.retryWaitTicks = 2;
    setup.cancelOnPage = c.cancelOnPage;
    // For a look at a failing call: TELVANE_E2E_LOG=FOLDER keeps each call's dispatch log there.
    if (const char* logs = std::getenv("TELVANE_E2E_LOG"))
        setup.dispatchLog = std::string(logs) + "/" + c.name + ".log";
    if (c.header)
        setup.header = "$D $T ID $I FROM $F TO $R RE $S PAGE $P OF $N $$";
    setup.configure = [&c](TFaxRec* f) {
        afSetSenderName(f, "SENDER");
        afSetRecipientName(f, "RECEIVER");
        afSetTitle(f, "TESTING");
        if (c.maxRate != 0)
            Cd(f).MaxFaxBPS = c.maxRate;
        fSetLineCoding(f, c.coding);
        Cd(f).ECMChar = c.ecm ? '1' : '0';
        fSetEcmFrameSize(f, c.frameSize);
    };
    const auto r = enginedrv::run(dir_.path("modem"), setup, {{"5551234", fax, cover}}, 160s);
    vm.stop();

    ASSERT_TRUE(r.finished) << "the run never finished";
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.handlerLeft);
    EXPECT_TRUE(r.lockReleased);
    ASSERT_FALSE(r.logCodes.empty());
    EXPECT_EQ(r.logCodes.back(), c.code == 0 ? lfaxTransmitOk : lfaxTransmitFail);

    const auto report = vmtest::readLines(dir_.path("report.json"));
    ASSERT_FALSE(report.empty());
    const std::string& call = report.back();
    if (c.result) {
        EXPECT_EQ(vmtest::jsonString(call, "result"), c.result) << call;
    }
    EXPECT_EQ(vmtest::jsonString(call, "class"), className(c.faxClass)) << call;
    EXPECT_EQ(vmtest::jsonNumber(call, "bad_rows"), 0) << call;
    if (c.trainings >= 0) {
        EXPECT_EQ(vmtest::jsonNumber(call, "trainings"), c.trainings) << call;
    }
    if (c.bitRate != 0) {
        EXPECT_EQ(vmtest::jsonNumber(call, "bit_rate"), c.bitRate) << call;
    }
    for (const char* note : {c.note, c.note2}) {
        if (note) {
            EXPECT_NE(call.find(note), std::string::npos) << call;
        }
    }
    const int sentPages = c.pages + (c.cover == Cover::None ? 0 : 1);
    const int received = c.received < 0 ? sentPages : c.received;
    EXPECT_EQ(vmtest::jsonNumber(call, "pages"), received) << call;
    if (received == 0)
        return;

    const auto pages = vmtest::readTiff(vmtest::jsonString(call, "tiff"));
    ASSERT_EQ(static_cast<int>(pages.size()), received);
    for (int p = 0; p < received; ++p) {
        const bool isCover = c.cover != Cover::None && p == 0;
        const int filePage = p - (c.cover == Cover::None ? 0 : 1);
        bool match = false;
        std::string why;
        for (const std::string& clock : r.clocks) {
            sentimage::Rows expected =
                sentimage::pageTop(c.header ? expectedHeader(clock, p + 1, sentPages) : "", c.fine);
            if (isCover && c.cover == Cover::Text) {
                for (std::string line : kCoverLines) {
                    if (line == "Pages: $N")
                        line = "Pages: " + std::to_string(sentPages);
                    expected.append(sentimage::textRows(line, fcStandardFont, c.fine));
                }
                // The cover file ends with a line break: its last, empty line is drawn too.
                expected.append(sentimage::textRows("", fcStandardFont, c.fine));
            } else {
                expected.append(sentimage::apfPageRows(isCover ? cover : fax, isCover ? 0 : filePage));
            }
            const auto same = sentimage::samePixels(pages[p].image, expected);
            if (same) {
                match = true;
                break;
            }
            why = same.message();
        }
        EXPECT_TRUE(match) << "page " << p + 1 << ": " << why;
    }
}

// clang-format off
const Case kCases[] = {
    {"Class2OnePage", ctClass2},
    {"Class2ThreePagesFineWithHeader", ctClass2, 3, true, false, Cover::None, true},
    {"Class2WidePage", ctClass2, 1, false, true},
    {"Class2TextCover", ctClass2, 2, false, false, Cover::Text, true},
    {"Class2ApfCover", ctClass2, 1, true, false, Cover::Apf},
    {"Class2BusyThenAnswered", ctClass2, 1, false, false, Cover::None, false, {"--busy", "1"}, 2},
    {"Class2NoAnswer", ctClass2, 1, false, false, Cover::None, false, {"--no-answer"}, 1, 0, ecNoAnswer, "no-answer", 0},
    {"Class2Voice", ctClass2, 1, false, false, Cover::None, false, {"--voice"}, 1, 0, ecFaxVoiceCall, "voice", 0},
    {"Class2NoDialTone", ctClass2, 1, false, false, Cover::None, false, {"--no-dialtone"}, 1, 0, ecFaxNoDialTone, "no-dialtone", 0},
    {"Class2HangupMidCall", ctClass2, 2, false, false, Cover::None, false, {"--hangup-after-page", "1"}, 1, 0, ecFaxBadModemResult, "remote-hangup", 0},
    {"Class2PageRejectedOnce", ctClass2, 2, false, false, Cover::None, true, {"--reject-page", "1"}},
    {"Class2PageRejectedTooOften", ctClass2, 1, false, false, Cover::None, false, {"--reject-page", "1", "--reject-times", "3"}, 1, 0, ecFaxSessionError, "aborted", 0},
    {"Class2CancelMidPage", ctClass2, 2, false, false, Cover::None, false, {}, 1, 1, ecCancelRequested, nullptr, 0},
    {"Class20OnePage", ctClass2_0},
    {"Class20ThreePagesFineWithHeader", ctClass2_0, 3, true, false, Cover::None, true},
    {"Class20WidePage", ctClass2_0, 1, false, true},
    {"Class20TextCover", ctClass2_0, 1, true, false, Cover::Text, true},
    {"Class20ApfCover", ctClass2_0, 2, false, false, Cover::Apf},
    {"Class20BusyThenAnswered", ctClass2_0, 1, false, false, Cover::None, false, {"--busy", "1"}, 2},
    {"Class20NoAnswer", ctClass2_0, 1, false, false, Cover::None, false, {"--no-answer"}, 1, 0, ecNoAnswer, "no-answer", 0},
    {"Class20Voice", ctClass2_0, 1, false, false, Cover::None, false, {"--voice"}, 1, 0, ecFaxVoiceCall, "voice", 0},
    {"Class20NoDialTone", ctClass2_0, 1, false, false, Cover::None, false, {"--no-dialtone"}, 1, 0, ecFaxNoDialTone, "no-dialtone", 0},
    {"Class20HangupMidCall", ctClass2_0, 2, false, false, Cover::None, false, {"--hangup-after-page", "1"}, 1, 0, ecFaxBadModemResult, "remote-hangup", 0},
    {"Class20PageRejectedOnce", ctClass2_0, 2, false, false, Cover::None, true, {"--reject-page", "2"}},
    {"Class20CancelMidPage", ctClass2_0, 1, false, false, Cover::None, false, {}, 1, 1, ecCancelRequested, nullptr, 0},
    {"Class1OnePage", ctClass1},
    {"Class1ThreePagesFineWithHeader", ctClass1, 3, true, false, Cover::None, true},
    {"Class1WidePage", ctClass1, 1, false, true},
    {"Class1TextCover", ctClass1, 1, false, false, Cover::Text, true},
    {"Class1ApfCover", ctClass1, 1, true, false, Cover::Apf},
    {"Class1BusyThenAnswered", ctClass1, 1, false, false, Cover::None, false, {"--busy", "1"}, 2},
    {"Class1NoAnswer", ctClass1, 1, false, false, Cover::None, false, {"--no-answer"}, 1, 0, ecNoAnswer, "no-answer", 0},
    {"Class1Voice", ctClass1, 1, false, false, Cover::None, false, {"--voice"}, 1, 0, ecFaxVoiceCall, "voice", 0},
    {"Class1NoDialTone", ctClass1, 1, false, false, Cover::None, false, {"--no-dialtone"}, 1, 0, ecFaxNoDialTone, "no-dialtone", 0},
    // RTN: the page goes again after training a step lower. Page 1 of 2: after an RTN to EOP
    // spandsp's receiver answers no new training.
    {"Class1PageRejected", ctClass1, 2, false, false, Cover::None, false, {"--reject-page", "1"}},
    {"Class1HangupMidCall", ctClass1, 2, false, false, Cover::None, false, {"--hangup-after-page", "1"}, 1, 0, ecTimeout, "remote-hangup", 0},
    {"Class1CancelMidPage", ctClass1, 2, false, false, Cover::None, false, {}, 1, 1, ecCancelRequested, nullptr, 0},
};
// clang-format on

// The lines people have: V.17 pages after one training, a line that does not hold the top rate,
// a failed training, a remote that gives up after RTN, and a modem that vanishes. (A rejected
// page and its retraining: Class1PageRejected above.)
const Case kLineCases[] = {
    {.name = "Class1ThreePagesAt14400OneTraining",
     .faxClass = ctClass1,
     .pages = 3,
     .maxRate = 14400,
     .trainings = 1,
     .bitRate = 14400},
    {.name = "Class1LineHolds12000",
     .faxClass = ctClass1,
     .modemArgs = {"--train-max", "12000"},
     .maxRate = 14400,
     .trainings = 2,
     .bitRate = 12000},
    {.name = "Class1FailedTrainingStepsDown",
     .faxClass = ctClass1,
     .modemArgs = {"--fail-training", "1"},
     .maxRate = 14400,
     .trainings = 2,
     .bitRate = 12000},
    {.name = "Class1DisconnectAfterRtn",
     .faxClass = ctClass1,
     .modemArgs = {"--reject-page", "1", "--dcn-after-rtn"},
     .code = ecFaxSessionError,
     .result = "remote-dcn",
     .received = 0},
    {.name = "Class1VanishWhileDialling",
     .faxClass = ctClass1,
     .modemArgs = {"--vanish-after", "0"},
     .code = ecDeviceRead,
     .result = "vanished",
     .received = 0},
    {.name = "Class1VanishMidPage",
     .faxClass = ctClass1,
     .modemArgs = {"--vanish-after", "2200"},
     .code = ecDeviceRead,
     .result = "vanished",
     .received = 0,
     .note = "in page data"},
    {.name = "Class2VanishWhileDialling",
     .faxClass = ctClass2,
     .modemArgs = {"--vanish-after", "0"},
     .code = ecDeviceRead,
     .result = "vanished",
     .received = 0},
    {.name = "Class2VanishMidPage",
     .faxClass = ctClass2,
     .modemArgs = {"--vanish-after", "1000"},
     .code = ecDeviceRead,
     .result = "vanished",
     .received = 0,
     .note = "in page data"},
};

// Coding beyond MH: MR on the line, and ECM with its frames, partial pages, and frames spoilt on
// the line so that PPR and CTC run.
const Case kCodingCases[] = {
    {.name = "Class1MrNormal",
     .faxClass = ctClass1,
     .note = R"("coding":"MR","ecm":false)",
     .coding = TLineCoding::Auto},
    {.name = "Class1MrFineWithHeader",
     .faxClass = ctClass1,
     .pages = 2,
     .fine = true,
     .header = true,
     .note = R"("coding":"MR","ecm":false)",
     .coding = TLineCoding::MR},
    {.name = "Class1EcmMmrOnePartialPage",
     .faxClass = ctClass1,
     .header = true,
     .note = R"("coding":"MMR","ecm":true)",
     .coding = TLineCoding::Auto,
     .ecm = true},
    // A frame of the second partial page spoilt: the PPR proves the page went in two.
    {.name = "Class1EcmMmrSeveralPartialPages",
     .faxClass = ctClass1,
     .fine = true,
     .modemArgs = {"--ecm-spoil", "1:2:5"},
     .note = R"("coding":"MMR","ecm":true,"frame_size":64)",
     .coding = TLineCoding::MMR,
     .ecm = true,
     .frameSize = 64,
     .note2 = R"("ppr_sent":1)",
     .lines = 60},
    {.name = "Class1EcmMhSeveralPartialPages",
     .faxClass = ctClass1,
     .fine = true,
     .modemArgs = {"--ecm-spoil", "1:2:5"},
     .note = R"("coding":"MH","ecm":true,"frame_size":64)",
     .coding = TLineCoding::MH,
     .ecm = true,
     .frameSize = 64,
     .note2 = R"("ppr_sent":1)",
     .lines = 40},
    {.name = "Class1EcmFramesSpoiltAreSentAgain",
     .faxClass = ctClass1,
     .modemArgs = {"--ecm-spoil", "1:3,1:7"},
     .note = R"("ppr_sent":1)",
     .coding = TLineCoding::Auto,
     .ecm = true},
    {.name = "Class1EcmContinuesToCorrect",
     .faxClass = ctClass1,
     .modemArgs = {"--ecm-spoil", "1:2", "--ecm-spoil-rounds", "4"},
     .maxRate = 14400,
     .note = R"("ctc_received":1)",
     .coding = TLineCoding::Auto,
     .ecm = true},
};

INSTANTIATE_TEST_SUITE_P(Engine, EngineCall, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Line, EngineCall, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Coding, EngineCall, ::testing::ValuesIn(kCodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
