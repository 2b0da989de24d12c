/*
 * Prints the file header and every page header of an APF fax file, either as aligned text or as
 * one JSON object on stdout. infoCommand parses its arguments, has apfReadDocument read the
 * headers, and then formats them. The helpers turn the packed creation time, the page flags and
 * the station text into readable forms. Misuse and failures go through the shared usageError and
 * reportFailure, which give exit codes 2 and 1.
 */
#include "clicommands.h"

#include "base/adexcept_codes.h"
#include "base/jsontext.h"
#include "fax/convert/apfdecoder.h"

#include <cstdio>

const char* const InfoUsage = "usage: telvane-cli info FILE.APF [--json]\n"
                              "\n"
                              "Shows the file header and every page header of an APF fax file.\n"
                              "  --json   the same as one JSON object\n";

namespace {

// "YYYY-MM-DD HH:MM:SS" of a packed DOS date and time; empty when never set.
std::string dosDateTime(std::uint32_t packed)
{
    if (packed == 0)
        return {};
    // The high 16 bits hold the date: years since 1980 in bits 9-15, the month in bits 5-8 and the
    // day in bits 0-4. The low 16 hold the time: hour in bits 11-15, minute in bits 5-10, and
    // seconds halved in bits 0-4. A time of 0x53CA gives 10:30:20.
    const unsigned date = packed >> 16, time = packed & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                  time >> 11, (time >> 5) & 63, 2 * (time & 31));
    return text;
}

std::string flagNames(std::uint16_t flags)
{
    std::string names;
    // Names are joined by commas in this fixed order; when no bit is set the result is empty,
    // which the text output prints as "()".
    for (auto [bit, name] : {std::pair{apfFine, "fine"}, {apfWide, "wide"}, {apfLengthPrefixed, "length-prefixed"}})
        if (flags & bit)
            names += (names.empty() ? "" : ",") + std::string(name);
    // Any bits outside the three known ones add a single "unknown", so fine plus two unknown bits
    // gives "fine,unknown".
    if (flags & ~(apfFine | apfWide | apfLengthPrefixed))
        names += (names.empty() ? "" : ",") + std::string("unknown");
    return names;
}

// Printable form of the station text for the terminal: control bytes shown as '?'.
std::string printable(std::string text)
{
    // Bytes 0x80 and above are kept, so multibyte text passes through unchanged.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

} // namespace

int infoCommand(const std::string&, const Args& args)
{
    std::string file;
    bool json = false;
    // --help ends the command at once with exit 0, but only if no earlier argument was already
    // refused; a lone "-" counts as an unknown option.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(InfoUsage, stdout);
            return 0;
        }
        if (a == "--json")
            json = true;
        else if (!a.empty() && a[0] == '-')
            return usageError("unknown option " + a, InfoUsage);
        else if (file.empty())
            file = a;
        else
            return usageError("more than one file", InfoUsage);
    }
    if (file.empty())
        return usageError("no file", InfoUsage);

    ApfDocument doc;
    std::string problem;
    // A negative code is a failure; the reader's own words, when it gives any, follow the file
    // name.
    if (int rc = apfReadDocument(file, doc, problem); rc < 0)
        return reportFailure(rc, problem.empty() ? file : file + ": " + problem);

    const TFaxHeaderRec& h = doc.header;
    const std::string station = faxHeaderStationText(h);
    // In JSON an unset creation time becomes an empty string and page numbers count from 1; the
    // station goes to jsonQuoted without the '?' replacement used for text.
    if (json) {
        std::printf(
            "{\"file\": %s, \"size\": %llu, \"created\": %s, \"station\": %s, \"pages\": %u, \"firstPageOffset\": %u, "
            "\"pageHeaders\": [",
            jsonQuoted(file).c_str(), static_cast<unsigned long long>(doc.fileSize),
            jsonQuoted(dosDateTime(h.CreatedAt)).c_str(), jsonQuoted(station).c_str(), h.NumPages, h.FirstPageOffset);
        for (std::size_t i = 0; i < doc.pages.size(); ++i) {
            const TPageHeaderRec& p = doc.pages[i].header;
            std::printf(
                "%s{\"page\": %zu, \"offset\": %llu, \"dataBytes\": %u, \"flags\": %u, \"fine\": %s, \"width\": %u}",
                i ? ", " : "", i + 1, static_cast<unsigned long long>(doc.pages[i].offset), p.DataBytes, p.PageFlags,
                (p.PageFlags & apfFine) ? "true" : "false", (p.PageFlags & apfWide) ? WideWidth : StandardWidth);
        }
        std::printf("]}\n");
        return 0;
    }
    // Text output pads the labels to one column and passes the station through printable.
    std::printf("file          %s (%llu bytes)\n", file.c_str(), static_cast<unsigned long long>(doc.fileSize));
    std::printf("created       %s\n", h.CreatedAt ? dosDateTime(h.CreatedAt).c_str() : "(not set)");
    std::printf("station       \"%s\"\n", printable(station).c_str());
    std::printf("pages         %u, first at offset %u\n", h.NumPages, h.FirstPageOffset);
    // The width is WideWidth when the page has apfWide and StandardWidth otherwise; the resolution
    // reads "fine" only with apfFine.
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const TPageHeaderRec& p = doc.pages[i].header;
        std::printf("page %-4zu     offset %llu, %u data bytes, flags %u (%s): %s resolution, %u pixels\n", i + 1,
                    static_cast<unsigned long long>(doc.pages[i].offset), p.DataBytes, p.PageFlags,
                    flagNames(p.PageFlags).c_str(), (p.PageFlags & apfFine) ? "fine" : "normal",
                    (p.PageFlags & apfWide) ? WideWidth : StandardWidth);
    }
    return 0;
}
