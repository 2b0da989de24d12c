// Decodes received T.4 page data (bytes least significant bit first, as on the line) into a
// TIFF file. Pages go into a side file that only replaces the target when the call ends with
// at least one page, so a call that breaks off never leaves a half-written TIFF behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct t4_state_s;

namespace vmodem {

struct PageFormat {
    bool fine = false;
    int width = 1728;
    bool twoDimensional = false;
};

struct PageResult {
    int rows = 0;
    int badRows = 0;
};

class TiffWriter
{
public:
    explicit TiffWriter(std::string path);
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    // Decodes one page and appends it. Returns false when the decoder refused the page.
    bool addPage(const PageFormat& format, const std::vector<std::uint8_t>& data, PageResult& result);
    int pages() const { return pages_; }

    // Moves the finished file into place when it holds pages; else removes it. Returns the
    // final path, or an empty string when nothing was kept.
    std::string commit();

private:
    std::string path_;
    std::string partial_;
    t4_state_s* rx_ = nullptr;
    int pages_ = 0;
};

// The name of call n's TIFF: the given path for the first call, "name-n.ext" after that.
std::string tiffPathForCall(const std::string& base, int call);

} // namespace vmodem
