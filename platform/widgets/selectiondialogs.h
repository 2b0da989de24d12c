#pragma once

#include "platform/devicelist.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;

// The two selection dialogs of the serial layer, with the edition's texts.

// "Device Selection": a list of the modems to choose from.
class DeviceSelectDialog : public QDialog
{
    Q_OBJECT
public:
    DeviceSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& current, QWidget* parent = nullptr);
    // The chosen device's name (empty when none is selected).
    std::string SelectedName() const;

private:
    QListWidget* list_;
    std::vector<TDeviceInfo> devices_;
};

// "Select Port": shown when the configured serial port cannot be used.
class PortSelectDialog : public QDialog
{
    Q_OBJECT
public:
    PortSelectDialog(const std::vector<TDeviceInfo>& devices, const std::string& configured, QWidget* parent = nullptr);
    // The chosen device's path (empty when there is none).
    std::string SelectedPath() const;

private:
    QComboBox* ports_;
    std::vector<TDeviceInfo> devices_;
};

// Makes the line device and the serial port ask through these dialogs. The program entry calls
// it once the application object exists.
void InstallSelectionDialogs();
