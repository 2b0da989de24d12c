/*
 * Tests reading and deleting keys in TELVANE.INI, which lives in the configuration folder that
 * ScopedConfigHome points at a temporary directory. kJobs has a comment line, another section with
 * a matching key, a padded section name in different case, a padded key in different case with a
 * quoted value, a longer key starting with the same text, and a duplicate key. Other tests cover
 * truncation to the buffer size, byte-exact deletion, a last line without a line end, and the
 * status reported for missing and binary files.
 */
#include "platform/settings/privateprofile.h"
#include "tests/foundation/scoped_config_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeIni(const QByteArray& bytes)
{
    // A failed ASSERT here returns only from this helper; the calling test keeps running.
    QFile file(privateProfilePath("TELVANE.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readIni()
{
    QFile file(privateProfilePath("TELVANE.INI"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// CRLF line ends, which the delete test expects to keep intact.
const QByteArray kJobs = "; queued by the scanner\r\n"
                         "[Other]\r\n"
                         "Job 3=not this one\r\n"
                         "[ faxjobs ]\r\n"
                         "Job 1=Ann Lee\r\n"
                         "  JOB 3 =  \"Bob  Chan\"  \r\n"
                         "Job 30=Carl\r\n"
                         "Job 3=second copy\r\n";

} // namespace

TEST(PrivateProfile, LivesInTheConfigurationFolder)
{
    ScopedConfigHome home;
    EXPECT_EQ(privateProfilePath("TELVANE.INI"), home.path() + "/TELVANE.INI");
}

TEST(PrivateProfile, ReadsOneKeyOfOneSection)
{
    ScopedConfigHome home;
    writeIni(kJobs);
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"Job 1", "Ann Lee"},
        {"Job 3", "Bob  Chan"}, // case, blanks around names and quotes do not count; first wins
        {"Job 30", "Carl"},
        {"Job 4", "dflt"},
    };
    for (const auto& c : cases) {
        ProfileStatus status{};
        // The status is Ok even when the default is returned for an absent key, because the file
        // itself was read.
        EXPECT_EQ(getPrivateProfileString("FaxJobs", c.key, "dflt", 255, "TELVANE.INI", &status), c.expected) << c.key;
        EXPECT_EQ(status, ProfileStatus::Ok);
    }
}

TEST(PrivateProfile, CutsToTheBufferSize)
{
    ScopedConfigHome home;
    writeIni("[FaxJobs]\nJob 1=" + QByteArray(300, 'x') + "\nJob 2=" + QString(300, QChar(0x738B)).toUtf8() + "\n");
    // A buffer size of 255 leaves 254 characters. The limit counts characters, not bytes, since
    // each U+738B takes three UTF-8 bytes and 254 of them still come back.
    EXPECT_EQ(getPrivateProfileString("FaxJobs", "Job 1", "", 255, "TELVANE.INI"), QString(254, 'x'));
    EXPECT_EQ(getPrivateProfileString("FaxJobs", "Job 2", "", 255, "TELVANE.INI"), QString(254, QChar(0x738B)));
}

TEST(PrivateProfile, DeleteKeepsEveryOtherByte)
{
    ScopedConfigHome home;
    writeIni(kJobs);
    EXPECT_TRUE(deletePrivateProfileKey("FaxJobs", "Job 3", "TELVANE.INI"));
    QByteArray expected = kJobs;
    // Only the matched line is removed, including its CRLF; every other byte stays as it was.
    expected.replace("  JOB 3 =  \"Bob  Chan\"  \r\n", "");
    EXPECT_EQ(readIni(), expected);
    // The second copy of the key now answers; an absent key deletes nothing.
    EXPECT_EQ(getPrivateProfileString("FaxJobs", "Job 3", "", 255, "TELVANE.INI"), "second copy");
    EXPECT_FALSE(deletePrivateProfileKey("FaxJobs", "Job 9", "TELVANE.INI"));
    EXPECT_EQ(readIni(), expected);
}

TEST(PrivateProfile, LastLineWithoutLineEnd)
{
    ScopedConfigHome home;
    writeIni("[FaxJobs]\nJob 1=Ann\nJob 2=Bob");
    EXPECT_EQ(getPrivateProfileString("FaxJobs", "Job 2", "", 255, "TELVANE.INI"), "Bob");
    EXPECT_TRUE(deletePrivateProfileKey("FaxJobs", "Job 2", "TELVANE.INI"));
    // Removing a last line that has no line end leaves the line before it, with its own "\n", as
    // the end of the file.
    EXPECT_EQ(readIni(), "[FaxJobs]\nJob 1=Ann\n");
}

TEST(PrivateProfile, MissingOrBinaryFileGivesTheDefaultAndStaysUntouched)
{
    ScopedConfigHome home;
    ProfileStatus status{};
    EXPECT_EQ(getPrivateProfileString("FaxJobs", "Job 1", "", 255, "TELVANE.INI", &status), "");
    EXPECT_EQ(status, ProfileStatus::Missing);
    // Deleting from a missing file fails and does not create the file.
    EXPECT_FALSE(deletePrivateProfileKey("FaxJobs", "Job 1", "TELVANE.INI", &status));
    EXPECT_EQ(readIni(), "<missing>");

    // The length is given explicitly so the embedded NUL is kept: 10 + 10 text bytes plus 3 binary
    // bytes make 23.
    const QByteArray binary("[FaxJobs]\nJob 1=Ann\n\0\x01\x02", 23);
    writeIni(binary);
    EXPECT_EQ(getPrivateProfileString("FaxJobs", "Job 1", "", 255, "TELVANE.INI", &status), "");
    EXPECT_EQ(status, ProfileStatus::NotText);
    EXPECT_FALSE(deletePrivateProfileKey("FaxJobs", "Job 1", "TELVANE.INI"));
    EXPECT_EQ(readIni(), binary);
}
