#pragma once

#include <QDialog>

class TBitBtn;
class TRadioGroup;

// The conversion options dialog: positioning, resolution and width of the fax pages.
class TtvOptionForm : public QDialog
{
    Q_OBJECT
public:
    TtvOptionForm();

    TRadioGroup* PositionRadioGroup; // centred, left justified (side by side)
    TRadioGroup* ResolutionRadioGroup;
    TRadioGroup* WidthRadioGroup;
    TBitBtn* OkBtn;
    TBitBtn* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};
