/*
 * Carries out export: reads an APF file, decodes each page and writes it through FaxTiffWriter as
 * one TIFF page, then commits the file. exportCommand accepts only one input and -o, and
 * exportPages works in a fixed order: open the writer, add each page as it is decoded, commit. The
 * first negative code stops the work and is printed with its message.
 */
#include "clicommands.h"

#include "fax/convert/apfdecoder.h"
#include "platform/documents/faxtiffwriter.h"

#include <cstdio>

const char* const ExportUsage =
    "usage: telvane-cli export FILE.APF -o OUT.tif\n"
    "\n"
    "Writes the pages as a TIFF Class F file, the format other fax programs read: one page per\n"
    "TIFF directory, Group 3 one-dimensional coding, each page at its own resolution. An\n"
    "existing OUT.tif is replaced only when the whole file has been written.\n";

namespace {

int exportPages(const std::string& file, const std::string& output)
{
    ApfDocument doc;
    std::string problem;
    if (int rc = apfReadDocument(file, doc, problem); rc < 0)
        return reportFailure(rc, problem.empty() ? file : file + ": " + problem);
    FaxTiffWriter writer;
    // The writer is told the number of pages before any page is added.
    if (int rc = writer.open(output, static_cast<int>(doc.pages.size()), problem); rc < 0)
        return reportFailure(rc, problem);
    for (std::size_t index = 0; index < doc.pages.size(); ++index) {
        DecodedPage page;
        if (int rc = apfDecodePage(file, doc, index, page, problem); rc < 0)
            return reportFailure(rc, problem.empty() ? file : file + ": " + problem);
        if (page.rows.empty()) // a TIFF page needs a row; a page without lines is one white row
            page.rows.emplace_back((page.width + 7) / 8, 0);
        // Writer problems are blamed on the output file, decoding problems on the input.
        if (int rc = writer.addPage(page.width, page.fine, page.rows, problem); rc < 0)
            return reportFailure(rc, output + ": " + problem);
    }
    // Nothing is final until commit, and each earlier return skips it.
    if (int rc = writer.commit(problem); rc < 0)
        return reportFailure(rc, problem);
    std::printf("%s: %zu page%s\n", output.c_str(), doc.pages.size(), doc.pages.size() == 1 ? "" : "s");
    return 0;
}

} // namespace

int exportCommand(const std::string&, const Args& args)
{
    std::string file, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(ExportUsage, stdout);
            return 0;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size())
                return usageError(a + " needs a file name", ExportUsage);
            output = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a, ExportUsage);
        } else if (file.empty()) {
            file = a;
        } else {
            return usageError("more than one file", ExportUsage);
        }
    }
    // Both names are required; when both are missing, the missing input is reported.
    if (file.empty() || output.empty())
        return usageError(file.empty() ? "no file" : "no output file (-o)", ExportUsage);
    return exportPages(file, output);
}
