/*
 * These tests check parseSendOptions by giving it argument lists and reading back the returned
 * message and the filled SendOptions. An empty message means the arguments were accepted, and the
 * fields then show what each option set. Any other message is the exact text of the first problem,
 * which the tests compare word for word. Each case starts from a freshly constructed SendOptions,
 * so defaults and earlier runs cannot leak between cases.
 */
#include "tools/cli/sendoptions.h"

#include <gtest/gtest.h>

namespace {

// Takes the vector by value so that a test can pass a braced list of string literals directly.
std::string parse(std::vector<std::string> args, SendOptions& o)
{
    return parseSendOptions(args, o);
}

TEST(SendOptions, AFullCommandLine)
{
    SendOptions o;
    // This covers both the "--opt value" and "--opt=value" forms and an explicitly empty --header
    // value. The bare "--" ends option parsing, so "--odd-name.txt" after it is taken as a file
    // name.
    ASSERT_EQ(parse({"a.apf",
                     "page.bmp",
                     "--device",
                     "/dev/ttyUSB0",
                     "--to",
                     "555-0100^Ann Lee",
                     "--to=+49 (30) 1234",
                     "--class",
                     "2.0",
                     "--station-id",
                     "Office",
                     "--header",
                     "",
                     "--cover",
                     "c.txt",
                     "--fine",
                     "--attempts",
                     "5",
                     "--retry-wait=0",
                     "--max-rate",
                     "14400",
                     "--no-ecm",
                     "--coding=MR",
                     "--modem-init",
                     "ATS7=60",
                     "--history",
                     "h.his",
                     "--log",
                     "--trace",
                     "--json",
                     "--quiet",
                     "--",
                     "--odd-name.txt"},
                    o),
              "");
    // Files keep their command-line order even when options come between them.
    EXPECT_EQ(o.Files, (std::vector<std::string>{"a.apf", "page.bmp", "--odd-name.txt"}));
    EXPECT_EQ(o.Device, "/dev/ttyUSB0");
    ASSERT_EQ(o.Recipients.size(), 2u);
    // A caret splits a --to value into number and name, so "555-0100^Ann Lee" gives number
    // "555-0100" and name "Ann Lee".
    EXPECT_EQ(o.Recipients[0].Number, "555-0100");
    EXPECT_EQ(o.Recipients[0].Name, "Ann Lee");
    // Without a caret the whole value is the number and the name stays empty; spaces, '+' and
    // parentheses are allowed in it.
    EXPECT_EQ(o.Recipients[1].Number, "+49 (30) 1234");
    EXPECT_EQ(o.Recipients[1].Name, "");
    EXPECT_EQ(o.Class, fcClass2_0);
    EXPECT_EQ(o.StationID, "Office");
    // An empty --header is kept as given, whereas the Defaults test shows a non-empty header when
    // the option is absent.
    EXPECT_EQ(o.Header, "");
    EXPECT_EQ(o.Cover, "c.txt");
    // Value-less flags such as --log and --trace are set to true just by being present.
    EXPECT_TRUE(o.Fine && o.Log && o.Trace && o.Json && o.Quiet);
    EXPECT_FALSE(o.Ecm);
    EXPECT_EQ(o.Coding, TLineCoding::MR);
    EXPECT_EQ(o.Attempts, 5u);
    EXPECT_EQ(o.RetryWait, 0u);
    EXPECT_EQ(o.MaxRate, 14400u);
    EXPECT_EQ(o.ModemInit, "ATS7=60");
    EXPECT_EQ(o.History, "h.his");
}

TEST(SendOptions, Defaults)
{
    SendOptions o;
    // One file, --device and one --to are the least input that parses without error.
    ASSERT_EQ(parse({"f.apf", "--device", "/dev/x", "--to", "1"}, o), "");
    EXPECT_EQ(o.Class, fcDetect);
    EXPECT_EQ(o.Header, "To : $R          $D $T                      From : $I ");
    EXPECT_EQ(o.StationID, "Kelmora Z310");
    EXPECT_EQ(o.Attempts, 3u);
    EXPECT_EQ(o.RetryWait, 60u);
    EXPECT_EQ(o.MaxRate, 14400u);
    EXPECT_FALSE(o.Fine || o.Json || o.Quiet);
    EXPECT_TRUE(o.Ecm);
    EXPECT_EQ(o.Coding, TLineCoding::Auto);
}

TEST(SendOptions, CodingAndErrorCorrection)
{
    struct Case {
        std::vector<std::string> extra;
        TLineCoding coding;
        bool ecm;
    };
    // --coding accepts its value in any letter case ("mh", "Mr", "MMR"). When both --ecm and
    // --no-ecm are given, the last one wins, and Coding stays Auto when --coding is absent.
    const Case cases[] = {
        {{"--coding", "mh", "--no-ecm"}, TLineCoding::MH, false}, // the one-dimensional sender of old
        {{"--coding", "auto"}, TLineCoding::Auto, true},
        {{"--coding=Mr", "--ecm"}, TLineCoding::MR, true},
        {{"--coding", "MMR"}, TLineCoding::MMR, true},
        {{"--no-ecm", "--ecm"}, TLineCoding::Auto, true}, // the last one counts
        {{"--ecm", "--no-ecm"}, TLineCoding::Auto, false},
    };
    for (const Case& c : cases) {
        // The valid base arguments come first, so every extra argument is parsed after them.
        std::vector<std::string> args{"f.apf", "--device", "/dev/x", "--to", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SendOptions o;
        // Streaming the first extra argument labels each failure, since all cases run in one loop.
        EXPECT_EQ(parse(args, o), "") << c.extra.front();
        EXPECT_EQ(o.Coding, c.coding) << c.extra.front();
        EXPECT_EQ(o.Ecm, c.ecm) << c.extra.front();
    }
}

TEST(SendOptions, WrongUsageIsNamed)
{
    const std::vector<std::string> base{"f.apf", "--device", "/dev/x", "--to", "1"};
    struct Case {
        std::vector<std::string> extra;
        bool keepBase;
        const char* message;
    };
    // In cases with keepBase false, one required item is left out of the list. In the others, one
    // bad option follows valid base arguments. In the messages, control characters inside a quoted
    // value appear as "\x0D", while the reason names them by code point, as does the two-byte
    // UTF-8 sequence giving U+00E9. The 41-character number and 21-character station ID each
    // exceed their limit by exactly one.
    const Case cases[] = {
        {{"--device", "/dev/x", "--to", "1"}, false, "no fax file"},
        {{"f.apf", "--to", "1"}, false, "no --device"},
        {{"f.apf", "--device", "/dev/x"}, false, "no --to recipient"},
        {{"--class", "3"}, true, "--class needs auto, 1, 2 or 2.0"},
        {{"--attempts", "0"}, true, "--attempts needs a number from 1 to 100"},
        {{"--attempts", "-1"}, true, "--attempts needs a number from 1 to 100"},
        {{"--retry-wait", "1e3"}, true, "--retry-wait needs seconds from 0 to 3600"},
        {{"--max-rate", "9601"}, true, "--max-rate needs 2400, 4800, 7200, 9600, 12000 or 14400"},
        {{"--to", "123;ATH"}, true, "--to: the number \"123;ATH\" holds ';', which is not a dial character"},
        {{"--to", "12\r3"}, true, "--to: the number \"12\\x0D3\" holds U+000D, which is not a dial character"},
        {{"--to", "^Name"}, true, "--to: the number \"\" has no digits"},
        {{"--to", "12345678901234567890123456789012345678901"},
         true,
         "--to: the number \"12345678901234567890123456789012345678901\" has 41 characters; at most 40 can be "
         "dialled"},
        {{"--station-id", "123456789012345678901"},
         true,
         "--station-id: the station ID has 21 characters; at most 20 can be sent"},
        {{"--station-id", "a\rATH"},
         true,
         "--station-id: the station ID holds U+000D; only printable ASCII characters can be sent"},
        {{"--station-id", "Caf\xC3\xA9"},
         true,
         "--station-id: the station ID holds U+00E9; only printable ASCII characters can be sent"},
        {{"--modem-init", "ATS7=60;D123"},
         true,
         "--modem-init: the init string \"ATS7=60;D123\" holds ';'; it must be one AT command of printable "
         "characters"},
        {{"--modem-init", "AT\rATD1"},
         true,
         "--modem-init: the init string \"AT\\x0DATD1\" holds U+000D; it must be one AT command of printable "
         "characters"},
        {{"--modem-init", "AT&F0D911"}, true, "--modem-init: the init string \"AT&F0D911\" would dial"},
        {{"--header", "a\nb"}, true, "--header needs at most 255 printable characters"},
        {{"--fine=yes"}, true, "--fine takes no value"},
        {{"--coding", "t6"}, true, "--coding needs auto, mh, mr or mmr"},
        {{"--coding", ""}, true, "--coding needs auto, mh, mr or mmr"},
        {{"--coding"}, true, "--coding needs a value"},
        {{"--no-ecm=1"}, true, "--no-ecm takes no value"},
        {{"--coding", "mmr", "--no-ecm"}, true, "--coding mmr needs error correction: leave out --no-ecm"},
        {{"--colour"}, true, "unknown option --colour"},
        {{"--history"}, true, "--history needs a value"},
    };
    for (const Case& c : cases) {
        // The cases with keepBase false start from an empty list, so their extra arguments are the
        // whole command line.
        std::vector<std::string> args = c.keepBase ? base : std::vector<std::string>{};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SendOptions o;
        EXPECT_EQ(parse(args, o), c.message);
    }
}

TEST(SendOptions, HelpNeedsNothingElse)
{
    SendOptions o;
    // --help alone returns no error even though no file, device or recipient is given.
    EXPECT_EQ(parse({"--help"}, o), "");
    EXPECT_TRUE(o.Help);
}

} // namespace
