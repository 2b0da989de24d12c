// convert in telvane-cli-qt: what needs Qt (system fonts) or the document readers is prepared
// here, the rest is shared with telvane-cli.

#include "convertrequest.h"
#include "documentinput.h"

#include "fax/convert/awfaxcvt_text.h"

#include <QGuiApplication>

namespace {

// System fonts are the window system's: they need a GUI application, which draws offscreen
// when no other platform is asked for.
void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "telvane-cli";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

int prepareSystemFont(const ConvertRequest& request, TApdFaxConverter& converter)
{
    ensureGuiApplication();
    converter.SetEnhFont(request.systemFont.value_or(TFont{}));
    // The component raises a font that is too large without its code; say which it is.
    TAbsFaxCvt* probe = nullptr;
    if (fcInitTextExConverter(probe) != 0)
        return 0;
    acSetMargins(probe, request.left, request.top);
    acSetResolutionWidth(probe, request.wide ? 2 : 1);
    const int rc = fcSetFont(probe, converter.EnhFont(), request.fine);
    fcDoneTextExConverter(probe);
    if (rc < 0)
        return reportFailure(rc, converter.EnhFont().Name + " " + std::to_string(converter.EnhFont().Size));
    return 0;
}

int prepareInput(const ConvertRequest& request, TApdFaxConverter& converter)
{
    useDocumentReaders(converter, request.pages);
    return request.documentType() == idTextEx ? prepareSystemFont(request, converter) : 0;
}

} // namespace

int convertCommand(const std::string&, const Args& args)
{
    ConvertRequest request;
    if (const int exitCode = parseConvertArgs(args, request); exitCode >= 0)
        return exitCode;
    return runConversion(request, prepareInput);
}
