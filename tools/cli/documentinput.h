#pragma once

// What telvane-cli-qt adds to convert for documents beyond BMP and text: the readers of PDF,
// TIFF and pictures, and the pages asked for.

#include "fax/convert/adfaxcvt.h"

#include <vector>

void useDocumentReaders(TApdFaxConverter& converter, std::vector<PageRange> pages);
