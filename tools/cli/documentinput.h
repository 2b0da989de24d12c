#pragma once

// What convert and send add for documents beyond BMP and text: the readers of PDF, TIFF and
// pictures, the pages asked for, progress on a terminal and the reason a document failed.

#include "fax/convert/adfaxcvt.h"

#include <string>
#include <vector>

// Hands the converter the document readers and the pages to take (empty: all).
void useDocumentReaders(TApdFaxConverter& converter, std::vector<PageRange> pages);
// Shows "page N of M" on stderr while converting, when stderr is a terminal.
void showConversionProgress(TApdFaxConverter& converter);
// The input's name, with what was wrong with the document when the reader said.
std::string failureContext(const TApdFaxConverter& converter, const std::string& input);
