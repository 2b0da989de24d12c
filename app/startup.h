#pragma once

#include "base/edition.h"

#include <QString>
#include <QStringList>

struct TtvForms;

enum class TStartupMode { Normal, SetupOnly };

// Setup-only mode when the first argument (`arguments[1]`) is exactly "/S".
TStartupMode StartupModeFor(const QStringList& arguments);
// The same for the command line as the program got it, before Qt takes its own options out
// (with "-reverse /S" the program's first argument is "-reverse").
TStartupMode StartupModeFor(int argc, char** argv);

// Creates the windows of `mode` in their order; the main window listens on `messageSocket`.
void CreateForms(TtvForms& forms, TStartupMode mode, const QString& messageSocket);

// The program: fixes the edition, then either delivers a message to the running instance
// ("--post MSG N"; exit code 1 when none runs) or runs the windows until the main one closes
// (exit code 0, also after an exception, which is shown first). When another instance already
// runs with the recipient list, it says so and ends (exit code 1) without touching the list.
int TelvaneMain(int argc, char** argv, EditionLanguage language);
