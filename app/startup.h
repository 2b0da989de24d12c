#pragma once

#include "platform/edition.h"

#include <QString>
#include <QStringList>

struct TtvForms;

enum class TStartupMode { Normal, SetupOnly };

// Setup-only mode when the first argument (`arguments[1]`) is exactly "/S".
TStartupMode StartupModeFor(const QStringList& arguments);

// Creates the windows of `mode` in their order; the main window listens on `messageSocket`.
void CreateForms(TtvForms& forms, TStartupMode mode, const QString& messageSocket);

// The program: fixes the edition, then either delivers a message to the running instance
// ("--post MSG N"; exit code 1 when none runs) or runs the windows until the main one closes
// (exit code 0, also after an exception, which is shown first).
int TelvaneMain(int argc, char** argv, EditionLanguage language);
