// APF bytes through the header readers, the page walk and the decoder of coded lines.

#include "fax/convert/apfdecoder.h"
#include "fax/convert/awfaxcvt.h"
#include "fuzz/scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The input is written to one scratch file, created once and overwritten on each run, and then
// read by every reader. Results are ignored: only crashes and hangs count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile scratch(".APF");
    const std::string& path = scratch.path();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    awIsAnAPFFile(path.c_str());
    TFaxHeaderRec header;
    if (upGetFaxHeader(nullptr, path.c_str(), header) == 0) {
        TPageHeaderRec page;
        // Page headers 0 through NumPages are read, capped at eight calls so that a large count
        // cannot slow a run.
        for (unsigned p = 0; p <= header.NumPages && p < 8; ++p)
            upGetPageHeader(nullptr, path.c_str(), p, page);
    }
    ApfDocument doc;
    std::string problem;
    if (apfReadDocument(path, doc, problem) == 0)
        for (std::size_t i = 0; i < doc.pages.size() && i < 4; ++i) {
            DecodedPage decoded;
            apfDecodePage(path, doc, i, decoded, problem);
        }
    return 0;
}
