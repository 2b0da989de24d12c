/*
 * Parses the convert options into a ConvertRequest, applies them to a TApdFaxConverter, runs the
 * conversion and prints a one-line summary of the written file. parseConvertArgs must return -1
 * before runConversion is called. documentType and needsQt let each program decide from the
 * request whether to convert or hand over. During ConvertToFile the status callback records how
 * far the conversion got, so that a failure can be blamed on the input or the output file.
 */
#include "convertrequest.h"
#include "progressline.h"

#include "fax/convert/adfaxcvt.h"
#include "fax/convert/documenttype.h"
#include "fax/messages/adexcept.h"
#include "platform/files/filenames.h"
#include "platform/ioresult.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

// Printed on stdout for --help, and on stderr after each usage error.
const char* const ConvertUsage =
    "usage: telvane-cli convert IN [options]\n"
    "\n"
    "Turns a document (a PDF, a TIFF file of any number of pages, a PNG or JPEG picture, a\n"
    "scanned page in a Windows BMP file, or a text file) into an APF fax file. The type follows\n"
    "the file's content, not its name.\n"
    "\n"
    "  -o, --output OUT.APF   output file (default: IN with the extension .APF; .APF is added\n"
    "                         to a name without extension)\n"
    "  --type TYPE            pdf, tiff, image (PNG or JPEG), bmp, text (the built-in fax\n"
    "                         font) or textex (a system font); pcx and dcx are refused\n"
    "                         (default: from the content; text in a system font with --enh-font)\n"
    "  --pages LIST           pages of a PDF or TIFF file, such as 1-3,7 or 5- (default: all)\n"
    "  --fine                 fine resolution, 196 lines per inch (default: normal, 98)\n"
    "  --wide                 2048-pixel lines (default: 1728)\n"
    "  --left                 place the image at the left margin (default: centred)\n"
    "  --double-width         widen images narrower than half the line (default)\n"
    "  --no-double-width      never widen\n"
    "  --half-height          code every other row at normal resolution\n"
    "  --no-half-height       code every row (default)\n"
    "  --top-margin N         blank lines at the top of the page (default 0)\n"
    "  --left-margin N        white pixels before each line (default 50)\n"
    "  --station-id TEXT      sender's identifier stored in the file, cut to 20 bytes (whole\n"
    "                         characters; default: empty)\n"
    "  --pad                  fill short pages with blank lines to full length (default: off)\n"
    "  --max-page-length M    refuse a page longer than M metres of paper (default 3; 0: any)\n"
    "  --max-page-mb N        refuse a page whose codes take more than N MiB (default 16, about\n"
    "                         2.5 hours of line at 14400 bit/s; 0: any)\n"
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
    // strtoul accepts a leading minus and wraps it, so "-1" is refused by the first-character
    // check; "" and "12x" fail on emptiness or on the end pointer; values above 100000 are
    // refused.
    if (text.empty() || *end != '\0' || parsed > 100000 || text[0] == '-')
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

bool parseType(const std::string& text, TFaxInputDocumentType& type)
{
    // Names must match exactly, case included: "PDF" is no type and ends in a usage error.
    static const std::pair<const char*, TFaxInputDocumentType> types[] = {
        {"bmp", idBmp}, {"text", idText}, {"textex", idTextEx}, {"tiff", idTiff},
        {"pcx", idPcx}, {"dcx", idDcx},   {"pdf", idPdf},       {"image", idImage}};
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
    // Splits at every comma and keeps empty parts: "Sans,12," gives an empty third part, which is
    // neither bold nor italic and so fails.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    unsigned size = 0;
    // The family must be non-empty and the size from 1 to 1000 points.
    if (parts.size() < 2 || parts[0].empty() || !parseCount(parts[1], size) || size == 0 || size > 1000)
        return false;
    font = TFont{parts[0], static_cast<int>(size)};
    // Each extra part must be bold or italic; a repeat is accepted and changes nothing.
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

// Options without a value; false when `a` is none of them.
bool parseFlag(const std::string& a, ConvertRequest& r)
{
    if (a == "--fine")
        r.fine = true;
    else if (a == "--wide")
        r.wide = true;
    else if (a == "--left")
        r.leftAligned = true;
    else if (a == "--pad")
        r.pad = true;
    else if (a == "--double-width" || a == "--no-double-width")
        r.doubleWidth = a == "--double-width";
    else if (a == "--half-height" || a == "--no-half-height")
        r.halfHeight = a == "--half-height";
    else
        return false;
    return true;
}

// A decimal number from 0 to `max`, scaled by `unit` and rounded.
template <typename T>
bool parseScaled(const std::string& text, double max, double unit, T& value)
{
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The range test is negated so that NaN also fails; "inf" is above max.
    if (text.empty() || *end != '\0' || !(parsed >= 0 && parsed <= max))
        return false;
    // Adds half a unit before truncating: --max-page-length 2.5 with unit 1000 gives 2500.5,
    // stored as 2500 millimetres.
    value = static_cast<T>(parsed * unit + 0.5);
    return true;
}

// Options with a value (nullptr when the command line ends before it): "" when taken, the usage
// error otherwise; nullopt when `a` is none of them.
std::optional<std::string> parseValued(const std::string& a, const std::string* value, ConvertRequest& r)
{
    // A missing value is read as empty, so each branch can still parse and store; check then
    // reports that the option needs its value, whatever was stored.
    const std::string text = value != nullptr ? *value : std::string();
    const auto check = [&](bool good, const char* needs) {
        // For example, --tab at the end of the line gives "--tab needs a number of characters from
        // 1 to 255".
        return good && value != nullptr ? std::string() : a + " needs " + needs;
    };
    if (a == "-o" || a == "--output") {
        r.output = text;
        return check(true, "a file name");
    }
    if (a == "--station-id") {
        r.station = text;
        return check(true, "a text");
    }
    if (a == "--type") {
        TFaxInputDocumentType t = idNone;
        const bool good = parseType(text, t);
        // The type is stored even when the name is unknown; the usage error that check returns
        // then ends parsing.
        r.type = t;
        return check(good, "pdf, tiff, image, bmp, text, textex, pcx or dcx");
    }
    if (a == "--pages") {
        std::string problem;
        // The reason from parsePageSelection is dropped; the message gives only the expected form.
        return check(parsePageSelection(text, r.pages, problem), "a list of pages such as 1-3,7");
    }
    if (a == "--top-margin" || a == "--left-margin")
        return check(parseCount(text, a == "--top-margin" ? r.top : r.left), "a number of pixels");
    if (a == "--font") {
        // Any name other than "small" stores ffStandard before check refuses what is neither name.
        r.faxFont = text == "small" ? ffSmall : ffStandard;
        return check(text == "standard" || text == "small", "standard or small");
    }
    if (a == "--enh-font") {
        TFont font;
        const bool good = parseFont(text, font);
        r.systemFont = font;
        return check(good, "\"FAMILY,SIZE\", for example \"DejaVu Sans,12\"");
    }
    if (a == "--max-page-length")
        return check(parseScaled(text, 1000, 1000, r.maxPageLength), "a length in metres up to 1000");
    if (a == "--max-page-mb")
        return check(parseScaled(text, 4096, 1 << 20, r.maxPageBytes), "a number of MiB up to 4096");
    if (a == "--lines-per-page")
        return check(parseCount(text, r.linesPerPage), "a number of lines");
    // The tab stop is kept from 1 to 255, tighter than parseCount's bound of 100000.
    if (a == "--tab")
        return check(parseCount(text, r.tab) && r.tab != 0 && r.tab <= 255, "a number of characters from 1 to 255");
    return std::nullopt;
}

void setUpConverter(const ConvertRequest& r, TApdFaxConverter& converter)
{
    // documentType uses --type when given, otherwise the file's content.
    converter.InputDocumentType = r.documentType();
    // Starts from the converter's own options, so an option that is not given keeps its default.
    TFaxCvtOptionsSet options = converter.Options();
    auto setOption = [&options](std::uint16_t option, bool set) {
        options = set ? options | option : options & ~option;
    };
    if (r.doubleWidth)
        setOption(coDoubleWidth, *r.doubleWidth);
    if (r.halfHeight)
        setOption(coHalfHeight, *r.halfHeight);
    // --left only clears centring; nothing here sets it.
    if (r.leftAligned)
        setOption(coCenterImage, false);
    // The conversion runs in a command-line process with nothing else to serve, so it does not
    // yield.
    setOption(coYield, false); // nothing to keep responsive
    converter.SetOptions(options);
    converter.Resolution = r.fine ? frHigh : frNormal;
    converter.Width = r.wide ? fwWide : fwNormal;
    converter.LeftMargin = r.left;
    converter.TopMargin = r.top;
    converter.StationID = r.station;
    converter.SetPadPage(r.pad);
    converter.MaxPageLength = r.maxPageLength;
    converter.MaxPageBytes = r.maxPageBytes;
    converter.FontType = r.faxFont;
    converter.LinesPerPage = r.linesPerPage;
    converter.TabStop = r.tab;
    converter.SetDocumentFile(r.input);
    // An empty output leaves OutFileName as the converter has it after SetDocumentFile.
    if (!r.output.empty())
        converter.OutFileName = r.output;
}

} // namespace

TFaxInputDocumentType ConvertRequest::documentType() const
{
    // An explicit --type wins; otherwise DocumentTypeOfFile is told whether --enh-font was given,
    // so text can be typed for a system font.
    return type ? *type : DocumentTypeOfFile(input, systemFont.has_value());
}

bool ConvertRequest::needsQt() const
{
    const TFaxInputDocumentType t = documentType();
    // These four types go to the Qt program; any other type, such as BMP or text in the fax font,
    // is converted without it.
    return t == idTextEx || t == idPdf || t == idTiff || t == idImage;
}

int parseConvertArgs(const Args& args, ConvertRequest& request)
{
    // Each argument is tried first as a flag, then as an option with a value (which skips its
    // value with ++i); any other word starting with '-' is unknown, and the first remaining word
    // is the input.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --help ends parsing where it stands; an error in an earlier argument has already
        // returned.
        if (a == "--help" || a == "-h") {
            std::fputs(ConvertUsage, stdout);
            return 0;
        }
        if (parseFlag(a, request))
            continue;
        // The next argument is offered as a value, and is skipped only when parseValued takes it.
        const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (const auto problem = parseValued(a, value, request)) {
            if (!problem->empty())
                return usageError(*problem, ConvertUsage);
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a, ConvertUsage);
        } else if (request.input.empty()) {
            request.input = a;
        } else {
            return usageError("more than one input file", ConvertUsage);
        }
    }
    if (request.input.empty())
        return usageError("no input file", ConvertUsage);
    // -1 tells the caller that the request is complete and the conversion should go on.
    return -1;
}

namespace {

// Which stage of a conversion was reached, to tell which file a failure belongs to.
struct Progress {
    bool started = false; // the output file was made and the input is being opened
    bool ended = false;   // every page was read: what remains is finishing the output
};

// The file a failure code belongs to: the output while it is made and finished (and for codes
// only writing gives), otherwise the input.
std::string failedFile(int code, const Progress& progress, const ConvertRequest& request,
                       const TApdFaxConverter& converter)
{
    const TAbsFaxCvt* cvt = converter.ConverterRecord();
    // A page refused as too long is what the input would become.
    const bool pageRefused = cvt != nullptr && !cvt->PageProblem.empty();
    // A refused page is blamed on the input even after writing began; otherwise the output is
    // blamed before the input is opened, after the last page is read, and for disk-full and
    // page-number codes.
    const bool output =
        !pageRefused && (!progress.started || progress.ended || code == ecDiskFull || code == ecInvalidPageNumber);
    if (output && cvt != nullptr && !cvt->OutputName.empty())
        return cvt->OutputName;
    // The names the converter recorded come first; without them the request's input name is used.
    return cvt != nullptr && !cvt->InputName.empty() ? cvt->InputName : request.input;
}

// The bitmap loader counts a file it cannot open as no bitmap; a user is better told why.
int refinedCode(int code, const std::string& input)
{
    // Only a file that exists but cannot be read is changed: the errno left by the failed R_OK
    // check becomes the code, so a permission problem is reported rather than a bad format.
    if (code == ecBadGraphicsFormat && ::access(input.c_str(), F_OK) == 0 && ::access(input.c_str(), R_OK) != 0)
        return ioResultFromErrno(errno, input);
    return code;
}

} // namespace

int runConversion(const ConvertRequest& request, int (*prepare)(const ConvertRequest&, TApdFaxConverter&))
{
    TApdFaxConverter converter;
    setUpConverter(request, converter);
    Progress progress;
    // The progress line is given the input type before any status arrives.
    ProgressLine shown(converter.InputDocumentType);
    converter.OnStatus = [&progress, &shown](TApdCustomFaxConverter*, bool starting, bool ending, int page, int, int,
                                             int total, bool&) {
        // The flags only latch on: a later status with starting or ending false does not clear
        // them.
        progress.started = progress.started || starting;
        progress.ended = progress.ended || ending;
        shown.update(ending, page, total);
    };
    // prepare runs after the set-up and the callback are in place, so it can adjust the converter;
    // a nonzero result ends the command without converting.
    if (prepare != nullptr)
        if (const int exitCode = prepare(request, converter); exitCode != 0)
            return exitCode;
    try {
        converter.ConvertToFile();
    } catch (const std::exception& e) {
        // The progress line is cleared before the error is printed, so the two are not mixed.
        shown.clear();
        const std::string file = failedFile(XlatException(e), progress, request, converter);
        const std::string problem = converter.DocumentProblem(); // what was wrong with a document
        // Code 0 means the exception carries no known code, so its own text is printed instead.
        if (const int code = XlatException(e); code != 0)
            return reportDocumentFailure(refinedCode(code, file), file, problem);
        std::fprintf(stderr, "telvane-cli: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    const TAbsFaxCvt* cvt = converter.ConverterRecord();
    TFaxHeaderRec header;
    // The page count is read back from the written file's header; a failed read shows 0 pages and
    // does not fail the command.
    const int pages = upGetFaxHeader(nullptr, cvt->OutputName.c_str(), header) == 0 ? header.NumPages : 0;
    // For example: "OUT.APF: 1 page, fine resolution, 1728-pixel lines".
    std::printf("%s: %d page%s, %s resolution, %s lines%s%s\n", cvt->OutputName.c_str(), pages, pages == 1 ? "" : "s",
                cvt->FineMode ? "fine" : "normal", cvt->LineWidth == WideWidth ? "2048-pixel" : "1728-pixel",
                cvt->WidenActive ? ", double width" : "", cvt->HalveActive ? ", half height" : "");
    return 0;
}
