#pragma once

#include "platform/devices/devicelist.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The two selection dialogs of the serial layer, with the edition's texts.

// "Device Selection": a list of the modems to choose from, or a device typed in by its path.
class DeviceSelectDialog : public QDialog
{
    Q_OBJECT
public:
    DeviceSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& current, QWidget* parent = nullptr);
    // The typed path when one is typed (absolute paths only), else the selected device's name;
    // empty when there is neither.
    std::string SelectedName() const;
    void SetTypedPath(const QString& path);
    // What is known against the typed device (missing, not a terminal ...); empty when nothing.
    QString Warning() const;

private:
    QListWidget* list_;
    QLineEdit* path_;
    QLabel* warning_;
    std::vector<TDeviceInfo> devices_;
};

// "Select Port": shown when the configured serial port cannot be used. Its list can also be
// typed into, for a device it does not show.
class PortSelectDialog : public QDialog
{
    Q_OBJECT
public:
    PortSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& configured, QWidget* parent = nullptr);
    // The chosen device's path, or the typed one (absolute paths only); empty when there is none.
    std::string SelectedPath() const;
    void SetTypedPath(const QString& path);
    // Why the configured device cannot be used, and what is known against another one typed or
    // chosen; empty when nothing.
    QString Reason() const;
    QString Warning() const;

private:
    QComboBox* ports_;
    QLabel* reason_;
    QLabel* warning_;
    std::string configured_;
    std::vector<TDeviceInfo> devices_;
};

// Makes the line device and the serial port ask through these dialogs. The program entry calls
// it once the application object exists.
void InstallSelectionDialogs();
