#include "clicommands.h"

#include "fax/convert/awfaxcvt.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

const char* const ConvertUsage =
    "usage: telvane-cli convert IN.bmp [options]\n"
    "\n"
    "Turns a scanned page (a Windows BMP file) into an APF fax file.\n"
    "\n"
    "  -o, --output OUT.APF   output file (default: IN with the extension .APF; .APF is added\n"
    "                         to a name without extension)\n"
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
    "  --pad                  fill short pages with blank lines to full length (default: off)\n";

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

} // namespace

int convertCommand(const Args& args)
{
    std::string input, output, station;
    bool fine = false, wide = false, pad = false, leftAligned = false;
    std::optional<bool> doubleWidth, halfHeight;
    unsigned top = 0, left = 50;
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

    TAbsFaxCvt* cvt = nullptr;
    if (int rc = bcInitBmpConverter(cvt); rc < 0)
        return reportFailure(rc);
    auto setOption = [cvt](std::uint16_t option, bool set) { set ? acOptionsOn(cvt, option) : acOptionsOff(cvt, option); };
    if (doubleWidth)
        setOption(coDoubleWidth, *doubleWidth);
    if (halfHeight)
        setOption(coHalfHeight, *halfHeight);
    if (leftAligned)
        acOptionsOff(cvt, coCenterImage);
    acSetResolutionMode(cvt, fine);
    acSetResolutionWidth(cvt, wide ? 2 : 1);
    acSetMargins(cvt, left, top);
    acSetStationID(cvt, station);
    cvt->PadPage = pad;
    const int rc = acConvertToFile(cvt, input.c_str(), output.c_str());
    const std::string written = cvt->OutputName;
    const bool widened = cvt->WidenActive, halved = cvt->HalveActive;
    bcDoneBmpConverter(cvt);
    if (rc < 0)
        return reportFailure(rc, input);
    std::printf("%s: 1 page, %s resolution, %s lines%s%s\n", written.c_str(), fine ? "fine" : "normal", wide ? "2048-pixel" : "1728-pixel",
                widened ? ", double width" : "", halved ? ", half height" : "");
    return 0;
}
