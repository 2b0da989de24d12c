#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The program's caption, which titles every message box (else the box would show the name of
// the executable); start-up sets it once the edition is known.
void SetMessageBoxTitle(const QString& title);
QString MessageBoxTitle();

// Builds a message box over `parent` with `text` and one OK button labelled in the edition's
// language, as the other dialogs' OK buttons are.
void PrepareOkMessageBox(QMessageBox& box, QMessageBox::Icon icon, const QString& text);
// Shows such a box modally.
void ShowOkMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text);
