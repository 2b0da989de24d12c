/*
 * Builds a small fixed-size dialog with a phone field and a name field. OK and Cancel only accept
 * or reject, and the typed text stays in the public members. Typing into the phone field runs
 * flPhoneNumberChange, which removes one disallowed character per pass through FilterPhoneNumber
 * and sets the text back. The textChanged signal that setText raises repeats the pass until the
 * text is clean. Each program-made showing loads captions, resizes and centres the dialog, and
 * focuses the phone field.
 */
#include "app/telvane1.h"

#include "app/captions.h"
#include "app/recipients.h"
#include "platform/widgets/tag.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {
// The field's own text never exceeds this length, which is well under the filter's 100-character
// scan.
constexpr int kPhoneLength = 30;
constexpr qsizetype kFilterBuffer = 100;

bool allowedInPhoneNumber(QChar c)
{
    static const QString allowed = QStringLiteral("0123456789*#$%'.");
    return allowed.contains(c) || c == QChar(8) || c == QChar(16);
}
} // namespace

TtvFaxList::TtvFaxList(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("tvFaxList"));
    SetTag(this, 100);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    // Created in the order the caption rule walks them.
    Label3 = new QLabel(this);
    flPhoneNumber = new QLineEdit(this);
    Label2 = new QLabel(this);
    flCover = new QLineEdit(this);
    Label1 = new QLabel(this);
    flFileName = new QLineEdit(this);
    flAction = new QPushButton(this);
    flCancel = new QPushButton(this);
    SetTag(Label3, 101);
    SetTag(Label2, 102);
    SetTag(Label1, 103);
    SetTag(flCancel, 105);
    Label3->setBuddy(flPhoneNumber);
    Label2->setBuddy(flCover);
    Label1->setBuddy(flFileName);
    Label2->hide();
    flCover->hide();

    flPhoneNumber->setMaxLength(kPhoneLength);
    flFileName->setMaxLength(kMaxStoredField);
    flFileName->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    flAction->setDefault(true);
    // Enter presses a focused button, and OK from a field.
    flAction->setAutoDefault(true);
    flCancel->setAutoDefault(true);
    setTabOrder(flPhoneNumber, flFileName);
    setTabOrder(flFileName, flAction);
    setTabOrder(flAction, flCancel);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(flPhoneNumber, 1, 0);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(flFileName, 3, 0);
    grid->addWidget(Label2, 4, 0);
    grid->addWidget(flCover, 5, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(flAction);
    buttons->addWidget(flCancel);
    grid->addLayout(buttons, 6, 0);
    // SetFixedSize pins the dialog to the layout's size hint; Label2 and flCover are hidden, so
    // their rows take no space.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(flAction, &QPushButton::clicked, this, &QDialog::accept);
    connect(flCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(flPhoneNumber, &QLineEdit::textChanged, this, &TtvFaxList::flPhoneNumberChange);
}

QString TtvFaxList::FilterPhoneNumber(const QString& text)
{
    // Only the first 100 characters are scanned, and only the first disallowed one is removed:
    // "12a-3" gives "12-3" here, and the "-" goes in the next pass.
    const qsizetype n = std::min(text.size(), kFilterBuffer);
    for (qsizetype i = 0; i < n; ++i)
        if (!allowedInPhoneNumber(text[i]))
            return QString(text).remove(i, 1);
    return text;
}

void TtvFaxList::flPhoneNumberChange()
{
    const QString text = flPhoneNumber->text();
    // Removing the only character, as in "a", leaves an empty text that stops here.
    if (text.isEmpty())
        return;
    const QString filtered = FilterPhoneNumber(text);
    if (filtered != text)
        flPhoneNumber->setText(filtered); // raises the change again until nothing is left to remove
}

void TtvFaxList::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, such as restoring from minimized, so a
    // restored dialog keeps its place and focus.
    if (!event->spontaneous()) {
        LoadCaptions(this, {TCaptionClass::Button, TCaptionClass::Label});
        adjustSize();
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
        flPhoneNumber->setFocus();
    }
    QDialog::showEvent(event);
}
