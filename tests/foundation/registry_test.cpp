/*
 * Tests TRegistry, which maps key paths starting with Software onto settings files in the
 * configuration folder. The second part of the path names a folder, the third a .conf file, and a
 * further part a group in that file. Values keep their types when written and read back through a
 * new object. Reading the wrong type, or an absent integer, raises ERegistryException, while
 * hand-written files, unwritable folders, files the reader did not fully take in, and values with
 * commas are each tested.
 */
#include "platform/settings/registry.h"
#include "tests/foundation/scoped_config_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(Registry, KeyPathsMapOntoSettingsFilesAndGroups)
{
    ScopedConfigHome home;
    // A leading backslash and the case of "Software" make no difference, a fourth part is not part
    // of the file name, and any root other than Software gives an empty path.
    EXPECT_EQ(TRegistry::FileForKey("Software\\RUV\\Telvane"), home.path() + "/RUV/Telvane.conf");
    EXPECT_EQ(TRegistry::FileForKey("\\Software\\Z310\\RudOvu_Z310\\Fax"), home.path() + "/Z310/RudOvu_Z310.conf");
    EXPECT_EQ(TRegistry::FileForKey("SOFTWARE\\Z310\\Other"), home.path() + "/Z310/Other.conf");
    EXPECT_EQ(TRegistry::FileForKey("Hardware\\X"), QString());
}

TEST(Registry, ValuesKeepTheirTypes)
{
    ScopedConfigHome home;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", true));
        // Values that look like line lists or type prefixes must still come back as plain strings.
        reg.WriteString("FaxList", "101\nAnn\n102\n\n");
        reg.WriteString("Tricky", "dword:00000005");
        reg.WriteString("Chinese", QString::fromUtf8("接收者, 王"));
        reg.WriteInteger("FaxClass", -1);
        reg.WriteBool("EnhText", true);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", false));
    EXPECT_EQ(reg.ReadString("FaxList"), "101\nAnn\n102\n\n");
    EXPECT_EQ(reg.ReadString("Tricky"), "dword:00000005");
    EXPECT_EQ(reg.ReadString("Chinese"), QString::fromUtf8("接收者, 王"));
    EXPECT_EQ(reg.ReadInteger("FaxClass"), -1);
    EXPECT_TRUE(reg.ReadBool("EnhText"));
    // An absent string reads as empty without raising, unlike an absent integer.
    EXPECT_EQ(reg.ReadString("Absent"), QString());
    EXPECT_FALSE(reg.ValueExists("Absent"));
}

TEST(Registry, WrongTypeOrAbsentIntegerRaises)
{
    ScopedConfigHome home;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", true));
    reg.WriteInteger("FaxList", 7);
    reg.WriteString("FaxClass", "3");
    EXPECT_THROW(reg.ReadString("FaxList"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("FaxClass"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Absent"), ERegistryException);
    try {
        reg.ReadString("FaxList");
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'FaxList'");
    }
}

TEST(Registry, ReadsWhatAnotherProgramWroteByHand)
{
    ScopedConfigHome home;
    QDir().mkpath(home.path() + "/Z310");
    QFile file(home.path() + "/Z310/RudOvu_Z310.conf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Fax]\nFilepath=/home/ann/scans\nFilename=page1\n");
    file.close();

    TRegistry reg;
    // Opening without create fails for a group the file lacks; the existing Fax group opens.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Z310\\RudOvu_Z310\\Other", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Z310\\RudOvu_Z310\\Fax", false));
    EXPECT_EQ(reg.ReadString("Filepath"), "/home/ann/scans");
    EXPECT_EQ(reg.ReadString("Filename"), "page1");
}

TEST(Registry, UnwritableKeyRaises)
{
    ScopedConfigHome home;
    QDir().mkpath(home.path() + "/RUV");
    // The folder is made read-only for its owner. OpenKey still succeeds, and only the write is
    // expected to fail.
    QFile::setPermissions(home.path() + "/RUV", QFile::ReadOwner | QFile::ExeOwner);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", true));
    // An account that ignores folder permissions could still write, so the test is skipped.
    if (QFileInfo(home.path() + "/RUV").isWritable())
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_THROW(reg.WriteString("FaxList", "1\n\n"), ERegistryException);
}

namespace {

// EXPECT is used instead of ASSERT because gtest's ASSERT can only appear in functions returning
// void.
QByteArray writeSettingsFile(const QString& home, const QByteArray& bytes)
{
    QDir().mkpath(home + "/RUV");
    QFile file(home + "/RUV/Telvane.conf");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
}

QByteArray settingsFileBytes(const QString& home)
{
    QFile file(home + "/RUV/Telvane.conf");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A rewrite would drop what the reader did not take in, so such a file is refused before any
// change: the write reports failure and nothing was written (no "failed" after a change).
TEST(Registry, FileTheReaderDidNotFullyUnderstandIsNeverRewritten)
{
    // The cases are a line that is not a setting, an unclosed section header, and a comment line.
    const QByteArray cases[] = {
        "[General]\nFaxList=\"101\\nAnn\\n\"\nthis line is not a setting\n",
        "[General\nFaxList=\"101\\nAnn\\n\"\n",
        "; numbers of the sales office\n[General]\nFaxList=\"101\\nAnn\\n\"\n",
    };
    for (const QByteArray& content : cases) {
        ScopedConfigHome home;
        writeSettingsFile(home.path(), content);
        {
            // Read once before, as at start-up: the reader keeps the file and its errors quiet.
            TRegistry first;
            ASSERT_TRUE(first.OpenKey("Software\\RUV\\Telvane", false));
            // Reading still works even for such files.
            EXPECT_EQ(first.ReadString("FaxList"), "101\nAnn\n");
        }
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", true));
        try {
            reg.WriteString("FaxList", "102\n\n");
            ADD_FAILURE() << "written: " << content.constData();
        } catch (const ERegistryException& e) {
            // The error message must name the settings file.
            EXPECT_NE(std::string(e.what()).find((home.path() + "/RUV/Telvane.conf").toStdString()), std::string::npos)
                << e.what();
        }
        // A second write of another type is refused in the same way.
        EXPECT_THROW(reg.WriteInteger("FaxClass", 1), ERegistryException);
        // The file's bytes are unchanged after both refused writes.
        EXPECT_EQ(settingsFileBytes(home.path()), content);
    }
}

TEST(Registry, ValueWithCommasReadsBackExactly)
{
    ScopedConfigHome home;
    // Commas and the blanks around them must survive reading and a rewrite.
    writeSettingsFile(home.path(), "[General]\nA=Smith,John\nB=a , b,,c\n");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", true));
        EXPECT_EQ(reg.ReadString("A"), "Smith,John");
        EXPECT_EQ(reg.ReadString("B"), "a , b,,c");
        reg.WriteString("C", "1,2, 3 ,");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\RUV\\Telvane", false));
    EXPECT_EQ(reg.ReadString("A"), "Smith,John"); // also after the file was rewritten
    EXPECT_EQ(reg.ReadString("B"), "a , b,,c");
    EXPECT_EQ(reg.ReadString("C"), "1,2, 3 ,");
}
