// Class 2 and Class 2.0 calls against a scripted modem: one table of conversations, each with
// the modem's side written out as a modem of that class prints it.

#include "engine_fixture.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// The single XON byte (0x11), built with an explicit length of 1 so the string holds exactly that
// byte; class2Page appends it after CONNECT, as a Class 2 modem does when it is ready for page
// data.
const std::string kXon("\x11", 1);

// One row of the parameterised table. The test itself scripts the reset command before `rows`, and
// expects `code` as the run's FinishCode.
struct Conversation {
    const char* name;
    ClassType faxClass;
    std::vector<ApfPage> pages;
    std::function<void(TFaxRec*)> setup; // settings before the run
    std::vector<ScriptRow> rows;         // after the class select command
    // Expected FinishCode. 0 means success. Any other value except ecFaxBusy also makes the test
    // script a closing ATH0.
    int code;
    // Compared with what follows the first ']' of each page-data token, so "[1078 bytes]." yields
    // ".". Class 2 rows expect "" because AT+FET ends their pages; Class 2.0 rows expect the mark
    // sent after the data.
    std::vector<std::string> endings; // how each page's data ended, in order
};

// GoogleTest picks up this overload to print a parameter. It prints only the name, so a failure
// message does not dump the rows or the setup function.
void PrintTo(const Conversation& c, std::ostream* os)
{
    *os << c.name;
}

// The three page helpers differ only in their flags (0, apfFine, apfWide). Each page holds the
// same 10 white lines, so only resolution or width changes between cases.
ApfPage normalPage()
{
    return {0, WhiteLines(10)};
}
ApfPage finePage()
{
    return {apfFine, WhiteLines(10)};
}
ApfPage widePage()
{
    return {apfWide, WhiteLines(10)};
}

// The modem's answer to the dial command: a fax answered and reported itself.
std::vector<ScriptRow> answered(bool class20, const std::string& dis = "0,3,0,2,0,0,0,0")
{
    // The dial reply uses Class 2.0 spellings (+FCO, +FCI, +FIS) or Class 2 spellings (+FCON,
    // +FCSI, +FDIS). `dis` sets the remote's capabilities. The third field delays the reply, here
    // by 2000 ms.
    return {{"ATDT5551234",
             Line(class20 ? "+FCO" : "+FCON") + Line(class20 ? "+FCI:\"REMOTE 1\"" : "+FCSI: \"REMOTE 1\"")
                 + Line((class20 ? "+FIS:" : "+FDIS:") + dis) + kOK,
             2000}};
}

// The order the Class 2 engine must keep is: class select, local ID, capabilities. `caps` lets a
// case change the capability command, for example to fine resolution.
std::vector<ScriptRow> class2Init(const std::string& caps = "AT+FDIS=0,3,0,2,0,0,0,0")
{
    return {{"AT+FCLASS=2", kOK}, {"AT+FLID=\"STATION\"", kOK}, {caps, kOK}};
}

// Class 2.0 expects two more commands, AT+FLO=2 and AT+FNR=1,1,1,0, between the local ID and the
// capabilities, in this order.
std::vector<ScriptRow> class20Init(const std::string& caps = "AT+FIS=0,3,0,2,0,0,0,0")
{
    return {
        {"AT+FCLASS=2.0", kOK}, {"AT+FLI=\"STATION\"", kOK}, {"AT+FLO=2", kOK}, {"AT+FNR=1,1,1,0", kOK}, {caps, kOK}};
}

// AT+FDT, the session report and CONNECT (with XON in Class 2), the page data.
std::vector<ScriptRow> class2Page(const std::string& dcs = "+FDCS:0,3,0,2,0,0,0,0")
{
    // AT+FDT is answered after 1.5 s with the session line, CONNECT and XON. "[*" matches any data
    // token, and that token is answered with OK after 500 ms.
    return {{"AT+FDT", Line(dcs) + kConnect + kXon, 1500}, {"[*", kOK, 500}};
}

// Class 2.0 reports the session with +FCS and sends no XON. `pageReply` lets a case answer the
// page data with ERROR or a hang-up instead of OK.
std::vector<ScriptRow> class20Page(const std::string& pageReply = kOK)
{
    return {{"AT+FDT", Line("+FCS:0,3,0,2,0,0,0,0") + kConnect, 1500}, {"[*", pageReply, 1500}};
}

// The script is consumed strictly in order, so the parts are concatenated in the order they are
// given.
std::vector<ScriptRow> join(std::initializer_list<std::vector<ScriptRow>> parts)
{
    std::vector<ScriptRow> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The answer to AT+FET=2 after a good last page: +FPTS:1 for a good page, +FHNG:0 for a normal
// hang-up, then OK.
const std::string kLastPageOk = Line("+FPTS:1") + Line("+FHNG:0") + kOK;

// Each element becomes its own test, named by `name`.
std::vector<Conversation> conversations()
{
    // As the table shows, Class 2 ends a page with AT+FET=0 when more pages follow with the same
    // parameters, AT+FET=1 before a resolution change and AT+FET=2 after the last page. +FPTS:2
    // makes the engine send the same page again. With fSetMaxRetries(f, 2), a third rejection ends
    // with AT+FKS and ecFaxSessionError.
    return {
        {"Class2ThreeEqualPagesEndWithFet0Fet0Fet2",
         ctClass2,
         {normalPage(), normalPage(), normalPage()},
         nullptr,
         join({class2Init(),
               answered(false),
               class2Page(),
               {{"AT+FET=0", Line("+FPTS:1") + kOK}, {"AT+FDT", kConnect + kXon, 500}, {"[*", kOK}},
               {{"AT+FET=0", Line("+FPTS:1") + kOK}, {"AT+FDT", kConnect + kXon, 500}, {"[*", kOK}},
               {{"AT+FET=2", kLastPageOk}}}),
         0,
         {"", "", ""}},
        {"Class2FinePageAfterNormalSendsFet1ThenFdis1",
         ctClass2,
         {normalPage(), finePage()},
         [](TFaxRec* f) { Cd(f).MaxFaxBPS = 14400; },
         join({class2Init("AT+FDIS=0,5,0,2,0,0,0,0"),
               answered(false, "1,5,0,2,0,0,0,0"),
               class2Page(),
               {{"AT+FET=1", Line("+FPTS:1") + kOK},
                {"AT+FDIS=1", kOK},
                {"AT+FDT", Line("+FDCS:1,5,0,2,0,0,0,0") + kConnect + kXon},
                {"[*", kOK},
                {"AT+FET=2", kLastPageOk}}}),
         0,
         {"", ""}},
        {"Class20PagesEndWithDleCommaThenDleDot",
         ctClass2_0,
         {normalPage(), normalPage()},
         nullptr,
         join({class20Init(), answered(true), class20Page(), class20Page()}),
         0,
         {",", "."}},
        {"Class20ResolutionChangeEndsWithDleSemicolonThenFis1",
         ctClass2_0,
         {normalPage(), finePage()},
         nullptr,
         join({class20Init(), answered(true, "1,3,0,2,0,0,0,0"), class20Page(), {{"AT+FIS=1", kOK}}, class20Page()}),
         0,
         {";", "."}},
        {"Class2RejectedPageGoesAgainThenSucceeds",
         ctClass2,
         {normalPage()},
         nullptr,
         join({class2Init(),
               answered(false),
               class2Page(),
               {{"AT+FET=2", Line("+FPTS:2") + kOK}},
               class2Page(),
               {{"AT+FET=2", kLastPageOk}}}),
         0,
         {"", ""}},
        {"Class2PageRejectedThreeTimesEndsWithFks",
         ctClass2,
         {normalPage()},
         [](TFaxRec* f) { fSetMaxRetries(f, 2); },
         join({class2Init(),
               answered(false),
               class2Page(),
               {{"AT+FET=2", Line("+FPTS:2") + kOK}},
               class2Page(),
               {{"AT+FET=2", Line("+FPTS:2") + kOK}},
               class2Page(),
               {{"AT+FET=2", Line("+FPTS:2") + kOK}},
               {{"AT+FKS", Line("+FHNG:50") + kOK}}}),
         ecFaxSessionError,
         {"", "", ""}},
        {"Class20ErrorAfterPageAsksStatusAndSendsAgain",
         ctClass2_0,
         {normalPage()},
         nullptr,
         join({class20Init(),
               answered(true),
               class20Page(Line("ERROR")),
               {{"AT+FPS?", Line("+FPS: 2,0,0,0,0") + kOK}},
               class20Page()}),
         0,
         {".", "."}},
        {"FineFirstPageToARemoteWithoutFineIsABadMachine",
         ctClass2,
         {finePage()},
         nullptr,
         join({{{"AT+FCLASS=2", kOK}, {"AT+FLID=\"STATION\"", kOK}, {"AT+FDIS=1,3,0,2,0,0,0,0", kOK}},
               answered(false, "0,3,0,2,0,0,0,0")}),
         ecFaxBadMachine,
         {}},
        {"WidePageSetsWdAndPassesARemoteWithWd2",
         ctClass2,
         {widePage()},
         nullptr,
         join({class2Init("AT+FDIS=0,3,1,2,0,0,0,0"),
               answered(false, "0,3,2,2,0,0,0,0"),
               class2Page(),
               {{"AT+FET=2", kLastPageOk}}}),
         0,
         {""}},
        {"BusyEndsTheRecipient",
         ctClass2,
         {normalPage()},
         nullptr,
         join({class2Init(), {{"ATDT5551234", Line("BUSY"), 2000}}}),
         ecFaxBusy,
         {}},
        {"VoiceAnswer",
         ctClass2,
         {normalPage()},
         nullptr,
         join({class2Init(), {{"ATDT5551234", Line("VOICE"), 2000}}}),
         ecFaxVoiceCall,
         {}},
        {"NoDialTone",
         ctClass2_0,
         {normalPage()},
         nullptr,
         join({class20Init(), {{"ATDT5551234", Line("NO DIALTONE"), 500}}}),
         ecFaxNoDialTone,
         {}},
        {"InitAnsweredWithoutOk",
         ctClass2,
         {normalPage()},
         nullptr,
         {{"AT+FCLASS=2", Line("NO CARRIER")}},
         ecFaxInitError,
         {}},
        {"PageStatusInterruptIsACancel",
         ctClass2,
         {normalPage()},
         nullptr,
         join({class2Init(), answered(false), class2Page(), {{"AT+FET=2", Line("+FPTS:4") + kOK}}}),
         ecCancelRequested,
         {""}},
        {"HangupWithACodeAtThePageEndIsNoSuccess",
         ctClass2,
         {normalPage()},
         nullptr,
         join({class2Init(), answered(false), class2Page(), {{"AT+FET=2", Line("+FHNG:54") + kOK}}}),
         ecFaxBadModemResult,
         {""}},
        {"HangupWhilePagesRemainIsNoSuccess",
         ctClass2_0,
         {normalPage(), normalPage()},
         nullptr,
         join({class20Init(), answered(true), class20Page(Line("+FHS:00") + kOK)}),
         ecFaxBadModemResult,
         {","}},
    };
}

// Adds only the parameter to EngineTest. It has no members of its own.
class Class2Calls : public EngineTest, public ::testing::WithParamInterface<Conversation>
{
};

TEST_P(Class2Calls, FollowTheConversation)
{
    const Conversation& c = GetParam();
    WriteApf(file, c.pages);
    modem.Recipients = {{"5551234", file, ""}};
    // The class must be set before Run, since it chooses which command dialect the engine speaks
    // and so which rows apply.
    fSetClassType(fax, c.faxClass);
    // setup is nullptr in most rows.
    if (c.setup)
        c.setup(fax);
    // Every conversation starts with this reset command, so the table's rows begin at the class
    // select.
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
    modem.Add(c.rows);
    // A failed fax hangs up before the run's finish (a busy number was never connected).
    if (c.code != 0 && c.code != ecFaxBusy)
        modem.Add({{"ATH0", kOK}});
    // The transcript is streamed only on failure, to show where the engine and the script parted.
    ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
    EXPECT_EQ(modem.FinishCode, c.code) << modem.TranscriptText();
    // Zero rows left means the engine consumed every scripted exchange, including the closing ATH0
    // where one was added.
    EXPECT_EQ(modem.RowsLeft(), 0u) << modem.TranscriptText();
    std::vector<std::string> endings;
    // Page-data tokens start with '[' and contain " bytes]". The size check skips an empty or
    // one-character token before front() is read.
    for (const auto& t : modem.Tokens)
        if (t.size() > 1 && t.front() == '[' && t.find(" bytes]") != std::string::npos)
            endings.push_back(t.substr(t.find(']') + 1));
    EXPECT_EQ(endings, c.endings) << modem.TranscriptText();
}

// The test name comes from each row's name, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engine, Class2Calls, ::testing::ValuesIn(conversations()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, Class2RemoteIdLosesItsQuotes)
{
    WriteApf(file, {normalPage()});
    modem.Recipients = {{"5551234", file, ""}};
    fSetClassType(fax, ctClass2);
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
    modem.Add(join({class2Init(), answered(false), class2Page(), {{"AT+FET=2", kLastPageOk}}}));
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    // The reply was `+FCSI: "REMOTE 1"`. The stored ID has lost the quotes and the space before
    // them.
    EXPECT_EQ(fGetRemoteID(fax), "REMOTE 1");
}

// The remote's +FDIS names its maxima; the status names the session's values once +FDCS fixes
// them, not before.
TEST_F(EngineTest, Class2StatusNamesTheNegotiatedValues)
{
    WriteApf(file, {normalPage()});
    modem.Recipients = {{"5551234", file, ""}};
    fSetClassType(fax, ctClass2);
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
    // The remote offers more ("1,5,1,..."), but +FDCS fixes normal resolution, a second field of 3
    // and normal width.
    modem.Add(join({class2Init(),
                    answered(false, "1,5,1,2,0,0,0,0"),
                    class2Page("+FDCS:0,3,0,2,0,0,0,0"),
                    {{"AT+FET=2", kLastPageOk}}}));
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, 0);
    std::vector<std::pair<int, std::int32_t>> params;
    std::copy_if(modem.ProgressRates.begin(), modem.ProgressRates.end(), std::back_inserter(params),
                 [](const auto& p) { return p.first == fpSessionParams; });
    // Exactly one session-params report appears, with 9600 from the +FDCS values, so no report was
    // made from the +FDIS maxima.
    EXPECT_EQ(params, (std::vector<std::pair<int, std::int32_t>>{{fpSessionParams, 9600}}));
    EXPECT_FALSE(Cd(fax).SessionWide);
}

TEST_F(EngineTest, AStationIdCannotEndTheLocalIdCommand)
{
    WriteApf(file, {normalPage()});
    modem.Recipients = {{"5551234", file, ""}};
    fSetClassType(fax, ctClass2);
    // The ID holds a quote, a CR and text that looks like a command. The expected AT+FLID row
    // shows the quote and the CR dropped, so the ID stays inside the quoted string.
    afSetStationID(fax, "A\"\r+FKS");
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=2", kOK},
               {"AT+FLID=\"A+FKS\"", kOK},
               {"AT+FDIS=0,3,0,2,0,0,0,0", kOK}});
    modem.Add(join({answered(false), class2Page(), {{"AT+FET=2", kLastPageOk}}}));
    ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
    EXPECT_EQ(modem.FinishCode, 0);
}

// A modem that refuses a setup command would refuse it again for every recipient and every
// retry: the run ends with the command it refused, and nothing is dialled.
TEST_F(EngineTest, ASetupCommandRefusedEndsTheRunWithItsReason)
{
    WriteApf(file, {normalPage()});
    // Two recipients are given, yet only one ATH0 is scripted and no dial, so the refusal ends the
    // whole run rather than one recipient.
    modem.Recipients = {{"5551234", file, ""}, {"5559876", file, ""}};
    fSetClassType(fax, ctClass2);
    modem.Add(
        {{"ATE0Q0V1X4S0=0S2=43", kOK}, {"AT+FCLASS=2", kOK}, {"AT+FLID=\"KELMORA\"", Line("ERROR")}, {"ATH0", kOK}});
    // Setting the ID after the rows are added is fine: the script is read only during Run.
    afSetStationID(fax, "KELMORA");
    ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
    EXPECT_EQ(modem.FinishCode, ecFaxBadModemResult);
    // The refusal is recorded as the modem's answer, then "to", then the exact command.
    EXPECT_EQ(fGetSetupRefused(fax), "ERROR to AT+FLID=\"KELMORA\"");
    EXPECT_EQ(modem.RowsLeft(), 0u) << modem.TranscriptText();
    // Finding no "ATD" in the transcript proves no dial command reached the modem.
    EXPECT_EQ(modem.TranscriptText().find("ATD"), std::string::npos) << modem.TranscriptText();
}

} // namespace

namespace {

// The remote asked for page 1 again: page 1 goes again (not page 2), then page 2 follows.
TEST_F(EngineTest, Class2RejectedFirstPageIsTheOneSentAgain)
{
    // The two pages hold 10 and 30 lines, so their data blocks differ in size. That lets the
    // checks tell which page went out at each step.
    WriteApf(file, {{0, WhiteLines(10)}, {0, WhiteLines(30)}});
    modem.Recipients = {{"5551234", file, ""}};
    fSetClassType(fax, ctClass2);
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
    modem.Add(join({class2Init(),
                    answered(false),
                    class2Page(),
                    {{"AT+FET=0", Line("+FPTS:2") + kOK}},
                    class2Page(),
                    {{"AT+FET=0", Line("+FPTS:1") + kOK}},
                    class2Page(),
                    {{"AT+FET=2", kLastPageOk}}}));
    ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
    EXPECT_EQ(modem.FinishCode, 0);
    ASSERT_EQ(modem.DataBlocks.size(), 3u);
    // The second block equals the first, so page 1 went again; the larger third block is page 2.
    EXPECT_EQ(modem.DataBlocks[1], modem.DataBlocks[0]);
    EXPECT_GT(modem.DataBlocks[2].size(), modem.DataBlocks[0].size());
}

// The port's writer may send what was put between the pump's questions about the buffer: the
// pump still wakes when the buffer has room, and the page goes to its end.
TEST_F(EngineTest, APageGoesOnWhenThePortDrainsBetweenTwoQuestions)
{
    // A 3000-line page is far larger than the port buffer, so the pump must wait for room many
    // times.
    WriteApf(file, {{0, WhiteLines(3000)}});
    modem.Recipients = {{"5551234", file, ""}};
    fSetClassType(fax, ctClass2);
    fSetYielding(fax, 1, DefBufferMinimum);
    // How much the scripted port drains between the pump's two questions about the buffer, as the
    // test comment describes.
    modem.DrainedBetweenQuestions = 6000;
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
    modem.Add(join({class2Init(), answered(false), class2Page(), {{"AT+FET=2", kLastPageOk}}}));
    ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
    EXPECT_EQ(modem.FinishCode, 0);
    // A single block and a finish code of 0 show the page was neither cut short nor stalled.
    ASSERT_EQ(modem.DataBlocks.size(), 1u);
}

// Three pages in each class: the status stays with the page the modem is sending until the
// modem has answered its end, although the file moves on once the page's data is out (Class
// 2.0 marks that end with what follows).
TEST_F(EngineTest, Class2StatusFollowsThePageOnTheLine)
{
    // A following Class 2 page. +FPTS:1 accepts the previous one, and AT+FDT gets no session line
    // because the parameters are unchanged.
    const std::vector<ScriptRow> nextClass2Page = {
        {"AT+FET=0", Line("+FPTS:1") + kOK}, {"AT+FDT", kConnect + kXon, 500}, {"[*", kOK}};
    const struct {
        ClassType faxClass;
        std::vector<ScriptRow> rows;
    } calls[] = {
        {ctClass2, join({class2Init(),
                         answered(false),
                         class2Page(),
                         nextClass2Page,
                         nextClass2Page,
                         {{"AT+FET=2", kLastPageOk}}})},
        {ctClass2_0, join({class20Init(), answered(true), class20Page(), class20Page(), class20Page()})},
    };
    for (const auto& call : calls) {
        // Restart resets the fixture between classes, and the trace labels any failure with the
        // class.
        SCOPED_TRACE(call.faxClass);
        Restart();
        WriteApf(file, {normalPage(), normalPage(), normalPage()});
        modem.Recipients = {{"5551234", file, ""}};
        fSetClassType(fax, call.faxClass);
        modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
        modem.Add(call.rows);
        ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
        EXPECT_EQ(modem.FinishCode, 0);
        EXPECT_EQ(PageSteps(modem),
                  (std::vector<std::string>{"sending 1", "post-page 1", "accepted 1", "sending 2", "post-page 2",
                                            "accepted 2", "sending 3", "post-page 3", "accepted 3"}));
    }
}

// An XON that came with CONNECT lets the page go at once, not after the wait for one.
TEST_F(EngineTest, Class2PageStartsAtTheXonThatCameWithConnect)
{
    WriteApf(file, {normalPage()});
    modem.Recipients = {{"5551234", file, ""}};
    fSetClassType(fax, ctClass2);
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}});
    modem.Add(join({class2Init(), answered(false), class2Page(), {{"AT+FET=2", kLastPageOk}}}));
    ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
    // Returns the time of the first token that starts with `prefix` (rfind at position 0 is a
    // starts-with test), or -1 when none does.
    const auto at = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < modem.Tokens.size(); ++i)
            if (modem.Tokens[i].rfind(prefix, 0) == 0)
                return modem.TokenTimes[i];
        return std::int64_t{-1};
    };
    // The modem answers AT+FDT after 1.5 s; the page is short.
    EXPECT_LT(at("[") - at("AT+FDT"), 1500 + 300);
}

// Error correction is asked for where the modem has it: a modem that refuses it is set up
// without, and the fax goes; a modem that refuses that too ends the run as any refused setup.
TEST_F(EngineTest, AModemWithoutErrorCorrectionSendsWithout)
{
    // withoutEcm is the modem's answer to the capabilities without error correction; refused is
    // the text fGetSetupRefused must then return.
    struct Case {
        std::string withoutEcm;
        int code;
        const char* refused;
    };
    const Case cases[] = {
        {kOK, 0, ""},
        {Line("ERROR"), ecFaxBadModemResult, "ERROR to AT+FDIS=0,3,0,2,0,0,0,0"},
    };
    for (const Case& c : cases) {
        Restart();
        WriteApf(file, {normalPage()});
        modem.Recipients = {{"5551234", file, ""}};
        fSetClassType(fax, ctClass2);
        // After this call the first capability command carries 1 in its sixth field
        // (AT+FDIS=0,3,0,2,0,1,0,0). When that is refused with ERROR, the engine retries with 0
        // there.
        fSetModemFeatures(fax, 9600, '1');
        afSetStationID(fax, "KELMORA");
        modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
                   {"AT+FCLASS=2", kOK},
                   {"AT+FLID=\"KELMORA\"", kOK},
                   {"AT+FDIS=0,3,0,2,0,1,0,0", Line("ERROR")},
                   {"AT+FDIS=0,3,0,2,0,0,0,0", c.withoutEcm}});
        // Only an accepted fallback goes on to dial. Otherwise the run ends, and the only other
        // row scripted is the ATH0.
        if (c.code == 0)
            modem.Add(join({answered(false), class2Page(), {{"AT+FET=2", kLastPageOk}}}));
        else
            modem.Add({{"ATH0", kOK}});
        ASSERT_TRUE(modem.Run(fax)) << modem.TranscriptText();
        EXPECT_EQ(modem.FinishCode, c.code);
        // On success nothing counts as refused, so the expected text is empty.
        EXPECT_EQ(fGetSetupRefused(fax), c.refused);
        EXPECT_EQ(modem.RowsLeft(), 0u) << modem.TranscriptText();
    }
}

} // namespace
