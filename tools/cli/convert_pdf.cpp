// convert in telvane-cli-pdf: a PDF through Poppler; any other input goes to telvane-cli-qt.

#include "base/adexcept_codes.h"
#include "convertrequest.h"
#include "documentinput.h"

namespace {

// This program's opener refuses every kind but PDF with ecBadGraphicsFormat and a reason, so only
// the PDF reader is reached.
int openPdfOnly(DocumentKind kind, const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem)
{
    if (kind != DocumentKind::Pdf) {
        problem = "this program reads only PDF documents";
        return ecBadGraphicsFormat;
    }
    return openPdfPages(path, pages, problem);
}

// Never fails: it only hands the converter the page selection and the PDF-only opener.
int preparePdf(const ConvertRequest& request, TApdFaxConverter& converter)
{
    useDocumentReaders(converter, request.pages, openPdfOnly);
    return 0;
}

} // namespace

int convertPdfCommand(const std::string& name, const Args& args)
{
    ConvertRequest request;
    if (const int exitCode = parseConvertArgs(args, request); exitCode >= 0)
        return exitCode;
    // Anything but a PDF is handed to the Qt program before any conversion starts.
    if (request.documentType() != idPdf)
        return HandOver(name, args);
    return runConversion(request, preparePdf);
}
