// Where the scanned page is found, and the working files a closing main window deletes.
#include "app/deviceproblem.h"
#include "app/scanpage.h"
#include "tests/gui/gui_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <grp.h>
#include <unistd.h>

namespace {

// Writes the folder and base name that ReadScanLocation reads back as the scanner record, creating
// the scanner key if it is not there yet.
void StoreScanner(const QString& folder, const QString& name)
{
    TRegistry reg;
    reg.OpenKey(kScannerKey, true);
    reg.WriteString("Filepath", folder);
    reg.WriteString("Filename", name);
}

// Creates an empty file, making its parent folders first so that paths under fax/ can be made. A
// file that cannot be opened fails the test and names the path.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Runs the test in a folder of its own, so the relative working files are its own.
struct InTempFolder {
    // Declared before old, so the folder exists before the constructor makes it the working
    // folder.
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    InTempFolder() { QDir::setCurrent(dir.path()); }
    // Restores the old working folder in the destructor body, which runs before the members are
    // destroyed, so the temporary folder is no longer current when QTemporaryDir removes it.
    ~InTempFolder() { QDir::setCurrent(old); }
};

using ScanPageTest = GuiTest;

TEST_F(ScanPageTest, FolderGetsExactlyOneFinalSlash)
{
    // Both spellings must give the same single final slash; Base then adds the name and a dot, so
    // "/home/u/scans" with "page" gives "/home/u/scans/page.".
    for (const QString folder : {"/home/u/scans", "/home/u/scans/"}) {
        StoreScanner(folder, "page");
        const TScanLocation scan = ReadScanLocation();
        EXPECT_TRUE(scan.Recorded);
        EXPECT_EQ(scan.ScanPath, "/home/u/scans/");
        EXPECT_EQ(scan.Base(), "/home/u/scans/page.");
    }
}

TEST_F(ScanPageTest, NothingRecordedLooksInTheRootAndCleansOnlyItsOwnFolder)
{
    // With no record, the folder comes out as "/" and the name as empty, so Base plus "bmp" is
    // "/.bmp". Only the three relative names are cleaned; nothing under the root is listed.
    const TScanLocation scan = ReadScanLocation();
    EXPECT_FALSE(scan.Recorded);
    EXPECT_EQ(scan.Base() + "bmp", "/.bmp");
    EXPECT_EQ(WorkingFiles(scan), (QStringList{"APDFAX.HIS", "TELVANE.LOG", "TELVANE.TRC"}));
    EXPECT_TRUE(ScannerSettingsFile().endsWith("/Z310/RudOvu_Z310.conf")) << ScannerSettingsFile().toStdString();
}

TEST_F(ScanPageTest, ClosingTheMainWindowDeletesTheWorkingFilesOnly)
{
    // The relative working files below are created and deleted in this temporary folder, not in
    // the folder the test was started from.
    InTempFolder cwd;
    QTemporaryDir scans;
    const QString dir = scans.path() + "/";
    StoreScanner(scans.path(), "page");
    const QStringList deleted{
        "APDFAX.HIS",
        "TELVANE.LOG",
        "TELVANE.TRC",
        dir + "page.APF",
        dir + "APDFAX.HIS",
        dir + "fax/TELVANE.TRC",
        dir + "fax/FAXCOVER1.bmp",
        dir + "fax/fax7.apf",
        dir + "fax/bfax12.apf",
        dir + "fax/conver199.bmp",
    };
    // Names close to the deleted ones that the cleanup must leave alone, including the scanned
    // page itself.
    const QStringList kept{dir + "page.bmp", dir + "other.APF", dir + "fax/fax200.bmp", dir + "fax/fax07.apf"};
    for (const QString& f : deleted + kept)
        Touch(f);

    TtvMain& main = CreateMain();
    main.show();
    // The window reads the record written above and adds the final slash, so its folder equals
    // dir.
    EXPECT_EQ(main.ScanLocation().ScanPath, dir);
    // The exit handler is the closing path that runs the cleanup checked below.
    main.tvExitClick();
    for (const QString& f : deleted)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    for (const QString& f : kept)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
}

TEST_F(ScanPageTest, MessagesNameTheFileTheRecordAndTheGroup)
{
    const QString noPage = NoScannedPageMessage(ReadScanLocation());
    EXPECT_TRUE(noPage.contains("/.bmp")) << noPage.toStdString();
    // The message for a missing page names the file it looked for, the scanner settings file, the
    // value to set and its group.
    EXPECT_TRUE(noPage.contains(ScannerSettingsFile())) << noPage.toStdString();
    EXPECT_TRUE(noPage.contains("Filepath") && noPage.contains("[Fax]")) << noPage.toStdString();

    QTemporaryDir dir;
    const QString device = dir.path() + "/ttyS9";
    Touch(device);
    // Touch made the device file with the effective group, so the message must name that group; a
    // path that does not exist falls back to dialout.
    const QString ownGroup = QString::fromLocal8Bit(getgrgid(getegid())->gr_name);
    const QString denied = DevicePermissionMessage(device.toStdString());
    EXPECT_TRUE(denied.contains(device)) << denied.toStdString();
    EXPECT_TRUE(denied.contains("group " + ownGroup)) << denied.toStdString();
    EXPECT_TRUE(DevicePermissionMessage("/nonexistent/ttyS0").contains("group dialout"));

    setEditionLanguage(EditionLanguage::SimplifiedChinese);
    EXPECT_TRUE(DevicePermissionMessage(device.toStdString()).startsWith(QString::fromUtf8("无权打开")));
    // Switched back so that later tests see the English texts.
    setEditionLanguage(EditionLanguage::English);
}

} // namespace
