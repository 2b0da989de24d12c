/*
 * Builds and drives the fixed-size fax status dialog. TStandardFaxDisplay lays out six group boxes
 * from kPanels and fills them with caption and value rows whose captions come from the string
 * table. It also adds a progress bar and a Cancel button that cancels the attached fax.
 * TApdFaxStatus owns one such dialog: it clears and shows it on a run's first notification,
 * refreshes it from the fax on the middle ones and hides it on the last. Values flow from the fax
 * through values.Update into ShowTexts, which writes each field.
 */
#include "fax/window/adfstat.h"

#include "base/edition.h"
#include "fax/components/adfax.h"
#include "platform/settings/stringtable.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {

// String-table keys of the window's texts.
constexpr int kProgressKey = 516;
constexpr int kCancelKey = 517;

constexpr int kClientWidth = 529;
constexpr int kClientHeight = 313;
constexpr int kRowHeight = 18;

struct PanelPlace {
    int left, top, width, height;
};
// Panels 1 and 2 side by side, 3 and 4 below them, 5 and 6 across the window. The left column
// is the wider: file names are its longest values.
constexpr std::array<PanelPlace, 6> kPanels{{
    {8, 6, 283, 122},
    {298, 6, 223, 122},
    {8, 134, 283, 50},
    {298, 134, 223, 50},
    {8, 190, 513, 30},
    {8, 226, 513, 34},
}};

QString text(int key)
{
    return LoadStr(StringBase() + key);
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TStandardFaxDisplay::TStandardFaxDisplay(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Fax Status"));
    setFixedSize(kClientWidth, kClientHeight);
    buildPanels();
    cancel_ = new QPushButton(text(kCancelKey), this);
    // Centred horizontally at (529 - 75) / 2 = 227, below the last panel, which ends at 260.
    cancel_->setGeometry((kClientWidth - 75) / 2, 274, 75, 25);
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelClick(); });
}

void TStandardFaxDisplay::buildPanels()
{
    for (std::size_t i = 0; i < kPanels.size(); ++i) {
        panels_[i] = new QGroupBox(this);
        panels_[i]->setGeometry(kPanels[i].left, kPanels[i].top, kPanels[i].width, kPanels[i].height);
    }
    // The panel and caption key of each field, in field order; the line coding came later than
    // the other captions (501-515), so its key is 518.
    constexpr std::array<int, FieldCount> panelOf{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4};
    constexpr std::array<int, FieldCount> keyOf{501, 502, 503, 504, 505, 506, 507, 508,
                                                509, 510, 518, 511, 512, 513, 514, 515};
    int row = 0;
    for (int f = 0; f < FieldCount; ++f) {
        // The row count restarts at 0 whenever a field's panel differs from the previous field's.
        // So fsRemoteID, the first field of panel 1, sits at row 0, while panel 0's five fields
        // use rows 0 to 4.
        row = (f > 0 && panelOf[f] != panelOf[f - 1]) ? 0 : row;
        addRow(panelOf[f], row++, keyOf[f], static_cast<TField>(f));
    }
    // The progress caption and bar go in the sixth panel; the status message alone fills the
    // fifth.
    progressCaption_ = new QLabel(text(kProgressKey), panels_[5]);
    progressCaption_->setGeometry(8, 8, 90, kRowHeight);
    progressCaption_->setMinimumWidth(90);
    meter_ = new QProgressBar(panels_[5]);
    meter_->setGeometry(99, 7, 406, 20);
    meter_->setRange(0, 100);
    meter_->setValue(0);
}

void TStandardFaxDisplay::addRow(int panel, int row, int textKey, TField field)
{
    QGroupBox* box = panels_[panel];
    const int top = 6 + row * kRowHeight;
    auto* caption = new QLabel(text(textKey), box);
    const int captionWidth = caption->sizeHint().width();
    caption->setGeometry(8, top, captionWidth, kRowHeight);
    // The value takes the rest of the row, so that long names keep as much as fits.
    values_[field] = new QLabel(box);
    values_[field]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // In panel 1, which is 223 wide, a 60-pixel caption puts the value at 74 and gives it 223 - 74
    // - 8 = 141 pixels.
    const int left = 8 + captionWidth + 6;
    values_[field]->setGeometry(left, top, box->width() - left - 8, kRowHeight);
}

void TStandardFaxDisplay::UpdateValues(TApdCustomAbstractFax* fax)
{
    if (fax)
        ShowTexts(values.Update(FaxFactsOf(*fax)));
}

void TStandardFaxDisplay::ShowTexts(const TFaxStatusTexts& t)
{
    const std::array<const std::string*, FieldCount> texts{
        &t.PhoneNumber, &t.FaxFileName,      &t.CoverFileName, &t.TotalPages,   &t.DialAttempt, &t.RemoteID,
        &t.ConnectBPS,  &t.Resolution,       &t.Width,         &t.ErrorControl, &t.LineCoding,  &t.CurrentPage,
        &t.PageLength,  &t.BytesTransferred, &t.ElapsedTime,   &t.Status};
    for (int f = 0; f < FieldCount; ++f)
        values_[f]->setText(qs(*texts[f]));
    meter_->setVisible(t.ProgressVisible);
    // While the modem finishes the page there is no count to show: the bar runs as busy.
    meter_->setRange(0, t.PageFinishing ? 0 : 100);
    meter_->setValue(t.PageFinishing ? 0 : t.PageProgress);
    progressCaption_->setText(t.ProgressVisible ? text(kProgressKey) : text(kProgressKey) + QStringLiteral(" N/A"));
    // Only the N/A form is resized to fit its longer text; the plain caption keeps whatever size
    // it had.
    if (!t.ProgressVisible)
        progressCaption_->adjustSize();
}

void TStandardFaxDisplay::Clear()
{
    values.Reset();
    ShowTexts(TFaxStatusTexts{});
}

void TStandardFaxDisplay::CancelClick()
{
    // Without an attached fax the click does nothing.
    if (FDisplayFax)
        FDisplayFax->CancelFax();
}

TApdFaxStatus::TApdFaxStatus(TApdBaseComponent* owner) : TApdAbstractFaxStatus(owner)
{
    CreateDisplay();
    adoptDisplayLook({poScreenCenter, true, false, FDisplay->windowTitle().toStdString()});
}

TApdFaxStatus::~TApdFaxStatus()
{
    DestroyDisplay();
}

void TApdFaxStatus::CreateDisplay()
{
    // Created without a parent, so the component alone owns it and DestroyDisplay deletes it.
    FDisplay = new TStandardFaxDisplay;
    FDisplay->FDisplayFax = Fax();
    FDisplay->setWindowTitle(qs(Caption()));
}

void TApdFaxStatus::DestroyDisplay()
{
    delete FDisplay;
    // Cleared so that later UpdateDisplay and applyLook calls return early instead of using a
    // deleted window.
    FDisplay = nullptr;
}

void TApdFaxStatus::applyLook(const TFaxDisplayLook& look)
{
    if (!FDisplay)
        return;
    FDisplay->setWindowTitle(qs(look.Caption));
    if (look.Position == poScreenCenter) {
        // Centring is skipped when there is no primary screen. Otherwise the frame, title bar
        // included, is centred in the screen's available area.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = FDisplay->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            FDisplay->move(frame.topLeft());
        }
    }
    FDisplay->setVisible(look.Visible);
}

void TApdFaxStatus::UpdateDisplay(bool First, bool Last)
{
    if (!FDisplay)
        return;
    // A first notification re-attaches the current fax, so that Cancel targets it, and clears the
    // previous run's values.
    if (First) {
        FDisplay->FDisplayFax = Fax();
        FDisplay->Clear();
        Show();
    }
    // The last notification hides the window without a final refresh. If First is also true, the
    // window is shown and hidden in one call.
    if (Last) {
        SetVisible(false);
        return;
    }
    // The first notification reads no values, so the window shows empty fields until the next
    // notification.
    if (!First)
        FDisplay->UpdateValues(Fax());
}
