// The Class 2/2.0 report readers against the forms modems actually print.
#include <gtest/gtest.h>

#include "fax/engine/awfax_class2reports.h"
#include "fax/engine/awfax_parse.h"

namespace {

// One raw modem line, whether it is read with the Class 2.0 names or the Class 2 ones, and the
// report kind expected.
struct LineCase {
    const char* line;
    bool class20;
    Class2Report expected;
};

// Leading blanks and a trailing carriage return are ignored, the report kind follows from the
// start of the line, and "FHNG:0" without its plus sign still counts as a hangup.
TEST(Class2Reports, LinesAreKnownByTheNameTheyStartWith)
{
    const LineCase cases[] = {
        {"OK", false, Class2Report::Ok},
        {"  OK\r", true, Class2Report::Ok},
        {"CONNECT", false, Class2Report::Connect},
        {"CONNECT 9600", true, Class2Report::Connect},
        {"+FCON", false, Class2Report::FaxConnect},
        {"+FCO", true, Class2Report::FaxConnect},
        {"+FDIS:1,5,0,2,0,0,0,0", false, Class2Report::RemoteCaps},
        {"+FIS: 1,5,0,2,0,0,0,0", true, Class2Report::RemoteCaps},
        {"+FDCS:1,3,0,2,0,0,0,0", false, Class2Report::SessionParams},
        {"+FCS:0,3,0,2,0,0,0,0", true, Class2Report::SessionParams},
        {"+FCSI: \"555 1234\"", false, Class2Report::RemoteId},
        {"+FCI:\"555 1234\"", true, Class2Report::RemoteId},
        {"+FPTS:1", false, Class2Report::PageStatus},
        {"+FPS:2,0,0,0,0", true, Class2Report::PageStatus},
        {"+FHNG: 50", false, Class2Report::Hangup},
        {"FHNG:0", false, Class2Report::Hangup},
        {"+FHS:A3", true, Class2Report::Hangup},
        {"ERROR", false, Class2Report::Error},
        {"+FNSF:00 00", false, Class2Report::Other},
        // An ID that holds a result word or a report name is still an ID.
        {"+FCSI:\"BROOKLYN OK\"", false, Class2Report::RemoteId},
        {"+FCI:\"+FIS\"", true, Class2Report::RemoteId},
        // The other class's names are not this class's reports.
        {"+FDIS:1,5", true, Class2Report::Other},
        {"+FPS:1", false, Class2Report::Other},
        {"", false, Class2Report::Other},
    };
    for (const LineCase& c : cases) {
        // The cases expect +FIS, +FCS, +FCI, +FPS and +FHS to be known under the 2.0 names, and
        // +FDIS, +FDCS, +FCSI, +FPTS and +FHNG under Class 2.
        const Class2Prefixes& names = c.class20 ? kClass20Prefixes : kClass2Prefixes;
        EXPECT_EQ(classifyClass2Line(c.line, names), c.expected) << c.line;
    }
}

struct ParamCase {
    const char* values;
    bool fine, wide, ecm;
    int bitRate, scanCode;
};

// Going by the cases, the first value gives resolution, the second the rate, the third width, the
// sixth ECM and the eighth scan time: "0,5,1,2,0,1,0,4" is normal, 14400, wide, ECM on, scan code
// 4. Rate codes 0 to 5 step from 2400 to 14400 by 2400.
TEST(Class2Reports, ParameterListsGiveResolutionRateWidthEcmAndScanTime)
{
    const ParamCase cases[] = {
        {"1,3,0,2,0,0,0,0", true, false, false, 9600, 0},
        {"0,5,1,2,0,1,0,4", false, true, true, 14400, 4},
        {"1, 4, 0, 2, 0, 2, 0, 7", true, false, true, 12000, 7},
        {"0,0,0,2,0,0,0,1", false, false, false, 2400, 1},
        {"0,1,0,2,0,0,0,2", false, false, false, 4800, 2},
        {"0,2,0,2,0,0,0,3", false, false, false, 7200, 3},
        // Class 2.0 capability masks are hexadecimal: 1F holds fine.
        {"1F,5,1,2,0,0,0,0", true, true, false, 14400, 0},
        // V.34 rates and other codes beyond the table count as 9600.
        {"0,D,0,2,0,0,0,0", false, false, false, 9600, 0},
        // WD 2 (2432 pixels) takes a wide line too; 3 is narrower.
        {"0,3,2,2,0,0,0,0", false, true, false, 9600, 0},
        {"0,3,3,2,0,0,0,0", false, false, false, 9600, 0},
        // Short or damaged lists: what is missing or unreadable counts as 0 (the rate as 9600).
        {"1,5", true, false, false, 14400, 0},
        {"", false, false, false, 9600, 0},
        {"x,y,z,,,,,9", false, false, false, 9600, 0},
        {"\"1\",\"5\"", true, false, false, 14400, 0},
    };
    for (const ParamCase& c : cases) {
        const Class2Params p = parseClass2Params(c.values);
        EXPECT_EQ(p.fine, c.fine) << c.values;
        EXPECT_EQ(p.wide, c.wide) << c.values;
        EXPECT_EQ(p.ecm, c.ecm) << c.values;
        EXPECT_EQ(p.bitRate, c.bitRate) << c.values;
        EXPECT_EQ(p.scanCode, c.scanCode) << c.values;
    }
}

TEST(Class2Reports, BitRateCodes)
{
    // Rates below 2400 are expected to give '0' and rates above 14400 to give '5'.
    EXPECT_EQ(class2BitRateCode(2400), '0');
    EXPECT_EQ(class2BitRateCode(9600), '3');
    EXPECT_EQ(class2BitRateCode(12000), '4');
    EXPECT_EQ(class2BitRateCode(14400), '5');
    EXPECT_EQ(class2BitRateCode(1200), '0');
    EXPECT_EQ(class2BitRateCode(33600), '5');
}

TEST(Class2Reports, PageStatusByItsFirstValue)
{
    // Only the first number decides: 1 and 3 are Good, 2 Rejected, 4 and 5 Interrupt, while 0,
    // nothing or a non-digit is Invalid; later +FPS values such as 12 play no part.
    const std::pair<const char*, PageStatus> cases[] = {
        {"+FPTS:1", PageStatus::Good},
        {"+FPTS: 3", PageStatus::Good},
        {"+FPS:1,0,0,0,0", PageStatus::Good},
        {"+FPTS:2", PageStatus::Rejected},
        {"+FPS: 2,12,0,0,0", PageStatus::Rejected},
        {"+FPTS:4", PageStatus::Interrupt},
        {"+FPTS:5", PageStatus::Interrupt},
        {"+FPTS:0", PageStatus::Invalid},
        {"+FPTS:", PageStatus::Invalid},
        {"+FPTS:x", PageStatus::Invalid},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(parsePageStatus(line), expected) << line;
}

TEST(Class2Reports, HangupCodesInEveryModemsStyle)
{
    // The cases expect +FHNG values as decimal, quotes around a code to be stripped, A in a +FHS
    // code to count as ten tens so that A3 gives 103 and AZ 100, and an empty or damaged value to
    // give 0.
    const std::pair<const char*, int> cases[] = {
        {"+FHNG: 50", 50}, {"+FHNG:0", 0},      {"+FHNG:100", 100}, {"+FHNG: 100", 100}, {"+FHS:A3", 103},
        {"+FHS: a3", 103}, {"+FHS:\"43\"", 43}, {"+FHS:02", 2},     {"+FHNG:", 0},       {"+FHNG", 0},
        {"+FHNG:4X", 0},   {"+FHNG:  ", 0},     {"+FHS:AZ", 100},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(ParseHangupCode(line), expected) << line;
}

TEST(Class2Reports, RemoteIdLosesQuotesBlanksAndControlCharacters)
{
    // Surrounding quotes and blanks and a trailing hyphen go, as do control characters such as the
    // escape byte, while the rest of a sequence like "[2J" stays as text.
    const std::pair<const char*, const char*> cases[] = {
        {"\"555 1234\"", "555 1234"},
        {"  \"  +49 30 1234  \"  ", "+49 30 1234"},
        {"ACME-", "ACME"},
        {"\"\"", ""},
        {"", ""},
        {"\"A\x1b[2JB\"", "A[2JB"},
        {"plain", "plain"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(CleanRemoteID(raw), expected) << raw;
}

TEST(Class2Reports, PageEndCharacters)
{
    // The three argument pairs checked give the digits '0', '1' and '2'.
    EXPECT_EQ(postPageDigit(true, false), '0');
    EXPECT_EQ(postPageDigit(true, true), '1');
    EXPECT_EQ(postPageDigit(false, true), '2');
}

} // namespace
