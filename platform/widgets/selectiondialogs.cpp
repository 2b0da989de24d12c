#include "platform/widgets/selectiondialogs.h"

#include "base/edition.h"
#include "platform/devices/tapidevice.h"
#include "platform/serial/comport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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

const Texts& texts()
{
    return isChineseEdition() ? Chinese : English;
}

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
    const QString path = text.trimmed();
    return path.startsWith(QLatin1Char('/')) ? path.toStdString() : std::string();
}

QString itemText(const TDeviceInfo& device)
{
    const QString name = QString::fromStdString(device.Name);
    return device.Name == device.Path ? name : name + "  (" + QString::fromStdString(device.Path) + ")";
}

} // namespace

DeviceSelectDialog::DeviceSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& current,
                                       QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)), path_(new QLineEdit(this)), devices_(devices)
{
    setWindowTitle(QString::fromUtf8(texts().deviceCaption));
    path_->setPlaceholderText(QStringLiteral("/dev/ttyACM0"));
    for (const TDeviceInfo& device : devices_)
        list_->addItem(itemText(device));
    int row = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].Name == current)
            row = static_cast<int>(i);
    if (!devices_.empty())
        list_->setCurrentRow(row);
    auto* buttons = okCancel(this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(!devices_.empty());
    connect(path_, &QLineEdit::textChanged, this,
            [this, ok] { ok->setEnabled(!devices_.empty() || !typedPath(path_->text()).empty()); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* pathLabel = new QLabel(QString::fromUtf8(texts().typedPath), this);
    pathLabel->setWordWrap(true);
    pathLabel->setBuddy(path_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(pathLabel);
    layout->addWidget(path_);
    layout->addWidget(buttons);
    resize(420, 300);
}

void DeviceSelectDialog::SetTypedPath(const QString& path)
{
    path_->setText(path);
}

std::string DeviceSelectDialog::SelectedName() const
{
    // A typed path wins: it names a device the list does not show.
    const std::string typed = typedPath(path_->text());
    if (!typed.empty())
        return typed;
    const int row = list_->currentRow();
    return row >= 0 && row < static_cast<int>(devices_.size()) ? devices_[static_cast<std::size_t>(row)].Name
                                                               : std::string();
}

PortSelectDialog::PortSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& configured,
                                   QWidget* parent)
    : QDialog(parent), ports_(new QComboBox(this)), devices_(devices)
{
    setWindowTitle(QString::fromUtf8(texts().portCaption));
    // A device the list does not show can be typed in by its path.
    ports_->setEditable(true);
    ports_->setInsertPolicy(QComboBox::NoInsert);
    for (const TDeviceInfo& device : devices_)
        ports_->addItem(itemText(device));
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].Path == configured)
            ports_->setCurrentIndex(static_cast<int>(i));
    auto* buttons = okCancel(this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(!SelectedPath().empty());
    connect(ports_, &QComboBox::editTextChanged, this, [this, ok] { ok->setEnabled(!SelectedPath().empty()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(texts().portLine1), this));
    layout->addWidget(new QLabel(QString::fromUtf8(texts().portLine2), this));
    layout->addWidget(ports_);
    layout->addWidget(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void PortSelectDialog::SetTypedPath(const QString& path)
{
    ports_->setEditText(path);
}

std::string PortSelectDialog::SelectedPath() const
{
    const int index = ports_->currentIndex();
    const bool listed = index >= 0 && index < static_cast<int>(devices_.size());
    if (listed && ports_->currentText() == ports_->itemText(index))
        return devices_[static_cast<std::size_t>(index)].Path;
    return typedPath(ports_->currentText());
}

void InstallSelectionDialogs()
{
    TApdTapiDevice::SetDefaultDeviceChooser(
        [](const std::vector<TDeviceInfo>& devices, const std::string& current) -> std::optional<std::string> {
            DeviceSelectDialog dialog(devices, current);
            if (dialog.exec() != QDialog::Accepted || dialog.SelectedName().empty())
                return std::nullopt;
            return dialog.SelectedName();
        });
    TApdComPort::SetDefaultPortPrompt([](const std::string& configured) -> std::optional<std::string> {
        PortSelectDialog dialog(ListDevices(), configured);
        if (dialog.exec() != QDialog::Accepted || dialog.SelectedPath().empty())
            return std::nullopt;
        return dialog.SelectedPath();
    });
}
