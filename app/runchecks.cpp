/*
 * Runs the init string, the station ID and the optional fax number through the same outside-text
 * checks as the command line, and reports the first problem in that order.
 */
#include "app/runchecks.h"

#include "app/storedsettings.h"
#include "base/outsidetext.h"

QString RunInputProblem(const TStoredSettings& settings, const QString& stationID, const QString* number)
{
    const outside::Checked checks[] = {
        outside::CheckModemInit(settings.ModemInit.toStdString()),
        outside::CheckStationID(stationID.toStdString()),
        number ? outside::CheckFaxNumber(number->toStdString()) : outside::Checked{},
    };
    for (const outside::Checked& check : checks)
        if (!check.Ok())
            return QString::fromStdString(check.Problem);
    return {};
}

std::string DialledNumber(const QString& stored)
{
    const outside::Checked number = outside::CheckFaxNumber(stored.toStdString());
    // The checked Value, not the stored text, is what gets dialled.
    return number.Ok() ? number.Value : std::string();
}
