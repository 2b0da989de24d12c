// Command lines as the modem splits them, and the names of later calls' TIFF files.
#include <gtest/gtest.h>

#include "at_command.h"
#include "tiff_writer.h"

using namespace vmodem;

namespace {

// Writes the parsed commands as one string separated by "|", or "<error>" when parsing fails, so
// each table row is compared as a single string.
std::string joined(std::string_view afterAt)
{
    const auto cmds = parseCommandLine(afterAt);
    if (!cmds)
        return "<error>";
    std::string out;
    for (const AtCommand& c : *cmds)
        out += (out.empty() ? "" : "|") + c.text();
    return out;
}

TEST(CommandLine, SplitsBasicAndExtendedCommands)
{
    // Extended names are upper-cased while their arguments keep their case. ";" separates extended
    // commands except inside quotes. "D" takes the rest of the line, spaces included. "&F" is one
    // command. A lone "S", "+" or "#" is refused, and so is anything after a query such as
    // "+FTM?".
    const struct {
        const char* line;
        const char* commands;
    } cases[] = {
        {"E0Q0V1X4S0=0S2=43", "E0|Q0|V1|X4|S0=0|S2=43"},
        {"+FCLASS=?", "+FCLASS=?"},
        {"+fclass=2.0", "+FCLASS=2.0"},
        {"+FDIS?", "+FDIS?"},
        {"+FDT", "+FDT"},
        {"+FCLASS=2;+FLID=\"A;B\"", "+FCLASS=2|+FLID=\"A;B\""},
        {"DT555 1234", "DT555 1234"},
        {"&FE0", "&F|E0"},
        {"H0", "H0"},
        {"", ""},
        {"S", "<error>"},
        {"+", "<error>"},
        {"+FDIS=1,5!", "+FDIS=1,5!"},
        {"#", "<error>"},
        {"+FTM?X", "<error>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joined(c.line), c.commands) << c.line;
}

TEST(CommandLine, ReaderIgnoresBytesBeforeAtAndRefusesOverlongLines)
{
    CommandLineReader r;
    // The NUL, "zz" and CR before "AT" make no line. The lowercase "at" is reported as "AT", while
    // the rest keeps its case.
    std::string text = std::string("\x00zz\r", 4) + "at+fclass=?\r";
    std::vector<std::string> lines;
    for (char c : text)
        if (r.put(c) == CommandLineReader::Event::Line)
            lines.push_back(r.line());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "AT+fclass=?");
    // garbage() counts 3 of the 4 bytes that came before the command.
    EXPECT_EQ(r.garbage(), 3u);

    CommandLineReader longLine;
    for (char c : "AT" + std::string(kMaxCommandLine + 10, 'Z'))
        longLine.put(c);
    // Only the CR reports the overflow, and the same reader then accepts the next line.
    EXPECT_EQ(longLine.put('\r'), CommandLineReader::Event::Overflow);
    for (char c : std::string("ATX\b\bE1"))
        longLine.put(c);
    EXPECT_EQ(longLine.put('\r'), CommandLineReader::Event::Line);
    // The result "ATE1" shows the two backspaces remove X without touching the "AT" prefix.
    EXPECT_EQ(longLine.line(), "ATE1") << "backspace edits the line";
}

TEST(CommandLine, SplitArgsKeepsQuotedCommas)
{
    // An empty field between commas is kept, and quotes are removed while the comma inside them
    // stays.
    EXPECT_EQ(splitArgs("1,,3"), (std::vector<std::string>{"1", "", "3"}));
    EXPECT_EQ(splitArgs("\"a,b\",2"), (std::vector<std::string>{"a,b", "2"}));
}

TEST(TiffNames, LaterCallsGetNumberedFiles)
{
    // Call 1 keeps the path as given. Later calls insert "-N" before the extension, a dot in a
    // folder name is not taken as an extension, and an empty path stays empty.
    EXPECT_EQ(tiffPathForCall("/tmp/rx.tif", 1), "/tmp/rx.tif");
    EXPECT_EQ(tiffPathForCall("/tmp/rx.tif", 3), "/tmp/rx-3.tif");
    EXPECT_EQ(tiffPathForCall("/tmp/a.b/rx", 2), "/tmp/a.b/rx-2");
    EXPECT_EQ(tiffPathForCall("", 2), "");
}

} // namespace
