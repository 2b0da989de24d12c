#pragma once

// A converter input reader that serves raster lines held in memory, page by page, and records
// what the core asked of it.

#include "fax/convert/awfaxcvt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using RasterRow = std::vector<std::uint8_t>;

struct TestPages {
    std::vector<std::vector<RasterRow>> pages;
    std::size_t page = 0;
    std::size_t line = 0;
    int openResult = 0;
    bool halve = false; // what the reader decides at open
    int opened = 0;
    int closed = 0;

    static int open(TAbsFaxCvt* cvt, const char*)
    {
        auto* self = static_cast<TestPages*>(cvt->InputData);
        ++self->opened;
        cvt->HalveActive = self->halve;
        return self->openResult;
    }
    static void close(TAbsFaxCvt* cvt) { ++static_cast<TestPages*>(cvt->InputData)->closed; }
    static int read(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages)
    {
        auto* self = static_cast<TestPages*>(cvt->InputData);
        const auto& rows = self->pages[self->page];
        morePages = self->page + 1 < self->pages.size();
        endOfPage = self->line >= rows.size();
        if (endOfPage) {
            ++self->page;
            self->line = 0;
            return 0;
        }
        const RasterRow& row = rows[self->line++];
        std::copy(row.begin(), row.end(), data);
        len = static_cast<int>(row.size());
        return 0;
    }
};

// A raster row of `width` pixels with the given pixels black.
inline RasterRow rasterRow(unsigned width, std::initializer_list<unsigned> black = {})
{
    RasterRow row(width / 8, 0);
    for (unsigned x : black)
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return row;
}

inline TAbsFaxCvt* newTestConverter(TestPages& pages)
{
    TAbsFaxCvt* cvt = nullptr;
    acInitFaxConverter(cvt, &pages, TestPages::read, TestPages::open, TestPages::close, "");
    acOptionsOff(cvt, coYield);
    return cvt;
}
