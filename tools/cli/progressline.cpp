/*
 * Shows a one-line page counter on stderr, rewritten in place with a carriage return, and erases
 * it when the conversion ends; nothing is printed when stderr is not a terminal.
 */
#include "progressline.h"

#include <cstdio>
#include <unistd.h>

ProgressLine::ProgressLine(TFaxInputDocumentType type)
    : terminal_(::isatty(STDERR_FILENO) != 0), countsPages_(type == idPdf || type == idTiff || type == idImage)
{}

void ProgressLine::update(bool ending, int page, int total)
{
    if (!terminal_)
        return;
    if (ending) {
        clear();
        return;
    }
    // Repeated reports of the same page, and pages 0 or below, print nothing.
    if (page <= 0 || page == shown_)
        return;
    shown_ = page;
    if (countsPages_)
        std::fprintf(stderr, "\rconverting page %d of %d", page, total);
    else
        std::fprintf(stderr, "\rconverting page %d", page);
    std::fflush(stderr);
}

void ProgressLine::clear()
{
    // Erases the line only if something was shown; resetting shown_ lets the same page print again
    // later.
    if (terminal_ && shown_ > 0)
        std::fputs("\r\033[K", stderr);
    shown_ = 0;
}
