// The command layer's polled exchanges, class detection, and modems that misbehave.

#include "engine_fixture.h"

// SendCommandWait returns true only when the reply ends in OK. Text lines between an echoed
// command and the final result go into Response. An ERROR reply, a line with no final result, or
// silence all return false. A line that arrived before the wait ran out is still kept.
TEST_F(EngineTest, SendCommandWaitAnswers)
{
    struct Case {
        const char* reply;
        bool ok;
        const char* response;
    } cases[] = {
        {"ATI\r\r\nOK\r\n", true, ""},
        {"\r\nModel 5\r\n\r\nOK\r\n", true, "Model 5"},
        {"ATI\r\r\nModel 5\r\n\r\nOK\r\n", true, "Model 5"},
        {"\r\nERROR\r\n", false, ""},
        {"\r\nModel 5\r\n", false, "Model 5"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Each case queues its own row just before the call, so each case uses up exactly one row;
        // the check after the loop shows none was left unread.
        modem.Add({{"ATI", c.reply}});
        std::int64_t start = modem.Now();
        EXPECT_EQ(SendCommandWait(fax, "ATI"), c.ok);
        EXPECT_EQ(Cd(fax).Response.str(), c.response);
        // A modem that does not answer is given ReplyWait (about 10 s), not more.
        EXPECT_LE(modem.Now() - start, 182 * 55 + 200);
    }
    EXPECT_EQ(modem.RowsLeft(), 0u);
}

TEST_F(EngineTest, ClassDetection)
{
    struct Case {
        const char* answer;
        ClassType type;
        const char* class1Select;
    } cases[] = {
        {"+FCLASS: 0,1,2,2.0", ctClass2_0, "AT+FCLASS=1"},
        {"0,2.0", ctClass2_0, ""},
        {"0,1.0,2", ctClass2, "AT+FCLASS=1.0"},
        {"(0,1)", ctClass1, "AT+FCLASS=1"},
        {"0", ctUnknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Cleared each round so that a select command left over from the previous case cannot make
        // this case's check pass.
        Cd(fax).ClassStrings[0].clear();
        modem.Add({{"ATE0Q0V1X4S0=0S2=43", kOK}, {"AT+FCLASS=?", Line(c.answer) + kOK}});
        EXPECT_EQ(fSetClassType(fax, ctDetect), c.type);
        EXPECT_EQ(fax->Data->ClassInUse, c.type);
        EXPECT_EQ(Cd(fax).ClassStrings[0].str(), c.class1Select);
    }
    // An ERROR to the init string ends detection as ctUnknown. Only the init row is queued, and
    // RowsLeft confirms it was consumed.
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", Line("ERROR")}});
    EXPECT_EQ(fSetClassType(fax, ctDetect), ctUnknown);
    EXPECT_EQ(modem.RowsLeft(), 0u);
}

// The second argument picks the query: true sends AT+FTM=?, false sends AT+FRM=?. SpeedIndex is
// the highest ModemSpeeds entry set. "24,48,72,96" reaches entry 4; the list with 145/146 reaches
// entry 6. A bare OK still leaves entries 1 and 2 set.
TEST_F(EngineTest, Class1SpeedQuery)
{
    modem.Add({{"AT+FCLASS=1", kOK}, {"AT+FTM=?", Line("24,48,72,96") + kOK}});
    QueryClass1Speeds(fax, true);
    EXPECT_EQ(Cd(fax).SpeedIndex, 4);
    EXPECT_FALSE(Cd(fax).ModemSpeeds[5]);
    modem.Add({{"AT+FCLASS=1", kOK}, {"AT+FTM=?", kOK}});
    QueryClass1Speeds(fax, true);
    EXPECT_EQ(Cd(fax).ModemSpeeds, (std::array<bool, 7>{false, true, true, false, false, false, false}));
    // A modem refusing "AT+FCLASS=1" is asked for class 1.0.
    Cd(fax).ClassStrings[0].clear();
    modem.Add({{"AT+FCLASS=1", Line("ERROR")},
               {"AT+FCLASS=1.0", kOK},
               {"AT+FRM=?", Line("24,48,72,96,121,122,145,146") + kOK}});
    QueryClass1Speeds(fax, false);
    EXPECT_EQ(Cd(fax).SpeedIndex, 6);
    EXPECT_EQ(Cd(fax).ClassStrings[0].str(), "AT+FCLASS=1.0");
    // After a Class 2.0 fax in the same session, Class 1 selects itself again.
    SetClassStrings(fax, true);
    modem.Add({{"AT+FCLASS=1", kOK}, {"AT+FTM=?", Line("24,48,72,96") + kOK}});
    QueryClass1Speeds(fax, true);
    EXPECT_EQ(Cd(fax).ClassStrings[0].str(), "AT+FCLASS=1");
    // Entry 13 is left empty once the Class 1 query has run after SetClassStrings.
    EXPECT_TRUE(Cd(fax).ClassStrings[13].empty());
    EXPECT_EQ(modem.RowsLeft(), 0u);
}

// Outside text is reduced to a single command. The init string gets "AT" and capitals, and its
// CR/LF are removed. An empty init stays empty rather than becoming a bare "AT". The dial prefix
// keeps only "9," of "9,;ATH\r". Blind dial and busy detection switch DefaultInit between two
// fixed strings.
TEST_F(EngineTest, SettingsFromOutsideStayOneCommand)
{
    fSetModemInit(fax, "s7=60");
    EXPECT_EQ(Cd(fax).ModemInit.str(), "ATS7=60");
    fSetModemInit(fax, "&F\rATH1\n");
    EXPECT_EQ(Cd(fax).ModemInit.str(), "AT&FATH1");
    fSetModemInit(fax, "");
    EXPECT_TRUE(Cd(fax).ModemInit.empty());
    fSetDialPrefix(fax, "9,;ATH\r");
    EXPECT_EQ(Cd(fax).DialPrefix.str(), "9,");
    afSetStationID(fax, "Acme \"Fax\"\r\nATH");
    EXPECT_EQ(fax->Data->StationID.str(), "Acme FaxATH");
    fSetBlindDial(fax, true);
    EXPECT_EQ(Cd(fax).DefaultInit.str(), DefBlindInit);
    fSetDetectBusy(fax, false);
    EXPECT_EQ(Cd(fax).DefaultInit.str(), DefX1Init);
}

// Whatever the modem sends, the fax ends with the code the protocol gives and the run ends.
TEST_F(EngineTest, ModemsThatMisbehave)
{
    // Every case begins with the same polled preparation and ends its script with ATH0. RowsLeft
    // being 0 therefore shows that the hang-up was still sent after each failure. The explicit
    // lengths (12, 6) keep the embedded NUL and DLE bytes in the replies.
    struct Case {
        const char* name;
        std::vector<ScriptRow> call;
        int code;
    } cases[] = {
        {"garbage for the class select",
         {{"AT+FCLASS=1", std::string("\x00\xFF junk \x10 \r\n", 12)}, {"ATH0", kOK}},
         ecFaxInitError},
        {"overlong line, then silence", {{"AT+FCLASS=1", std::string(5000, 'A')}, {"ATH0", kOK}}, ecTimeout},
        {"an error line", {{"AT+FCLASS=1", Line("ERROR")}, {"ATH0", kOK}}, ecFaxBadModemResult},
        {"silent after dialling", {{"AT+FCLASS=1", kOK}, {"ATDT5551234", ""}, {"ATH0", kOK}}, ecNoAnswer},
        {"no carrier", {{"AT+FCLASS=1", kOK}, {"ATDT5551234", Line("NO CARRIER")}, {"ATH0", kOK}}, ecFaxNoCarrier},
        {"a frame without its end",
         {{"AT+FCLASS=1", kOK},
          {"ATDT5551234", kConnect + std::string("\xFF\x13\x80\x00\x2C\x70\r\nOK\r\n", 12)},
          {"ATH0", kOK}},
         ecNoAnswer},
        {"DLE ETX inside a line", {{"AT+FCLASS=1", std::string("O\x10\x03K\r\n", 6)}, {"ATH0", kOK}}, ecFaxInitError},
        {"remote DCN",
         {{"AT+FCLASS=1", kOK}, {"ATDT5551234", kConnect + Hdlc({0xFF, 0x13, 0xFA}) + kOK}, {"ATH0", kOK}},
         ecFaxSessionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModem m;
        TFaxRec* f = nullptr;
        // A new record and modem for each case, so one failure leaves no state behind for the
        // next.
        ASSERT_EQ(fInitC12Telvane(f, Str20("S"), &m, &m), 0);
        WriteApf(file, {{0, WhiteLines(5)}});
        m.Recipients = {{"5551234", file, ""}};
        m.Add({{"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=?", Line("0,1") + kOK},
               {"ATE0Q0V1X4S0=0S2=43", kOK},
               {"AT+FCLASS=1", kOK},
               {"AT+FTM=?", Line("24,48,72,96") + kOK}});
        m.Add(c.call);
        EXPECT_TRUE(m.Run(f));
        EXPECT_EQ(m.FinishCode, c.code);
        EXPECT_EQ(m.RowsLeft(), 0u);
        fDoneC12Telvane(f);
    }
}

// A modem that never answers the preparation: the run ends at once, no handler is left behind.
TEST_F(EngineTest, SilentModemEndsTheRunAtStart)
{
    modem.Add({{"ATE0Q0V1X4S0=0S2=43", ""}});
    ASSERT_TRUE(modem.Run(fax));
    EXPECT_EQ(modem.FinishCode, ecFaxInitError);
    // Ending the run removes the handler it installed, even when the very first command got no
    // reply.
    EXPECT_FALSE(fax->Data->HandlerRegistered);
}
