/*
 * Decodes every page of an APF file into its own PNG image. renderCommand reads the headers with
 * apfReadDocument and decodes each page with apfDecodePage under a row limit. It copies the
 * decoded rows into a one-bit QImage and saves it through savePng before moving on to the next
 * page. The first failure ends the command, and the images already written stay.
 */
#include "clicommands.h"

#include "base/adexcept_codes.h"
#include "fax/convert/apfdecoder.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstring>

const char* const RenderUsage =
    "usage: telvane-cli render FILE.APF -o PREFIX\n"
    "\n"
    "Decodes every page into PREFIX-1.png, PREFIX-2.png ... with the page's true proportions\n"
    "(rows of normal-resolution pages drawn twice). A page whose coding is faulty is not drawn:\n"
    "the fault is reported with its line and bit. Pages taller than 65536 drawn rows (about\n"
    "28 feet) are refused.\n";

namespace {

// The tallest picture drawn: memory stays bounded whatever the file holds.
constexpr std::size_t kMaxDrawnRows = 65536;

// Writes the page as a PNG file that is complete or not there at all.
bool savePng(const QImage& image, const std::string& name, std::string& problem)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves no partial PNG.
    QSaveFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        problem = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace

int renderCommand(const std::string&, const Args& args)
{
    std::string file, prefix;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(RenderUsage, stdout);
            return 0;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size())
                return usageError(a + " needs a prefix", RenderUsage);
            // The prefix is taken from the next argument, which the loop then skips; a later -o
            // replaces an earlier one.
            prefix = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a, RenderUsage);
        } else if (file.empty()) {
            file = a;
        } else {
            return usageError("more than one file", RenderUsage);
        }
    }
    if (file.empty() || prefix.empty())
        return usageError(file.empty() ? "no file" : "no output prefix (-o)", RenderUsage);

    ApfDocument doc;
    std::string problem;
    if (int rc = apfReadDocument(file, doc, problem); rc < 0)
        return reportFailure(rc, problem.empty() ? file : file + ": " + problem);
    for (std::size_t index = 0; index < doc.pages.size(); ++index) {
        DecodedPage page;
        const bool fine = (doc.pages[index].header.PageFlags & apfFine) != 0;
        // Rows of normal-resolution pages are drawn twice, so those pages get half the limit:
        // 32768 coded rows become 65536 drawn rows.
        if (int rc = apfDecodePage(file, doc, index, page, problem, fine ? kMaxDrawnRows : kMaxDrawnRows / 2); rc < 0) {
            // ecOutOfMemory is reported as a page too long to draw, not through reportFailure.
            if (rc == ecOutOfMemory) {
                std::fprintf(stderr, "telvane-cli: %s: %s: too long to draw\n", file.c_str(), problem.c_str());
                return 1;
            }
            return reportFailure(rc, problem.empty() ? file : file + ": " + problem);
        }
        const int repeat = page.fine ? 1 : 2;
        // A page with no rows still gets a one-row image, because a zero height would give a null
        // QImage.
        QImage image(static_cast<int>(page.width), std::max(1, static_cast<int>(page.rows.size()) * repeat),
                     QImage::Format_Mono);
        // Index 0 is white, so fill(0) blanks the page before the rows are copied.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // 1 bits are black, as in the fax
        image.fill(0);
        for (std::size_t r = 0; r < page.rows.size(); ++r)
            for (int k = 0; k < repeat; ++k)
                std::memcpy(image.scanLine(static_cast<int>(r) * repeat + k), page.rows[r].data(), page.rows[r].size());
        // Pages are numbered from 1: the prefix "out" gives out-1.png for the first page.
        const std::string name = prefix + "-" + std::to_string(index + 1) + ".png";
        if (!savePng(image, name, problem)) {
            std::fprintf(stderr, "telvane-cli: %s: cannot write it: %s\n", name.c_str(), problem.c_str());
            return 1;
        }
        // The summary shows the drawn height and the coded lines, for example 2200 and 1100 for a
        // normal page.
        std::printf("%s: page %zu, %u x %zu pixels, %zu coded lines\n", name.c_str(), index + 1, page.width,
                    page.rows.size() * repeat, page.rows.size());
    }
    return 0;
}
