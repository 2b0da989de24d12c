#include "clicommands.h"

#include "fax/convert/apfdecoder.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstring>

const char* const RenderUsage =
    "usage: telvane-cli render FILE.APF -o PREFIX\n"
    "\n"
    "Decodes every page into PREFIX-1.png, PREFIX-2.png ... with the page's true proportions\n"
    "(rows of normal-resolution pages drawn twice). A page whose coding is faulty is not drawn:\n"
    "the fault is reported with its line and bit.\n";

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
        if (int rc = apfDecodePage(file, doc, index, page, problem); rc < 0)
            return reportFailure(rc, problem.empty() ? file : file + ": " + problem);
        const int repeat = page.fine ? 1 : 2;
        QImage image(static_cast<int>(page.width), std::max(1, static_cast<int>(page.rows.size()) * repeat), QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // 1 bits are black, as in the fax
        image.fill(0);
        for (std::size_t r = 0; r < page.rows.size(); ++r)
            for (int k = 0; k < repeat; ++k)
                std::memcpy(image.scanLine(static_cast<int>(r) * repeat + k), page.rows[r].data(), page.rows[r].size());
        const std::string name = prefix + "-" + std::to_string(index + 1) + ".png";
        if (!image.save(QString::fromStdString(name), "PNG")) {
            std::fprintf(stderr, "telvane-cli: cannot write %s\n", name.c_str());
            return 1;
        }
        std::printf("%s: page %zu, %u x %zu pixels, %zu coded lines\n", name.c_str(), index + 1, page.width,
                    page.rows.size() * repeat, page.rows.size());
    }
    return 0;
}
