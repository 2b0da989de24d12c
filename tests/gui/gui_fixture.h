#pragma once

#include "app/faxlistbox.h"
#include "app/forms.h"
#include "app/startup.h"
#include "app/telvane0.h"
#include "app/telvane1.h"
#include "app/telvane2.h"
#include "app/telvane3.h"
#include "base/edition.h"
#include "platform/settings/registry.h"
#include "platform/widgets/exceptiondisplay.h"
#include "tests/foundation/scoped_config_home.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join("|").toStdString() << ']';
}

// One fresh configuration folder and set of windows per test. Modal dialogs do not block: a
// test says what the user does in them (`OnDialog`), and everything shown is recorded.
struct GuiTest : ::testing::Test {
    ScopedConfigHome home;
    TtvForms forms;
    QStringList shownNames;    // name field of each add/modify dialog shown
    QStringList shownAction;   // its OK button's text
    QStringList exceptions;    // messages of the exception display
    QStringList shownMessages; // message boxes of the main window, "(error)" added for the error icon
    int beeps = 0;
    // What the user does when the add/modify dialog shows; default: cancel.
    std::function<int(TtvFaxList&)> OnDialog = [](TtvFaxList&) { return int(QDialog::Rejected); };
    TExceptionHandler previousHandler;

    GuiTest()
    {
        setEditionLanguage(EditionLanguage::English);
        previousHandler = SetExceptionHandler([this](const QString& m) { exceptions << m; });
    }
    ~GuiTest() override { SetExceptionHandler(previousHandler); }

    // Frees the windows, last created first, as at the end of the program.
    void ResetForms()
    {
        forms.tvOptionForm.reset();
        forms.tvFaxList.reset();
        forms.tvSetup.reset();
        forms.tvMain.reset();
    }

    // Creates the windows of normal mode; `socket` empty: no message socket.
    TtvMain& CreateMain(const QString& socket = {})
    {
        CreateForms(forms, TStartupMode::Normal, socket);
        TtvMain& main = *forms.tvMain;
        main.Beep = [this] { ++beeps; };
        main.ShowMessage = [this](const QString& text, TMessageIcon icon) {
            shownMessages << text + (icon == TMessageIcon::Error ? QStringLiteral(" (error)") : QString());
        };
        main.ShowModal = [this](QDialog& dialog) {
            auto* list = qobject_cast<TtvFaxList*>(&dialog);
            if (!list)
                return int(QDialog::Rejected);
            shownNames << list->flFileName->text();
            shownAction << list->flAction->text();
            return OnDialog(*list);
        };
        return main;
    }

    // The user enters `phone` and `name` and presses OK.
    static std::function<int(TtvFaxList&)> Enter(const QString& phone, const QString& name)
    {
        return [=](TtvFaxList& d) {
            d.flPhoneNumber->setText(phone);
            d.flFileName->setText(name);
            return int(QDialog::Accepted);
        };
    }

    static void Store(const QString& faxList)
    {
        TRegistry reg;
        reg.OpenKey("Software\\RUV\\Telvane", true);
        reg.WriteString("FaxList", faxList);
    }

    static QString Stored()
    {
        TRegistry reg;
        reg.OpenKey("Software\\RUV\\Telvane", true);
        return reg.ValueExists("FaxList") ? reg.ReadString("FaxList") : QStringLiteral("<absent>");
    }

    static QStringList Lines(const TtvMain& main)
    {
        QStringList lines;
        for (int i = 0; i < main.tvFaxListBox->count(); ++i)
            lines << main.tvFaxListBox->text(i);
        return lines;
    }

    static bool ListButtonsEnabled(const TtvMain& main)
    {
        const bool modify = main.tvModify->isEnabled();
        EXPECT_EQ(main.tvDelete->isEnabled(), modify);
        EXPECT_EQ(main.Telvane->isEnabled(), modify);
        return modify;
    }

    static void Select(TtvMain& main, int row) { main.tvFaxListBox->setCurrentRow(row); }
};
