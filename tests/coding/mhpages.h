#pragma once

// Real pages as the engine finds them: APF files written by the converter, read back as their
// MH line records. The sample letter (a scanned business letter) and a dense page (a dithered
// grey ramp with no long runs anywhere), at either resolution and line width.

#include "fax/convert/apfdecoder.h"
#include "fax/convert/awfaxcvt.h"
#include "tests/convert/testpages.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

struct MhPage {
    unsigned width = StandardWidth;
    bool fine = false;
    std::vector<std::vector<std::uint8_t>> lines; // line records, end of page left out
};

// Reads page 1 of an APF file; an empty page when it cannot be read.
inline MhPage readMhPage(const std::string& apf)
{
    MhPage page;
    ApfDocument doc;
    std::string problem;
    if (apfReadDocument(apf, doc, problem) != 0 || doc.pages.empty())
        return page;
    page.width = (doc.pages[0].header.PageFlags & apfWide) != 0 ? WideWidth : StandardWidth;
    page.fine = (doc.pages[0].header.PageFlags & apfFine) != 0;
    apfVisitPageLines(
        apf, doc, 0,
        [&page](const std::uint8_t* data, std::size_t size, std::string&) {
            page.lines.emplace_back(data, data + size);
            return 0;
        },
        problem);
    return page;
}

inline void setUpConverter(TAbsFaxCvt* cvt, bool fine, bool wide)
{
    acOptionsOff(cvt, coYield);
    acSetResolutionMode(cvt, fine);
    acSetResolutionWidth(cvt, wide ? 2 : 1);
    if (!fine)
        acOptionsOn(cvt, coHalfHeight); // a 200 dpi scan at normal resolution
}

// The sample letter (resources/samples, made at build time) as the converter codes it.
inline MhPage letterPage(const std::string& letterBmp, const std::filesystem::path& dir, bool fine, bool wide)
{
    const std::string out = (dir / "letter.APF").string();
    TAbsFaxCvt* cvt = nullptr;
    if (bcInitBmpConverter(cvt) != 0)
        return {};
    setUpConverter(cvt, fine, wide);
    const int rc = acConvertToFile(cvt, letterBmp.c_str(), out.c_str());
    bcDoneBmpConverter(cvt);
    return rc == 0 ? readMhPage(out) : MhPage{};
}

// An A4 page of a dithered grey ramp, darker down the page, with a band of random specks: runs
// of a few pixels everywhere, so that every mode of two-dimensional coding is used.
inline MhPage densePage(const std::filesystem::path& dir, bool fine, bool wide)
{
    const unsigned width = wide ? WideWidth : StandardWidth;
    const int rows = fine ? 2286 : 1143;
    TestPages pages;
    pages.pages.emplace_back();
    std::mt19937 random(11);
    for (int y = 0; y < rows; ++y) {
        RasterRow row(width / 8, 0);
        for (unsigned x = 0; x < width; ++x) {
            const bool speck = y % 200 < 40 && random() % 5 == 0;
            const bool ramp = static_cast<int>(x * 300 / width) + y * 150 / rows < bcDitherThreshold(x, y);
            if (speck || ramp)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        pages.pages[0].push_back(row);
    }
    const std::string out = (dir / "dense.APF").string();
    TAbsFaxCvt* cvt = newTestConverter(pages);
    acOptionsOff(cvt, 0xFFFF);
    acSetResolutionMode(cvt, fine);
    acSetResolutionWidth(cvt, wide ? 2 : 1);
    acSetMargins(cvt, 0, 0);
    const int rc = acConvertToFile(cvt, "dense", out.c_str());
    acDoneFaxConverter(cvt);
    return rc == 0 ? readMhPage(out) : MhPage{};
}
