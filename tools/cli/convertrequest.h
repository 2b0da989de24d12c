#pragma once

#include "clicommands.h"
#include "fax/convert/adfaxcvt.h"

#include <optional>
#include <string>
#include <vector>

// What one convert command line asks for.
struct ConvertRequest {
    std::string input, output, station;
    bool fine = false, wide = false, pad = false, leftAligned = false;
    std::optional<bool> doubleWidth, halfHeight;
    std::optional<TFaxInputDocumentType> type;
    std::optional<TFont> systemFont;
    TFaxFont faxFont = ffStandard;
    unsigned top = 0, left = 50, linesPerPage = 60, tab = 4;
    std::vector<PageRange> pages;              // of a PDF or TIFF file; empty for all
    unsigned maxPageLength = DefMaxPageLength; // millimetres; 0: no cap
    std::uint64_t maxPageBytes = DefMaxPageBytes;

    TFaxInputDocumentType documentType() const;
    // True when the conversion needs Qt: system fonts are the window system's, and documents
    // (PDF, TIFF, pictures) are read by libraries only telvane-cli-qt links.
    bool needsQt() const;
};

// Fills `request` from the command line: -1 when it is complete, otherwise the exit code to end
// with (0 after --help, 2 after a usage error, both already printed).
int parseConvertArgs(const Args& args, ConvertRequest& request);

// Converts with the converter set up from `request`; prints the outcome, returns the exit code.
// `prepare`, when given, runs on the set-up converter first and returns 0 or the exit code to end
// with (its failure already printed).
int runConversion(const ConvertRequest& request, int (*prepare)(const ConvertRequest&, TApdFaxConverter&) = nullptr);
