#include "documentinput.h"

#include "platform/documents/documentreaders.h"

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

void useDocumentReaders(TApdFaxConverter& converter, std::vector<PageRange> pages)
{
    // Every page of a document needs buffers of the same few megabytes. Kept by the allocator
    // for the next page rather than handed back to the system and faulted in afresh, they cost
    // no time after the first page; memory stays that of one page.
    constexpr int PageBuffers = 64 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, PageBuffers);
    ::mallopt(M_TRIM_THRESHOLD, 2 * PageBuffers);
    converter.DocumentReaders = openDocumentPages;
    converter.DocumentPages = std::move(pages);
}

void showConversionProgress(TApdFaxConverter& converter)
{
    if (::isatty(STDERR_FILENO) == 0)
        return;
    const bool document = converter.InputDocumentType == idPdf || converter.InputDocumentType == idTiff ||
                          converter.InputDocumentType == idImage;
    converter.OnStatus = [document, shown = -1](TApdCustomFaxConverter*, bool, bool ending, int page, int, int,
                                               int total, bool&) mutable {
        if (ending) {
            if (shown >= 0)
                std::fputs("\r\033[K", stderr);
            return;
        }
        if (page == shown || page <= 0)
            return;
        shown = page;
        if (document)
            std::fprintf(stderr, "\rconverting page %d of %d", page, total);
        else
            std::fprintf(stderr, "\rconverting page %d", page);
        std::fflush(stderr);
    };
}

std::string failureContext(const TApdFaxConverter& converter, const std::string& input)
{
    const std::string problem = converter.DocumentProblem();
    return problem.empty() ? input : input + ": " + problem;
}
