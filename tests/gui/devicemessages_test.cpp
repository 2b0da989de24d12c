// What the user is told about a modem's device: the port dialogs' warnings, the messages of a
// Send whose device would not open, and the device picked when the stored one was gone.
#include "app/deviceproblem.h"
#include "base/adexcept_codes.h"
#include "base/edition.h"
#include "platform/devices/devicecheck.h"
#include "platform/devices/tapidevice.h"
#include "platform/platformerror.h"
#include "platform/serial/comport.h"
#include "platform/serial/portlock.h"
#include "platform/widgets/selectiondialogs.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A pseudo-terminal: a terminal device that exists and may be opened, as a modem's would.
struct Pty {
    // Initialised before the constructor body runs. If any of the three calls fails, `slave` stays
    // empty, and the tests that need it stop at their ASSERT on it.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    std::string slave;
    Pty()
    {
        // Each call runs only if the one before succeeded. POSIX requires grantpt and unlockpt
        // before the slave side may be opened, so ptsname is read only after both.
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::ptsname(master);
    }
    ~Pty() { ::close(master); }
};

// Lock files go to a private folder; `Hold` makes a live process (not this one) the holder.
struct DeviceTest : ::testing::Test {
    // Members are built in declaration order, so this folder exists before the constructor points
    // TELVANE_LOCK_DIR at it.
    QTemporaryDir locks;
    // Saved so the destructor can put back the earlier value. qgetenv answers a null array when
    // the variable is unset, which tells "unset" apart from "set to empty" and decides whether to
    // restore it or remove it.
    QByteArray oldLockDir = qgetenv("TELVANE_LOCK_DIR");
    Pty pty;
    // The process named as the lock holder. The destructor kills and reaps it before the lock
    // folder is removed with the other members.
    QProcess holder;

    DeviceTest()
    {
        qputenv("TELVANE_LOCK_DIR", locks.path().toLocal8Bit());
        setEditionLanguage(EditionLanguage::English);
    }
    ~DeviceTest() override
    {
        holder.kill();
        holder.waitForFinished();
        if (oldLockDir.isNull())
            qunsetenv("TELVANE_LOCK_DIR");
        else
            qputenv("TELVANE_LOCK_DIR", oldLockDir);
        // English again for the next test, whatever edition this one switched to.
        setEditionLanguage(EditionLanguage::English);
    }

    // Writes `device`'s lock file as a program that holds it would; answers the lock file.
    QString Hold(const std::string& device)
    {
        // A sleep of 60 seconds lives longer than any test. The expected holder text later reads
        // "process <pid> (sleep)".
        holder.start("sleep", {"60"});
        EXPECT_TRUE(holder.waitForStarted());
        // The name comes from PortLock::LockName, so the file lands exactly where the device check
        // looks for it.
        const QString file = locks.path() + "/" + QString::fromStdString(PortLock::LockName(device));
        QFile lock(file);
        EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
        // The PID is written as ten right-justified ASCII columns and a newline, the text form of
        // HDB UUCP lock files.
        lock.write(QByteArray::number(holder.processId()).rightJustified(10) + "\n");
        return file;
    }

    // Answers the path of a plain file in the private folder. Tests use it where a path must exist
    // but must not be a terminal.
    QString File(const QString& name, const QByteArray& content = "x")
    {
        const QString path = locks.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
};

// Walks the problem kinds in turn: a missing path, a regular file, a device that is not a
// terminal, a free pty, and the same pty once a lock names a live holder.
TEST_F(DeviceTest, ACheckSaysWhyADeviceCannotBeUsed)
{
    ASSERT_FALSE(pty.slave.empty());
    const std::string plainFile = File("modem").toStdString();
    EXPECT_EQ(CheckDevice("/dev/ttyUSB7-absent").Problem, TDeviceProblem::Missing);
    EXPECT_EQ(CheckDevice(plainFile).Problem, TDeviceProblem::NotTerminal);
    // /dev/null exists and is a character device, yet it is no terminal. It must count as
    // NotTerminal, just like the plain file.
    EXPECT_EQ(CheckDevice("/dev/null").Problem, TDeviceProblem::NotTerminal);
    EXPECT_EQ(CheckDevice(pty.slave).Problem, TDeviceProblem::None);
    // The lock is written only after the free check. The same device thus goes from None to Busy
    // solely because of the lock file.
    const QString lock = Hold(pty.slave);
    const TDeviceCheck held = CheckDevice(pty.slave);
    EXPECT_EQ(held.Problem, TDeviceProblem::Busy);
    EXPECT_EQ(held.Holder, "process " + std::to_string(holder.processId()) + " (sleep)");
    EXPECT_EQ(held.LockFile, lock.toStdString());
}

TEST_F(DeviceTest, ADeviceThatWouldNotOpenIsNamedWithTheReasonAndWhatToDo)
{
    ASSERT_FALSE(pty.slave.empty());
    const QString device = QString::fromStdString(pty.slave);
    const QString lock = Hold(pty.slave);
    const QString pid = QString::number(holder.processId());
    // Each case maps an open failure, given by its library code and errno, to the full sentence
    // shown to the user. Only the EIO case reuses the error's own text, as the start of the
    // message. The other cases ignore that text and build their sentence from the device path.
    const struct {
        PlatformError error;
        QString expected;
    } cases[] = {
        {PlatformError(ecBadId, ENOENT, "gone"),
         "The modem's device " + device
             + " does not exist. Is the modem plugged in and switched on? Or choose another modem with Setting, "
               "Select port."},
        {PlatformError(ecAlreadyOpen, EBUSY, "held"),
         "The modem's device " + device + " is in use by process " + pid + " (sleep) (lock file " + lock
             + "). Close that program or wait until it has finished, or choose another modem with Setting, Select "
               "port."},
        {PlatformError(ecAccessDenied, EACCES, "denied"), DevicePermissionMessage(pty.slave)},
        {PlatformError(ecDefault, EIO, device.toStdString() + ": Input/output error"),
         device
             + ": Input/output error. Check that the modem is connected and its device path is right, or choose it "
               "again with Setting, Select port."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceOpenProblem(c.error, pty.slave), c.expected) << c.error.what();
    // Held open by a program that keeps no lock file: no process to name.
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(DeviceOpenProblem(PlatformError(ecAlreadyOpen, EWOULDBLOCK, "held"), pty.slave),
              device
                  + " is in use by another program. Close that program or wait until it has finished, or choose "
                    "another modem with Setting, Select port.");
}

// For each edition, both fixed lines must appear among the dialog's labels. The reason for the
// configured path comes from Reason(), and Warning() stays empty because no path was typed.
TEST_F(DeviceTest, ThePortDialogKeepsItsTwoLinesAndSaysWhichPortAndWhy)
{
    for (const auto& [language, lines, reason] :
         {std::tuple{EditionLanguage::English,
                     QStringList{"The configured serial port is not valid.", "Please choose another port."},
                     QString("/dev/ttyUSB7 does not exist. Is the modem plugged in?")},
          std::tuple{EditionLanguage::SimplifiedChinese,
                     QStringList{QString::fromUtf8("配置的串行端口不正确."), QString::fromUtf8("请选择另一个端口号.")},
                     QString::fromUtf8("/dev/ttyUSB7 不存在。调制解调器是否已连接？")}}) {
        setEditionLanguage(language);
        // An empty device list, with a configured path that does not exist.
        PortSelectDialog dialog({}, "/dev/ttyUSB7");
        QStringList shown;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            shown << label->text();
        EXPECT_TRUE(shown.contains(lines[0]) && shown.contains(lines[1])) << shown.join("|").toStdString();
        EXPECT_EQ(dialog.Reason(), reason);
        EXPECT_TRUE(dialog.Warning().isEmpty());
    }
}

TEST_F(DeviceTest, ATypedPathIsCheckedAndMayBeKept)
{
    ASSERT_FALSE(pty.slave.empty());
    const QString plainFile = File("modem");
    DeviceSelectDialog select({{"Modem A", "/dev/ttyA"}}, "Modem A");
    PortSelectDialog port({{"Modem A", "/dev/ttyA"}}, "/dev/ttyA");
    const struct {
        QString typed;
        QString warning;
    } cases[] = {
        {"/dev/ttyACM9-absent", "/dev/ttyACM9-absent does not exist. Is the modem plugged in?"},
        {plainFile, plainFile + " is not a terminal device, so no modem answers there."},
        {QString::fromStdString(pty.slave), {}},
    };
    // Each typed path is given to both dialogs. The pty is the only case with no warning.
    for (const auto& c : cases) {
        select.SetTypedPath(c.typed);
        port.SetTypedPath(c.typed);
        EXPECT_EQ(select.Warning(), c.warning);
        EXPECT_EQ(port.Warning(), c.warning);
        // Warned, not refused: OK keeps the typed path.
        EXPECT_TRUE(select.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
        EXPECT_TRUE(port.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
        // A typed path wins over the listed entry: the select dialog answers it as the chosen
        // name, and the port dialog answers it as the path.
        EXPECT_EQ(select.SelectedName(), c.typed.toStdString());
        EXPECT_EQ(port.SelectedPath(), c.typed.toStdString());
    }
}

// A stored modem that is gone makes the port ask; the answer is the modem from then on (the
// main window stores the line device's choice when the port opens).
TEST_F(DeviceTest, TheDevicePickedWhenTheStoredOneWasGoneBecomesTheChoice)
{
    ASSERT_FALSE(pty.slave.empty());
    TApdComPort port;
    port.SetAutoOpen(false);
    std::string asked;
    // The prompt records which configured path it was asked about, then answers with the pty as
    // the user's pick.
    port.SetPortPrompt([&](const std::string& configured) {
        asked = configured;
        return std::optional<std::string>(pty.slave);
    });
    TApdTapiDevice line;
    line.SetComPort(&port);
    // No devices are listed, so the stored path matches nothing.
    line.SetDeviceSource([] { return std::vector<TDeviceInfo>{}; });
    line.SetSelectedDevice("/dev/ttyUSB7-absent");
    line.ConfigAndOpen();
    EXPECT_EQ(asked, "/dev/ttyUSB7-absent");
    EXPECT_EQ(line.SelectedDevice(), pty.slave);
    EXPECT_TRUE(line.CancelCall());
}

} // namespace
