/*
 * Maps the program's two message icons onto Qt's: critical for errors, none otherwise.
 */
#include "app/messagebox.h"

#include "platform/widgets/okmessagebox.h"

void ShowMessageBox(QWidget* parent, const QString& text, TMessageIcon icon)
{
    ShowOkMessageBox(parent, icon == TMessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, text);
}
