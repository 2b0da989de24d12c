#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The add/modify dialog: a phone number (filtered as typed) and a recipient name. Its OK button
// has no caption of its own: the caller names it "Add" or "Modify" before showing it.
class TtvFaxList : public QDialog
{
    Q_OBJECT
public:
    explicit TtvFaxList(QWidget* parent = nullptr);

    QLabel* Label3; // above the phone field
    QLabel* Label1; // above the name field
    QLabel* Label2; // above the cover field (hidden)
    QLineEdit* flPhoneNumber;
    QLineEdit* flFileName; // the recipient name
    QLineEdit* flCover;    // hidden; carries a request's cover text, nothing reads it
    QPushButton* flAction;
    QPushButton* flCancel;

    // One step of the phone-number filter: `text` without its first character that is not a
    // digit, "*", "#", "$", "%", "'", "." or one of the control codes 8 and 16 (unchanged when
    // there is none among its first 100 characters).
    static QString FilterPhoneNumber(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void flPhoneNumberChange();
};
