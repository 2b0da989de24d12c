#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;
struct TtvForms;

// The settings dialog: modem and dialing settings; its Option button opens the conversion
// options dialog.
class TtvSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TtvSetup(TtvForms& forms);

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
    QPushButton* tvSelectComPort;
    QPushButton* tvOption;
    QPushButton* flAction; // OK
    QPushButton* flCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tvOptionClick();

    TtvForms& FForms;
};
