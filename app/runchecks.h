#pragma once

#include <QString>

#include <string>

struct TStoredSettings;

// What stops a send run before anything is converted or dialled: the stored init string, the
// station ID and the selected recipient's number must pass the same checks as on the command
// line. Empty when the run may start; else the reason, naming the value. `number` is null when
// no recipient is selected.
QString RunInputProblem(const TStoredSettings& settings, const QString& stationID, const QString* number);

// The number a stored entry dials (full-width digits as ASCII digits), or an empty text when it
// cannot be dialled whole.
std::string DialledNumber(const QString& stored);
