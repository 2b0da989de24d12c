/*
 * Builds the program's OK message boxes with a shared title, kept in a function-local static, and
 * an OK button labelled in the edition's language.
 */
#include "platform/widgets/okmessagebox.h"

#include "base/edition.h"

#include <QApplication>
#include <QPushButton>

namespace {
QString& title()
{
    static QString t;
    return t;
}
} // namespace

void SetMessageBoxTitle(const QString& t)
{
    title() = t;
}

QString MessageBoxTitle()
{
    // Until a title is set, boxes fall back to the application's display name.
    return title().isEmpty() ? QApplication::applicationDisplayName() : title();
}

void PrepareOkMessageBox(QMessageBox& box, QMessageBox::Icon icon, const QString& text)
{
    box.setIcon(icon);
    box.setWindowTitle(MessageBoxTitle());
    box.setText(text);
    // The standard button must exist before button(Ok) is asked for, which returns null otherwise.
    box.setStandardButtons(QMessageBox::Ok);
    // No translation of the toolkit's own texts is loaded: the button is labelled here.
    box.button(QMessageBox::Ok)->setText(isChineseEdition() ? QString::fromUtf8("确定") : QStringLiteral("OK"));
}

void ShowOkMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(parent);
    PrepareOkMessageBox(box, icon, text);
    box.exec();
}
