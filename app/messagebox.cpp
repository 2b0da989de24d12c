#include "app/messagebox.h"

#include <QApplication>
#include <QMessageBox>

void ShowMessageBox(QWidget* parent, const QString& text, TMessageIcon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case TMessageIcon::None: boxIcon = QMessageBox::NoIcon; break;
    case TMessageIcon::Error: boxIcon = QMessageBox::Critical; break;
    }
    QMessageBox box(boxIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}
