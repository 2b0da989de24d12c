#include "documentinput.h"

#include <malloc.h>

void useDocumentReaders(TApdFaxConverter& converter, std::vector<PageRange> pages, DocumentOpener readers)
{
    converter.DocumentReaders = std::move(readers);
    converter.DocumentPages = std::move(pages);
    // Every page of a document needs buffers of the same few megabytes. Kept by the allocator
    // for the next page rather than handed back to the system and faulted in afresh, they cost
    // no time after the first page; memory stays that of a page or two.
    constexpr int PageBuffers = 64 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, PageBuffers);
    ::mallopt(M_TRIM_THRESHOLD, 2 * PageBuffers);
}
