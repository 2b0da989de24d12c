#pragma once

// "converting page N of M" on stderr while a conversion runs, when stderr is a terminal; the
// line is wiped when the conversion ends, so that only the outcome stays.

#include "fax/convert/adfaxcvt.h"

class ProgressLine
{
public:
    explicit ProgressLine(TFaxInputDocumentType type);
    // From the converter's status: the page being converted and, for documents, how many.
    void update(bool ending, int page, int total);
    void clear();

private:
    bool terminal_;
    bool countsPages_; // documents report their number of pages
    int shown_ = 0;
};
