#pragma once

#include <QString>

#include <functional>

class QWidget;

// The message boxes the windows show: one OK button, with or without the error icon.
enum class TMessageIcon { None, Error };

// How a window shows a message box; tests replace it to record what was shown.
using TShowMessage = std::function<void(const QString& text, TMessageIcon icon)>;

// Shows a modal message box over `parent`, titled with the program's caption.
void ShowMessageBox(QWidget* parent, const QString& text, TMessageIcon icon);
