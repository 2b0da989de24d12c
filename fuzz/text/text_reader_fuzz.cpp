// Feeds any bytes as a text document through the text reader and the line coder.
// The first byte picks the font, resolution, width, lines per page and tab stop.

#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"
#include "fax/convert/awfaxcvt_textdecode.h"
#include "fuzz/scratch_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int discard(TAbsFaxCvt*, const std::uint8_t*, int len, bool, bool)
{
    return len >= 0 && len <= FaxLineBufferSize ? 0 : -1;
}

const std::string& scratchFile()
{
    static const ScratchFile file(".txt");
    return file.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t knobs = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    fcExpandTabs(fcDecodeText(text), 1 + (knobs & 7));

    std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    TAbsFaxCvt* cvt = nullptr;
    if (fcInitTextConverter(cvt) != 0)
        return 0;
    acSetResolutionWidth(cvt, (knobs & 0x80) ? 2 : 1);
    acOptionsOff(cvt, coYield);
    fcSetTabStop(cvt, 1 + (knobs & 7));
    fcSetLinesPerPage(cvt, (knobs >> 3) & 3);
    if (fcLoadFont(cvt, "", (knobs & 0x20) ? fcSmallFont : fcStandardFont, knobs & 0x40) == 0)
        acConvert(cvt, scratchFile().c_str(), discard);
    fcDoneTextConverter(cvt);
    return 0;
}
