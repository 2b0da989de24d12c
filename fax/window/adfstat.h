#pragma once

#include "fax/components/adfax_status.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The standard status window: six framed panels (recipient, session, page, transfer, status,
// page progress) with right-aligned values, and Cancel, which cancels the shown fax's run.
class TStandardFaxDisplay : public QDialog
{
    Q_OBJECT
public:
    explicit TStandardFaxDisplay(QWidget* parent = nullptr);

    TApdCustomAbstractFax* FDisplayFax = nullptr;

    // Refreshes every value from `fax` (a status notification that is neither first nor last).
    void UpdateValues(TApdCustomAbstractFax* fax);
    // Puts computed values into the fields.
    void ShowTexts(const TFaxStatusTexts& texts);
    // Empties every field for a new run: nothing of the previous run stays on show.
    void Clear();
    void CancelClick();

    // The value fields in panel order, then the page-progress caption, for tests and pictures.
    enum TField {
        fsPhoneNumber,
        fsFaxFileName,
        fsCoverFileName,
        fsTotalPages,
        fsDialAttempt,
        fsRemoteID,
        fsConnectBPS,
        fsResolution,
        fsWidth,
        fsErrorControl,
        fsLineCoding,
        fsCurrentPage,
        fsPageLength,
        fsBytesTransferred,
        fsElapsedTime,
        fsStatusMsg,
        FieldCount
    };
    QLabel* Field(TField field) const { return values_[field]; }
    QGroupBox* Panel(int index) const { return panels_[index]; }
    QProgressBar* Meter() const { return meter_; }
    QLabel* ProgressCaption() const { return progressCaption_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void buildPanels();
    void addRow(int panel, int row, int textKey, TField field);

    TFaxStatusValues values;
    std::array<QGroupBox*, 6> panels_{};
    std::array<QLabel*, FieldCount> values_{};
    QLabel* progressCaption_ = nullptr;
    QProgressBar* meter_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The standard status component: a TStandardFaxDisplay shown by the first status notification
// of a run, refreshed by the others and hidden by the last.
class TApdFaxStatus : public TApdAbstractFaxStatus
{
public:
    explicit TApdFaxStatus(TApdBaseComponent* owner = nullptr);
    ~TApdFaxStatus() override;

    void UpdateDisplay(bool First, bool Last) override;
    TStandardFaxDisplay* Display() const { return FDisplay; }

protected:
    void CreateDisplay();
    void DestroyDisplay();
    void applyLook(const TFaxDisplayLook& look) override;

private:
    TStandardFaxDisplay* FDisplay = nullptr;
};
