#pragma once

#include "app/messagebox.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TApdTapiDevice;
class TRadioGroup;
struct TtvForms;

// The settings dialog: modem and dialing settings; its Option button opens the conversion
// options dialog. Every showing loads the stored values; only OK writes them.
class TtvSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TtvSetup(TtvForms& forms);
    ~TtvSetup() override;

    QCheckBox* EnhText;
    QLabel* Label1; // above the modem initialization string
    QLineEdit* tvModemInit;
    TRadioGroup* tvFaxClass;
    QLabel* Label4; // beside the dial prefix
    QLineEdit* tvDialPrefix;
    QLabel* Label5; // beside dial attempts
    QLineEdit* tvDialAttempts;
    QLabel* Label6; // beside retry wait
    QLineEdit* tvRetryWait;
    TRadioGroup* tvLineCoding; // auto, MH, MR, MMR: the order of the coding's values
    QCheckBox* tvEcm;
    QPushButton* tvSelectComPort;
    QLabel* tvDeviceName; // the chosen modem, beside the select-port button
    QPushButton* tvOption;
    QPushButton* flAction; // OK
    QPushButton* flCancel;
    // Used by the select-port button only; OK stores its choice for the next send run.
    std::unique_ptr<TApdTapiDevice> ApdTapiDevice1;

    // How the options dialog is shown modally and how message boxes are shown; tests replace them.
    std::function<int(QDialog&)> ShowModal;
    TShowMessage ShowMessage;

    // What a showing does: the stored values into the controls, then the captions.
    void FormShow();
    void flActionClick();
    void flCancelClick();
    void tvSelectComPortClick();
    void tvOptionClick();
    void tvDialAttemptsChange();
    void tvRetryWaitChange();
    // MMR travels only inside error correction: while it is chosen, ECM stays on.
    void tvLineCodingChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void LayOutControls();
    void ConnectControls();
    void ShowDeviceName();
    void LoadValues();
    // An empty field is allowed while typing; text that is not a number gets the default back.
    void CheckNumberField(QLineEdit* field, const QString& fallback);

    TtvForms& FForms;
};
