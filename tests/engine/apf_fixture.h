#pragma once

// Small APF files for the engine's tests, written byte by byte.

#include "fax/convert/awfaxcvt.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct ApfPage {
    std::uint16_t Flags = 0;
    std::string Data;
};

// A coded all-white 1728-pixel line.
inline const std::string kWhiteLine("\x00\x80\xB2\x59\x01\x00", 6);

inline std::string WhiteLines(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += kWhiteLine;
    return out;
}

// Writes the file; `numPages` overrides the page count the header states (to make it lie).
inline void WriteApf(const std::filesystem::path& path, const std::vector<ApfPage>& pages, int numPages = -1)
{
    TFaxHeaderRec header;
    header.Magic = DefAPFSig;
    header.NumPages = static_cast<std::uint16_t>(numPages < 0 ? pages.size() : numPages);
    header.FirstPageOffset = DefFirstPageOffset;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    auto h = faxHeaderToBytes(header);
    std::fwrite(h.data(), 1, h.size(), f);
    for (const auto& page : pages) {
        TPageHeaderRec ph;
        ph.DataBytes = static_cast<std::uint32_t>(page.Data.size());
        ph.PageFlags = page.Flags;
        auto p = pageHeaderToBytes(ph);
        std::fwrite(p.data(), 1, p.size(), f);
        std::fwrite(page.Data.data(), 1, page.Data.size(), f);
    }
    std::fclose(f);
}

struct TempDir {
    TempDir()
    {
        char templ[] = "/tmp/telvane-engine-XXXXXX";
        Path = mkdtemp(templ);
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
    std::filesystem::path Path;
};
