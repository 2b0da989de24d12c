#pragma once

// What one page may become: its length on paper (MaxPageLength) and its coded bytes
// (MaxPageBytes). The source's own size says little: a file of a hundred bytes can declare a
// picture of millions of rows, and sent, that page would hold the line for hours. A refused
// page fails the conversion with ecOutOfMemory, as a picture too large to load does, and
// PageProblem says why in words.

#include "fax/convert/awfaxcvt.h"

#include <cstdint>

// Before a page is coded: a page of `rows` raster lines (top margin included, as coded) that is
// page `page` of the fax. ecOK, or ecOutOfMemory naming the page's length in metres.
int acCheckPageRows(TAbsFaxCvt* cvt, int page, long long rows);

// What the page loop has output for the current page so far, checked at every line; for inputs
// whose length is not known until their end (text, the caller's own lines).
class PageGrowth
{
public:
    explicit PageGrowth(TAbsFaxCvt* cvt) : FCvt(cvt) {}
    void startPage() { FRows = 0, FBytes = 0; }
    // One more line of `bytes` coded bytes: ecOK, or ecOutOfMemory once a cap is passed.
    int add(int bytes);

private:
    TAbsFaxCvt* FCvt;
    long long FRows = 0;
    std::uint64_t FBytes = 0;
};
