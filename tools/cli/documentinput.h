#pragma once

// What telvane-cli-qt and telvane-cli-pdf add to convert for documents beyond BMP and text: the
// readers of PDF, TIFF and pictures, and the pages asked for.

#include "fax/convert/adfaxcvt.h"
#include "platform/documents/documentreaders.h"

#include <vector>

// `readers` opens the documents; all kinds unless the program reads fewer.
void useDocumentReaders(TApdFaxConverter& converter, std::vector<PageRange> pages,
                        DocumentOpener readers = openDocumentPages);
