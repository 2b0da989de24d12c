/*
 * Picks the PDF, TIFF or picture reader by kind; any other kind value gives ecBadArgument and
 * leaves pages and problem untouched.
 */
#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"

int openDocumentPages(DocumentKind kind, const std::string& path, std::unique_ptr<DocumentPages>& pages,
                      std::string& problem)
{
    switch (kind) {
    case DocumentKind::Pdf: return openPdfPages(path, pages, problem);
    case DocumentKind::Tiff: return openTiffPages(path, pages, problem);
    case DocumentKind::Image: return openImagePages(path, pages, problem);
    }
    return ecBadArgument;
}
