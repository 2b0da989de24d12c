// convert in telvane-cli: what needs Qt (system fonts) is handed over to telvane-cli-qt.

#include "convertrequest.h"

int convertLightCommand(const std::string& name, const Args& args)
{
    ConvertRequest request;
    if (const int exitCode = parseConvertArgs(args, request); exitCode >= 0)
        return exitCode;
    if (request.needsQt())
        return HandOver(name, args);
    return runConversion(request);
}
