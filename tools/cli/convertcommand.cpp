#include "clicommands.h"
#include "documentinput.h"

#include "fax/components/adexcept.h"
#include "fax/convert/adfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"
#include "fax/convert/documenttype.h"
#include "platform/filenames.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

const char* const ConvertUsage =
    "usage: telvane-cli convert IN [options]\n"
    "\n"
    "Turns a document (a PDF, a TIFF file of any number of pages, a PNG or JPEG picture, a\n"
    "scanned page in a Windows BMP file, or a text file) into an APF fax file. The type follows\n"
    "the file's content, not its name.\n"
    "\n"
    "  -o, --output OUT.APF   output file (default: IN with the extension .APF; .APF is added\n"
    "                         to a name without extension)\n"
    "  --type TYPE            bmp, text (the built-in fax font) or textex (a system font);\n"
    "                         tiff, pcx and dcx are refused (default: text for .txt files,\n"
    "                         textex with --enh-font, otherwise bmp)\n"
    "  --fine                 fine resolution, 196 lines per inch (default: normal, 98)\n"
    "  --wide                 2048-pixel lines (default: 1728)\n"
    "  --left                 place the image at the left margin (default: centred)\n"
    "  --double-width         widen images narrower than half the line (default)\n"
    "  --no-double-width      never widen\n"
    "  --half-height          code every other row at normal resolution\n"
    "  --no-half-height       code every row (default)\n"
    "  --top-margin N         blank lines at the top of the page (default 0)\n"
    "  --left-margin N        white pixels before each line (default 50)\n"
    "  --station-id TEXT      sender's identifier stored in the file, 20 characters at most\n"
    "                         (default: empty)\n"
    "  --pad                  fill short pages with blank lines to full length (default: off)\n"
    "\n"
    "PDF pages are drawn at the fax resolution to fill the line right of the margin. Pictures\n"
    "keep their size at the resolution they state (200 dpi when none) and are made smaller when\n"
    "wider than the line. A TIFF page that is already a fax page (1728 or 2048 pixels at 204 x 98\n"
    "or 204 x 196 dpi) is taken as it stands, with its own resolution and no margin.\n"
    "\n"
    "Text files (UTF-8, or code page 437 where a line is not UTF-8; a form feed starts a page):\n"
    "  --font standard|small  fax font cells of 20 x 16 or 12 x 8 pixels (default: standard)\n"
    "  --enh-font \"FAMILY,SIZE[,bold][,italic]\"  a system font, size in points\n"
    "  --lines-per-page N     text lines on a page, 0 for no limit (default 60)\n"
    "  --tab N                tab stops every N characters (default 4)\n";

namespace {

bool parseCount(const std::string& text, unsigned& value)
{
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed > 100000 || text[0] == '-')
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

bool parseType(const std::string& text, TFaxInputDocumentType& type)
{
    static const std::pair<const char*, TFaxInputDocumentType> types[] = {
        {"bmp", idBmp},  {"text", idText},  {"textex", idTextEx}, {"tiff", idTiff},
        {"pcx", idPcx},  {"dcx", idDcx},    {"pdf", idPdf},       {"image", idImage}};
    for (const auto& [name, value] : types)
        if (text == name) {
            type = value;
            return true;
        }
    return false;
}

// "FAMILY,SIZE[,bold][,italic]"
bool parseFont(const std::string& text, TFont& font)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    unsigned size = 0;
    if (parts.size() < 2 || parts[0].empty() || !parseCount(parts[1], size) || size == 0 || size > 1000)
        return false;
    font = TFont{parts[0], static_cast<int>(size)};
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (parts[i] == "bold")
            font.Bold = true;
        else if (parts[i] == "italic")
            font.Italic = true;
        else
            return false;
    }
    return true;
}

// System fonts are the window system's: they need a GUI application, which draws offscreen
// when no other platform is asked for.
void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "telvane-cli";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

} // namespace

int convertCommand(const Args& args)
{
    std::string input, output, station;
    bool fine = false, wide = false, pad = false, leftAligned = false;
    std::optional<bool> doubleWidth, halfHeight;
    std::optional<TFaxInputDocumentType> type;
    std::optional<TFont> systemFont;
    std::vector<PageRange> pageRanges;
    TFaxFont faxFont = ffStandard;
    unsigned top = 0, left = 50, linesPerPage = 60, tab = 4;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string text;
        if (a == "--help" || a == "-h") {
            std::fputs(ConvertUsage, stdout);
            return 0;
        } else if (a == "-o" || a == "--output") {
            if (!value(output))
                return usageError(a + " needs a file name", ConvertUsage);
        } else if (a == "--type") {
            TFaxInputDocumentType t;
            if (!value(text) || !parseType(text, t))
                return usageError(a + " needs pdf, tiff, image, bmp, text, textex, pcx or dcx", ConvertUsage);
            type = t;
        } else if (a == "--pages") {
            std::string problem;
            if (!value(text) || !parsePageSelection(text, pageRanges, problem))
                return usageError(a + " needs a list of pages such as 1-3,7", ConvertUsage);
        } else if (a == "--fine") {
            fine = true;
        } else if (a == "--wide") {
            wide = true;
        } else if (a == "--left") {
            leftAligned = true;
        } else if (a == "--double-width" || a == "--no-double-width") {
            doubleWidth = a == "--double-width";
        } else if (a == "--half-height" || a == "--no-half-height") {
            halfHeight = a == "--half-height";
        } else if (a == "--top-margin" || a == "--left-margin") {
            if (!value(text) || !parseCount(text, a == "--top-margin" ? top : left))
                return usageError(a + " needs a number of pixels", ConvertUsage);
        } else if (a == "--station-id") {
            if (!value(station))
                return usageError(a + " needs a text", ConvertUsage);
        } else if (a == "--pad") {
            pad = true;
        } else if (a == "--font") {
            if (!value(text) || (text != "standard" && text != "small"))
                return usageError(a + " needs standard or small", ConvertUsage);
            faxFont = text == "standard" ? ffStandard : ffSmall;
        } else if (a == "--enh-font") {
            TFont font;
            if (!value(text) || !parseFont(text, font))
                return usageError(a + " needs \"FAMILY,SIZE\", for example \"DejaVu Sans,12\"", ConvertUsage);
            systemFont = font;
        } else if (a == "--lines-per-page") {
            if (!value(text) || !parseCount(text, linesPerPage))
                return usageError(a + " needs a number of lines", ConvertUsage);
        } else if (a == "--tab") {
            if (!value(text) || !parseCount(text, tab) || tab == 0 || tab > 255)
                return usageError(a + " needs a number of characters from 1 to 255", ConvertUsage);
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a, ConvertUsage);
        } else if (input.empty()) {
            input = a;
        } else {
            return usageError("more than one input file", ConvertUsage);
        }
    }
    if (input.empty())
        return usageError("no input file", ConvertUsage);

    TApdFaxConverter converter;
    converter.InputDocumentType = type ? *type : DocumentTypeOfFile(input, systemFont.has_value());
    useDocumentReaders(converter, pageRanges);
    showConversionProgress(converter);
    TFaxCvtOptionsSet options = converter.Options();
    auto setOption = [&options](std::uint16_t option, bool set) { options = set ? options | option : options & ~option; };
    if (doubleWidth)
        setOption(coDoubleWidth, *doubleWidth);
    if (halfHeight)
        setOption(coHalfHeight, *halfHeight);
    if (leftAligned)
        setOption(coCenterImage, false);
    setOption(coYield, false); // nothing to keep responsive
    converter.SetOptions(options);
    converter.Resolution = fine ? frHigh : frNormal;
    converter.Width = wide ? fwWide : fwNormal;
    converter.LeftMargin = left;
    converter.TopMargin = top;
    converter.StationID = station;
    converter.SetPadPage(pad);
    converter.FontType = faxFont;
    converter.LinesPerPage = linesPerPage;
    converter.TabStop = tab;
    converter.SetDocumentFile(input);
    if (!output.empty())
        converter.OutFileName = output;

    if (converter.InputDocumentType == idTextEx) {
        ensureGuiApplication();
        converter.SetEnhFont(systemFont.value_or(TFont{}));
        // The component raises a font that is too large without its code; say which it is.
        TAbsFaxCvt* probe = nullptr;
        if (fcInitTextExConverter(probe) == 0) {
            acSetMargins(probe, left, top);
            acSetResolutionWidth(probe, wide ? 2 : 1);
            const int rc = fcSetFont(probe, converter.EnhFont(), fine);
            fcDoneTextExConverter(probe);
            if (rc < 0)
                return reportFailure(rc, converter.EnhFont().Name + " " + std::to_string(converter.EnhFont().Size));
        }
    }

    try {
        converter.ConvertToFile();
    } catch (const std::exception& e) {
        if (const int code = XlatException(e); code != 0)
            return reportFailure(code, failureContext(converter, input));
        std::fprintf(stderr, "telvane-cli: %s: %s\n", input.c_str(), e.what());
        return 1;
    }
    const TAbsFaxCvt* cvt = converter.ConverterRecord();
    TFaxHeaderRec header;
    const int pages = upGetFaxHeader(nullptr, cvt->OutputName.c_str(), header) == 0 ? header.NumPages : 0;
    std::printf("%s: %d page%s, %s resolution, %s lines%s%s\n", cvt->OutputName.c_str(), pages, pages == 1 ? "" : "s",
                cvt->FineMode ? "fine" : "normal", cvt->LineWidth == WideWidth ? "2048-pixel" : "1728-pixel", cvt->WidenActive ? ", double width" : "",
                cvt->HalveActive ? ", half height" : "");
    return 0;
}
