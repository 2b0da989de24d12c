/*
 * Checks the line reader and the filename helpers against real files in a scratch directory.
 * readAll writes a string to a file, reads lines until Eof and then checks that every byte was
 * consumed. The split tests show that CR LF, LF and a lone CR each end a line, while a form feed
 * stays inside the line. Each file also yields one final empty line once its data is used up. A
 * length limit keeps only the first bytes of a long line, plus the stop byte if that byte ended
 * it, and SetLimit bounds how much of an endless source is scanned.
 */
#include "platform/files/filenames.h"
#include "platform/files/linereader.h"
#include "platform/platformerror.h"
#include "serialtestenv.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::vector<std::string> readAll(const std::string& content, SerialTestDir& dir)
{
    const std::string file = dir.Path("text.txt");
    // Binary mode keeps the CR and LF bytes exactly as written. The temporary stream is flushed
    // and closed at the end of this statement, before the reader opens the file.
    std::ofstream(file, std::ios::binary) << content;
    TLineReader reader(file);
    std::vector<std::string> lines;
    while (!reader.Eof()) {
        lines.push_back(reader.NextLine());
        // Guards against a reader that never reports Eof: the loop stops after 21 lines instead of
        // hanging.
        if (lines.size() > 20)
            break;
    }
    // Once Eof is reached, every byte of the file must be counted as read.
    EXPECT_EQ(reader.BytesRead(), reader.FileSize());
    return lines;
}

} // namespace

TEST(LineReader, SplitsAtEveryLineEndAndEndsWithTheEmptyRequest)
{
    SerialTestDir dir;
    using Lines = std::vector<std::string>;
    // CR LF, LF and a lone CR each end a line. The text ends without a line end, yet the final
    // empty read still follows "four".
    EXPECT_EQ(readAll("one\r\ntwo\nthree\rfour", dir), (Lines{"one", "two", "three", "four", ""}));
    EXPECT_EQ(readAll("last\n", dir), (Lines{"last", ""}));
    EXPECT_EQ(readAll("", dir), (Lines{""}));
    // The blank line between the two LFs is kept. Without a stop byte, a form feed is ordinary
    // data.
    EXPECT_EQ(readAll("a\n\nb\f\n", dir), (Lines{"a", "", "b\f", ""}));
}

TEST(LineReader, LongLinesAreHeldInBoundedMemory)
{
    SerialTestDir dir;
    const std::string file = dir.Path("long.txt");
    const std::string tail(100000, 'x');
    // Three 100000-byte runs sit between the parts the limited reads must find. With limit 4 and
    // stop byte form feed, a line keeps its first four bytes and drops the rest up to the stop
    // byte or line end. It then appends the stop byte if that byte ended it.
    std::ofstream(file, std::ios::binary) << "abcdef" << tail << "\fGHIJK" << tail << "\na\fbcdef\fzz\n" << tail;
    TLineReader reader(file);
    EXPECT_EQ(reader.NextLine(4, '\f'), "abcd\f"); // the stop byte kept after the dropped part
    EXPECT_EQ(reader.NextLine(4, '\f'), "GHIJ");   // what follows it is the next line
    // The line "a\fbcdef\fzz" yields three reads: "a" cut at the stop byte, then "bcde" with "f"
    // dropped, then "zz" ended by the LF.
    EXPECT_EQ(reader.NextLine(4, '\f'), "a\f");
    EXPECT_EQ(reader.NextLine(4, '\f'), "bcde\f");
    EXPECT_EQ(reader.NextLine(4, '\f'), "zz");
    // The last run has no line end, so it is cut to four bytes and ends at the file's end. Only
    // the read after it returns the empty line and sets Eof.
    EXPECT_EQ(reader.NextLine(4), "xxxx");
    EXPECT_EQ(reader.NextLine(4), "");
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(reader.BytesRead(), reader.FileSize());
}

TEST(LineReader, ALimitStopsAFileThatNeverEnds)
{
    TLineReader reader("/dev/zero");
    // Without a limit, a read on a source that never ends and has no line end would not return. 1
    // << 20 is 1048576 bytes.
    reader.SetLimit(1 << 20);
    const std::string line = reader.NextLine(16);
    EXPECT_EQ(line, std::string(16, '\0'));
    // The count is above the limit when the read stops, yet Eof stays false because the source
    // itself never ended.
    EXPECT_GT(reader.BytesRead(), 1 << 20);
    EXPECT_FALSE(reader.Eof());
}

TEST(LineReader, AMissingFileRaisesItsIoCode)
{
    SerialTestDir dir;
    try {
        TLineReader reader(dir.Path("missing.txt"));
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Code(), -2);
    }
}

TEST(FileNames, ExtensionsAndShortForms)
{
    EXPECT_TRUE(ExtensionIs("/scan/page.APF", "apf"));
    EXPECT_TRUE(ExtensionIs("page.apf", "APF"));
    EXPECT_FALSE(ExtensionIs("page.apfx", "apf"));
    // Only the last path component is checked, so a dot in a directory name is no extension.
    EXPECT_FALSE(ExtensionIs("/dir.apf/page", "apf"));
    EXPECT_FALSE(HasExtension("/dir.d/page"));
    EXPECT_EQ(DefaultExtension("/scan/page", "APF"), "/scan/page.APF");
    EXPECT_EQ(DefaultExtension("/scan/page.bmp", "APF"), "/scan/page.bmp");
    EXPECT_EQ(DefaultExtension("", "APF"), "");
    EXPECT_EQ(ForceExtension("/scan/page.bmp", "APF"), "/scan/page.APF");
    EXPECT_EQ(JustFilename("/scan/page.bmp"), "page.bmp");
    EXPECT_EQ(JustPathname("/scan/page.bmp"), "/scan");
    EXPECT_EQ(JustPathname("/page.bmp"), "/");
    EXPECT_EQ(JustPathname("page.bmp"), "");
    EXPECT_EQ(ShortFileName("/home/ann/scans/page.APF"), "page.APF");
    // Names longer than twenty characters keep their first twenty, followed by three dots:
    // "a-rather-long-fax-fi" is 20 characters. The next case shows the count is by characters, not
    // bytes, since twenty of those wide characters are kept.
    EXPECT_EQ(ShortFileName("/x/a-rather-long-fax-file-name.APF"), "a-rather-long-fax-fi...");
    EXPECT_EQ(ShortFileName("/x/传真文件传真文件传真文件传真文件传真文件传真.APF"),
              "传真文件传真文件传真文件传真文件传真文件...");
}
