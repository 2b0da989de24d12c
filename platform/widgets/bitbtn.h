#pragma once

#include <QPushButton>

// A push button with a glyph that matches its kind; an OK or Cancel kind also closes the dialog
// it sits in with that result (Esc presses Cancel).
class TBitBtn : public QPushButton
{
    Q_OBJECT
public:
    enum class TBitBtnKind { bkCustom, bkOK, bkCancel };

    explicit TBitBtn(QWidget* parent = nullptr);

    void SetKind(TBitBtnKind kind);
    TBitBtnKind Kind() const { return FKind; }

private:
    TBitBtnKind FKind = TBitBtnKind::bkCustom;
    QMetaObject::Connection FClose;
};
