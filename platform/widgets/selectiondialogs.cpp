/*
 * Builds the two Qt dialogs through which the serial layer asks the user for a device. One is a
 * list of line devices with an optional typed path. The other is a port picker shown for a
 * configured port that cannot be used. Both take their captions from one text table chosen by
 * edition, share an OK/Cancel box and fill hidden warning labels through DeviceWarning. Only
 * absolute typed paths count. InstallSelectionDialogs hands lambdas to TApdTapiDevice and
 * TApdComPort that run each dialog modally and turn Cancel or an empty choice into std::nullopt.
 */
#include "platform/widgets/selectiondialogs.h"

#include "base/edition.h"
#include "platform/devices/tapidevice.h"
#include "platform/serial/comport.h"
#include "platform/widgets/devicewarning.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every caption the two dialogs show, held as UTF-8 bytes; each field goes through
// QString::fromUtf8 where it is used, so both tables must stay UTF-8 encoded.
struct Texts {
    const char* deviceCaption;
    const char* portCaption;
    const char* portLine1;
    const char* portLine2;
    const char* ok;
    const char* cancel;
    const char* typedPath;
};

constexpr Texts English{"Device Selection",
                        "Select Port",
                        "The configured serial port is not valid.",
                        "Please choose another port.",
                        "OK",
                        "Cancel",
                        "Or type the device's path (a USB modem's /dev/ttyACM0, a pseudo-terminal):"};
constexpr Texts Chinese{"选择设备",
                        "选择端口",
                        "配置的串行端口不正确.",
                        "请选择另一个端口号.",
                        "确定",
                        "取消",
                        "或输入设备路径（例如 USB 调制解调器的 /dev/ttyACM0、伪终端）："};

// The table is chosen on each call, so it follows isChineseEdition() at the moment a dialog is
// built.
const Texts& texts()
{
    return isChineseEdition() ? Chinese : English;
}

// Both dialogs share this box: the Ok and Cancel captions are replaced by the edition's texts, and
// accepted/rejected close the dialog so exec() returns Accepted or Rejected.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(texts().ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(texts().cancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A typed device path: absolute, or nothing.
std::string typedPath(const QString& text)
{
    // Only a leading '/' is checked after trimming: "  /dev/ttyS1 " gives "/dev/ttyS1", while
    // "ttyS1" or "~/modem" give an empty string, which every caller treats as no typed path.
    const QString path = text.trimmed();
    return path.startsWith(QLatin1Char('/')) ? path.toStdString() : std::string();
}

// A label for what is known against a device; hidden while there is nothing.
QLabel* warningLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("deviceWarning"));
    label->hide();
    return label;
}

void showWarning(QLabel* label, const std::string& path)
{
    // An empty path never reaches DeviceWarning, and the label is shown only while the text is
    // non-empty, so clearing the path hides it again.
    const QString warning = path.empty() ? QString() : DeviceWarning(path);
    label->setText(warning);
    label->setVisible(!warning.isEmpty());
}

QString itemText(const TDeviceInfo& device)
{
    const QString name = QString::fromStdString(device.Name);
    // A device whose name equals its path shows once; otherwise name "Modem" with path
    // "/dev/ttyACM0" shows as "Modem  (/dev/ttyACM0)".
    return device.Name == device.Path ? name : name + "  (" + QString::fromStdString(device.Path) + ")";
}

} // namespace

DeviceSelectDialog::DeviceSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& current,
                                       QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)), path_(new QLineEdit(this)), warning_(warningLabel(this)),
      devices_(devices)
{
    setWindowTitle(QString::fromUtf8(texts().deviceCaption));
    path_->setPlaceholderText(QStringLiteral("/dev/ttyACM0"));
    for (const TDeviceInfo& device : devices_)
        list_->addItem(itemText(device));
    // Row 0 stays selected when no device is named `current`; with duplicate names the last match
    // wins, because the loop does not stop at the first.
    int row = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].Name == current)
            row = static_cast<int>(i);
    // An empty list gets no current row, so SelectedName can only return a typed path.
    if (!devices_.empty())
        list_->setCurrentRow(row);
    auto* buttons = okCancel(this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // With no listed device OK starts disabled, and only the textChanged handler below can enable
    // it, once an absolute path is typed.
    ok->setEnabled(!devices_.empty());
    // A typed path is checked as it is typed; the user is warned but may keep it (a modem that
    // is switched off or plugged in later is still the right choice).
    connect(path_, &QLineEdit::textChanged, this, [this, ok] {
        const std::string typed = typedPath(path_->text());
        // OK follows the list as well as the path: while devices are listed it stays enabled even
        // when the typed text is not absolute.
        ok->setEnabled(!devices_.empty() || !typed.empty());
        showWarning(warning_, typed);
    });
    // A double-click accepts with the clicked row current, so SelectedName returns that device
    // unless a path is also typed.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* pathLabel = new QLabel(QString::fromUtf8(texts().typedPath), this);
    pathLabel->setWordWrap(true);
    pathLabel->setBuddy(path_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(pathLabel);
    layout->addWidget(path_);
    layout->addWidget(warning_);
    layout->addWidget(buttons);
    resize(420, 300);
}

void DeviceSelectDialog::SetTypedPath(const QString& path)
{
    path_->setText(path);
}

QString DeviceSelectDialog::Warning() const
{
    return warning_->text();
}

std::string DeviceSelectDialog::SelectedName() const
{
    // A typed path wins: it names a device the list does not show.
    const std::string typed = typedPath(path_->text());
    if (!typed.empty())
        return typed;
    const int row = list_->currentRow();
    // currentRow is -1 when nothing is selected; the bounds check maps that, and any row past
    // devices_, to an empty name.
    return row >= 0 && row < static_cast<int>(devices_.size()) ? devices_[static_cast<std::size_t>(row)].Name
                                                               : std::string();
}

PortSelectDialog::PortSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& configured,
                                   QWidget* parent)
    : QDialog(parent), ports_(new QComboBox(this)), reason_(warningLabel(this)), warning_(warningLabel(this)),
      configured_(configured), devices_(devices)
{
    setWindowTitle(QString::fromUtf8(texts().portCaption));
    // A device the list does not show can be typed in by its path.
    ports_->setEditable(true);
    // NoInsert keeps typed text out of the item list, so the indexes of ports_ stay aligned with
    // devices_, which SelectedPath relies on.
    ports_->setInsertPolicy(QComboBox::NoInsert);
    for (const TDeviceInfo& device : devices_)
        ports_->addItem(itemText(device));
    // Matched by path, not by name; a later match overrides an earlier one, and with no match the
    // combo keeps its default current item.
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].Path == configured)
            ports_->setCurrentIndex(static_cast<int>(i));
    auto* buttons = okCancel(this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // The two lines say only that the port is not valid; the third says which one and why.
    showWarning(reason_, configured);
    auto check = [this, ok] {
        const std::string path = SelectedPath();
        ok->setEnabled(!path.empty());
        // Warned, not refused: the user may keep a device that is not there yet.
        showWarning(warning_, path == configured_ ? std::string() : path);
    };
    // Runs once before any edit, so OK and the warning reflect the preselected item from the
    // start.
    check();
    connect(ports_, &QComboBox::editTextChanged, this, check);
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize fixes the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QLabel(QString::fromUtf8(texts().portLine1), this));
    layout->addWidget(new QLabel(QString::fromUtf8(texts().portLine2), this));
    layout->addWidget(reason_);
    layout->addWidget(ports_);
    layout->addWidget(warning_);
    layout->addWidget(buttons);
    ports_->setMinimumWidth(320);
}

void PortSelectDialog::SetTypedPath(const QString& path)
{
    ports_->setEditText(path);
}

QString PortSelectDialog::Reason() const
{
    return reason_->text();
}

QString PortSelectDialog::Warning() const
{
    return warning_->text();
}

std::string PortSelectDialog::SelectedPath() const
{
    const int index = ports_->currentIndex();
    const bool listed = index >= 0 && index < static_cast<int>(devices_.size());
    // A listed item counts only while the edit text still equals its display text; typing over
    // "Modem  (/dev/ttyACM0)" with "/dev/ttyACM1" switches to the typed path, which must then be
    // absolute.
    if (listed && ports_->currentText() == ports_->itemText(index))
        return devices_[static_cast<std::size_t>(index)].Path;
    return typedPath(ports_->currentText());
}

void InstallSelectionDialogs()
{
    // A new modal dialog is built for each call; an accepted dialog with an empty SelectedName is
    // treated like Cancel.
    TApdTapiDevice::SetDefaultDeviceChooser(
        [](const std::vector<TDeviceInfo>& devices, const std::string& current) -> std::optional<std::string> {
            DeviceSelectDialog dialog(devices, current);
            if (dialog.exec() != QDialog::Accepted || dialog.SelectedName().empty())
                return std::nullopt;
            return dialog.SelectedName();
        });
    TApdComPort::SetDefaultPortPrompt([](const std::string& configured) -> std::optional<std::string> {
        // The port prompt fetches the device list anew through ListDevices each time, whereas the
        // device chooser is handed its list by the caller.
        PortSelectDialog dialog(ListDevices(), configured);
        if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().empty())
            return std::nullopt;
        return dialog.SelectedPath();
    });
}
