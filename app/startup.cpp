/*
 * Runs the program from its command line: --post hands a message to the running instance over its
 * socket, --help prints usage, and anything else starts the windows. TelvaneMain fixes the edition
 * and picks the start-up mode, then builds the application and installs the selection dialogs.
 * CreateForms then makes the windows, and either the main window or, in setup-only mode, the
 * settings dialog is shown. The forms live inside the try block, so they are freed, last created
 * first, before any exception is shown.
 */
#include "app/startup.h"

#include "app/forms.h"
#include "app/stringids.h"
#include "app/telvane0.h"
#include "app/telvane1.h"
#include "app/telvane2.h"
#include "app/telvane3.h"
#include "base/edition.h"
#include "platform/files/partfiles.h"
#include "platform/messaging/messagesocket.h"
#include "platform/settings/stringtable.h"
#include "platform/widgets/exceptiondisplay.h"
#include "platform/widgets/okmessagebox.h"
#include "platform/widgets/selectiondialogs.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

// Defined here, where the four window classes are complete, so that unique_ptr can delete them.
TtvForms::TtvForms() = default;
TtvForms::~TtvForms() = default;

namespace {

void printUsage(const char* program)
{
    std::printf("usage: %s [/S | --post MESSAGE WPARAM | --help]\n"
                "\n"
                "Sends the scanned page to the recipients of the fax list through a fax modem.\n"
                "  /S                      show only the settings dialogs\n"
                "  --post MESSAGE WPARAM   deliver a message to the running instance (0x7E8C N takes\n"
                "                          job N of ~/.config/TELVANE.INI)\n"
                "  -h, --help              show this text\n"
                "\n"
                "See telvane(1) for where the settings, the scanner record and the history live.\n",
                program);
}

int postCommand(int argc, char** argv)
{
    quint32 msg = 0;
    quint32 wParam = 0;
    // Exactly two numbers must follow --post; any other count, or text that does not parse as a
    // number, exits with code 2 before any application object exists.
    if (argc != 4 || !parseMessageNumber(QString::fromLocal8Bit(argv[2]), &msg)
        || !parseMessageNumber(QString::fromLocal8Bit(argv[3]), &wParam)) {
        std::fprintf(stderr, "usage: %s --post MESSAGE WPARAM   (for example --post 0x7E8C 3)\n", argv[0]);
        return 2;
    }
    // A core application without widgets is enough to reach the socket.
    QCoreApplication app(argc, argv);
    QString error;
    if (postMessageToInstance(defaultMessageSocketPath(), msg, wParam, &error) == TPostResult::Delivered)
        return 0;
    std::fprintf(stderr, "%s: message 0x%X not delivered: %s\n", argv[0], msg, qPrintable(error));
    return 1;
}

} // namespace

TStartupMode StartupModeFor(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments[1] == QLatin1String("/S") ? TStartupMode::SetupOnly : TStartupMode::Normal;
}

TStartupMode StartupModeFor(int argc, char** argv)
{
    // The raw argument is compared exactly: "/s" or "/S " do not select setup-only mode.
    return argc > 1 && std::strcmp(argv[1], "/S") == 0 ? TStartupMode::SetupOnly : TStartupMode::Normal;
}

void CreateForms(TtvForms& forms, TStartupMode mode, const QString& messageSocket)
{
    SetMessageBoxTitle(EditionText(StringKey::ProgramCaption));
    // Setup-only mode creates neither the main window nor the add/modify dialog, so tvMain and
    // tvFaxList stay null.
    if (mode == TStartupMode::SetupOnly) {
        forms.tvSetup = std::make_unique<TtvSetup>(forms);
        forms.tvOptionForm = std::make_unique<TtvOptionForm>();
        return;
    }
    // The main window comes first and gets the socket path it listens on.
    forms.tvMain = std::make_unique<TtvMain>(forms, messageSocket);
    forms.tvSetup = std::make_unique<TtvSetup>(forms);
    forms.tvFaxList = std::make_unique<TtvFaxList>();
    forms.tvOptionForm = std::make_unique<TtvOptionForm>();
}

int TelvaneMain(int argc, char** argv, EditionLanguage language)
{
    setEditionLanguage(language);
    removePartFilesOnSignals(); // a conversion ended by a signal leaves no half-written file
    if (argc > 1 && std::strcmp(argv[1], "--post") == 0)
        return postCommand(argc, argv);
    // Answered before the application object exists, so that it needs no display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(argv[0]);
        return 0;
    }

    // Decided before the application object exists: it takes its own options out of argv.
    const TStartupMode mode = StartupModeFor(argc, argv);
    TApplication app(argc, argv);
    // The select-port button and a send run with several modems ask through these dialogs.
    InstallSelectionDialogs();
    try {
        TtvForms forms;
        CreateForms(forms, mode, defaultMessageSocketPath());
        // tvMain is only dereferenced in normal mode, where it was created.
        if (mode == TStartupMode::Normal && forms.tvMain->AnotherInstanceRuns()) {
            // The running instance owns the list; edits from here would use stale positions.
            ShowExceptionMessage(EditionText(StringKey::AnotherInstanceRuns));
            return 1;
        }
        if (mode == TStartupMode::SetupOnly) {
            // The settings dialog is the main window: closing it ends the program.
            QObject::connect(forms.tvSetup.get(), &QDialog::finished, &app, &QCoreApplication::quit);
            forms.tvSetup->show();
        } else {
            forms.tvMain->show();
        }
        // The result of exec is not passed on: a run that gets this far ends with 0.
        app.exec();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    return 0;
}
