// convert in telvane-cli: a PDF is handed over to telvane-cli-pdf, what needs Qt (system fonts,
// other documents) to telvane-cli-qt.

#include "convertrequest.h"

int convertLightCommand(const std::string& name, const Args& args)
{
    ConvertRequest request;
    if (const int exitCode = parseConvertArgs(args, request); exitCode >= 0)
        return exitCode;
    if (request.documentType() == idPdf)
        return HandOverTo(kPdfProgram, name, args);
    if (request.needsQt())
        return HandOver(name, args);
    return runConversion(request);
}
