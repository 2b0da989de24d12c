#pragma once

// Helpers shared by the text tests: a converter record for the fax font or a system font, text
// files in a temporary folder, and the raster lines a text document gives, page by page.

#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using RasterLine = std::vector<std::uint8_t>; // LineWidth / 8 bytes
using Page = std::vector<RasterLine>;

inline bool pixel(const std::uint8_t* line, unsigned x)
{
    return line[x / 8] & (0x80u >> (x % 8));
}

// A text converter record, freed with the fixture.
struct TextCvt {
    explicit TextCvt(bool enhanced = false)
    {
        EXPECT_EQ(enhanced ? fcInitTextExConverter(cvt) : fcInitTextConverter(cvt), 0);
    }
    ~TextCvt()
    {
        if (data()->EnhancedText)
            fcDoneTextExConverter(cvt);
        else
            fcDoneTextConverter(cvt);
    }
    TextReaderData* data() const { return static_cast<TextReaderData*>(cvt->InputData); }
    TAbsFaxCvt* operator->() const { return cvt; }

    // The raster lines of glyph row `row` of `text`, as fcRasterizeText draws them.
    RasterLine row(const std::string& text, int row) const
    {
        RasterLine line(FaxLineBufferSize, 0);
        fcRasterizeText(cvt, std::string_view(text), row, line.data());
        line.resize(cvt->LineWidth / 8);
        return line;
    }
    // All glyph rows of one text line.
    Page textLine(const std::string& text) const
    {
        Page rows;
        for (int r = 1; r <= data()->CharHeight; ++r)
            rows.push_back(row(text, r));
        return rows;
    }

    // Reads `path` through the reader the way the page loop does and returns its pages.
    std::vector<Page> pages(const std::string& path, int* openResult = nullptr) const
    {
        std::vector<Page> result;
        const int rc = acOpenFile(cvt, path.c_str());
        if (openResult)
            *openResult = rc;
        if (rc != 0)
            return result;
        for (bool more = true; more && result.size() < 1000;) {
            Page page;
            cvt->LineNo = 0;
            for (;;) {
                RasterLine line(FaxLineBufferSize, 0);
                int len = 0;
                bool endOfPage = false;
                EXPECT_EQ(acGetRasterLine(cvt, line.data(), len, endOfPage, more), 0);
                if (endOfPage)
                    break;
                line.resize(cvt->LineWidth / 8);
                page.push_back(line);
                if (!more) { // the white line of an empty document ends it
                    EXPECT_EQ(acGetRasterLine(cvt, line.data(), len, endOfPage, more), 0);
                    EXPECT_TRUE(endOfPage);
                    break;
                }
            }
            result.push_back(page);
        }
        acCloseFile(cvt);
        return result;
    }

    TAbsFaxCvt* cvt = nullptr;
};

// A file of `content` in a temporary folder that lives as long as the object.
struct TextFile {
    explicit TextFile(const std::string& content, const char* name = "page.txt")
    {
        path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary) << content;
    }
    QTemporaryDir dir;
    std::string path;
};
