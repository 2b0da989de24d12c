/*
 * Checks the device and port selection dialogs without a display. The parameterised suite compares
 * titles, warning lines and button captions in both edition languages. The remaining tests drive
 * each dialog's choice through its list widget and through a typed path. main creates the
 * QApplication the widgets need before gtest runs.
 */
#include "base/edition.h"
#include "platform/widgets/selectiondialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

void app() {}

QStringList buttonTexts(QDialog& dialog)
{
    QStringList texts;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    // Sorting makes the comparison independent of the order in which the dialog created its
    // buttons; the expected lists are sorted too.
    texts.sort();
    return texts;
}

// The lines a user reads: the warning labels stay empty until a device needs one.
QStringList labelTexts(QDialog& dialog)
{
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

// Each entry pairs a display name with its device path; DeviceSelectDialog preselects by name,
// PortSelectDialog by path.
const std::vector<TDeviceInfo> Devices{{"usb-Acme_Fax_Modem-if00", "/dev/ttyUSB0"}, {"ttyS0", "/dev/ttyS0"}};

struct EditionTexts {
    EditionLanguage language;
    const char* deviceCaption;
    const char* portCaption;
    QStringList portLines;
    QStringList buttons;
};

} // namespace

class SelectionDialogs : public ::testing::TestWithParam<EditionTexts>
{
};

TEST_P(SelectionDialogs, CarryTheEditionsTexts)
{
    app();
    const EditionTexts& expected = GetParam();
    setEditionLanguage(expected.language);
    DeviceSelectDialog device(Devices, "ttyS0");
    EXPECT_EQ(device.windowTitle(), QString::fromUtf8(expected.deviceCaption));
    EXPECT_EQ(buttonTexts(device), expected.buttons);
    PortSelectDialog port(Devices, "/dev/ttyS0");
    EXPECT_EQ(port.windowTitle(), QString::fromUtf8(expected.portCaption));
    EXPECT_EQ(labelTexts(port), expected.portLines);
    EXPECT_EQ(buttonTexts(port), expected.buttons);
    // The language setting is global, so restoring English keeps later tests on the default;
    // because the checks above use EXPECT, this reset still runs when one of them fails.
    setEditionLanguage(EditionLanguage::English);
}

INSTANTIATE_TEST_SUITE_P(
    BothEditions, SelectionDialogs,
    ::testing::Values(EditionTexts{EditionLanguage::English,
                                   "Device Selection",
                                   "Select Port",
                                   {"The configured serial port is not valid.", "Please choose another port."},
                                   QStringList{"Cancel", "OK"}},
                      EditionTexts{
                          EditionLanguage::SimplifiedChinese,
                          "选择设备",
                          "选择端口",
                          {QString::fromUtf8("配置的串行端口不正确."), QString::fromUtf8("请选择另一个端口号.")},
                          QStringList{QString::fromUtf8("取消"), QString::fromUtf8("确定")}}),
    [](const ::testing::TestParamInfo<EditionTexts>& info) {
        // gtest test names may hold only letters, digits and underscores, so each language maps to
        // a plain ASCII suffix.
        return info.param.language == EditionLanguage::English ? std::string("English") : std::string("Chinese");
    });

TEST(SelectionDialogsChoice, PreselectTheCurrentDeviceAndHandItBack)
{
    app();
    DeviceSelectDialog device(Devices, "ttyS0");
    EXPECT_EQ(device.SelectedName(), "ttyS0");
    // Row 0 is the first entry of Devices, so the selection follows the list's order.
    device.findChild<QListWidget*>()->setCurrentRow(0);
    EXPECT_EQ(device.SelectedName(), "usb-Acme_Fax_Modem-if00");
    PortSelectDialog port(Devices, "/dev/ttyS0");
    EXPECT_EQ(port.SelectedPath(), "/dev/ttyS0");
    // With no devices nothing can be chosen, so the configured path is not handed back and OK
    // stays disabled.
    PortSelectDialog empty({}, "/dev/ttyS9");
    EXPECT_EQ(empty.SelectedPath(), "");
    EXPECT_FALSE(empty.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST(SelectionDialogsChoice, ADeviceTheListDoesNotShowCanBeTypedByItsPath)
{
    app();
    const struct {
        QString typed;
        std::string chosen; // empty: the list's choice (or none) stands
    } cases[] = {
        {"/dev/ttyACM0", "/dev/ttyACM0"}, {"  /dev/pts/7 ", "/dev/pts/7"}, {"ttyACM0", ""}, // only absolute paths
    };
    // Each typed text is tried on a device dialog with an empty list and on a port dialog that
    // starts with /dev/ttyS0 selected; the spaces around /dev/pts/7 are trimmed before the path is
    // accepted.
    for (const auto& c : cases) {
        DeviceSelectDialog device({}, "");
        QPushButton* ok = device.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        device.SetTypedPath(c.typed);
        EXPECT_EQ(device.SelectedName(), c.chosen) << c.typed.toStdString();
        // OK is enabled exactly when the typed text produced a device.
        EXPECT_EQ(ok->isEnabled(), !c.chosen.empty());
        PortSelectDialog port(Devices, "/dev/ttyS0");
        port.SetTypedPath(c.typed);
        EXPECT_EQ(port.SelectedPath(), c.chosen) << c.typed.toStdString();
    }
    DeviceSelectDialog listed(Devices, "ttyS0");
    listed.SetTypedPath("/dev/ttyACM0");
    EXPECT_EQ(listed.SelectedName(), "/dev/ttyACM0"); // typed wins over the list
}

// The application lives on main's stack, so that it is gone (with Qt's font caches) before the
// leak check runs at exit.
int main(int argc, char** argv)
{
    // The offscreen platform lets the widgets be created where no display server is available.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // test discovery runs without the test's environment
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
