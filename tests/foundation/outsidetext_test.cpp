/*
 * Tests the outside:: checks on text from users and remote stations. CheckModemInit lets setup
 * commands through and refuses anything that dials, answers, or chains another command.
 * CheckFaxNumber keeps dial characters, turns full-width digits into ASCII, and refuses the whole
 * number if it is too long or holds any other character. PrintableRemoteID and Shown make text
 * harmless to display, and Shown also escapes the test's own failure messages.
 */
#include "base/outsidetext.h"

#include <gtest/gtest.h>

namespace {

// Init strings people really use pass; anything that could place a call or start a second
// command does not.
TEST(OutsideText, InitStringsThatSetUpPassAndThoseThatCallDoNot)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // Rejected cases include a dial hidden after &F0, ATA, a second AT after a blank, a ';' or
    // carriage return before a dial, and a two-byte UTF-8 control character. An empty string
    // passes.
    const Case cases[] = {
        {"AT&F", true},        {"AT&D2&C1", true},      {"ATS7=60", true},       {"ATE0Q0V1X4S0=0", true},
        {"AT+FCLASS=1", true}, {"at&fe0", true},        {"ATM0L1", true},        {"AT\\Q3", true},
        {"AT&F0D911", false},  {"ATDT911", false},      {"ATA", false},          {"ATE0 ATD", false},
        {"AT&F;D911", false},  {"AT&F\rATD911", false}, {"AT&F\xC2\x9B", false}, {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outside::CheckModemInit(c.text).Ok(), c.ok) << outside::Shown(c.text);
}

TEST(OutsideText, NumbersAreReadAsDigitsOrRefusedWhole)
{
    struct Case {
        const char* text;
        const char* value; // nullptr: refused
    };
    // Forty digits pass and forty-one are refused, so the limit lies at 40 characters.
    const Case cases[] = {
        {"+49 (30) 1234-5", "+49 (30) 1234-5"},
        {"\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x99", "019"}, // full-width 0 1 9
        {"9,,5551234", "9,,5551234"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
        {"12345678901234567890123456789012345678901", nullptr},
        {"555;D911", nullptr},
        {"555\"", nullptr},
        {"--", nullptr},
        {"\xEF\xBC\xA1", nullptr}, // full-width A
        {"12\xFF", nullptr},       // not UTF-8
    };
    for (const Case& c : cases) {
        const outside::Checked number = outside::CheckFaxNumber(c.text);
        // Problem carries the reason a number was refused and is printed when the result is
        // unexpected.
        EXPECT_EQ(number.Ok(), c.value != nullptr) << outside::Shown(c.text) << ": " << number.Problem;
        if (c.value) {
            EXPECT_EQ(number.Value, c.value);
        }
    }
}

TEST(OutsideText, WhatIsShownCannotSteerATerminal)
{
    // In the remote ID, the raw 0x9B byte becomes '?', and 0x01 and DEL become blanks.
    EXPECT_EQ(outside::PrintableRemoteID("RE\x9B"
                                         "2J\x01\x7F"),
              "RE?2J  ");
    // Shown writes \r, ESC and each byte of the control sequence as \xNN, but keeps the valid
    // printable é as it is.
    EXPECT_EQ(outside::Shown("a\rb\x1B[2J\xC2\x9B"
                             "c\xC3\xA9"),
              "a\\x0Db\\x1B[2J\\xC2\\x9Bc\xC3\xA9");
}

} // namespace
