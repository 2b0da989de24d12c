/*
 * Caps what one page may become, counted in raster rows (from MaxPageLength in millimetres) and in
 * coded bytes (MaxPageBytes); a cap of 0 is off. acCheckPageRows judges a page whose row count is
 * known before coding, while PageGrowth counts rows and bytes line by line and must get startPage
 * at each new page. Either way a passed cap sets a readable PageProblem on the converter record
 * and returns ecOutOfMemory.
 */
#include "fax/convert/awfaxcvt_pagelimit.h"

#include "base/adexcept_codes.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// T.4's vertical resolutions: 3.85 lines per millimetre, 7.7 at fine resolution.
double linesPerMillimetre(const TAbsFaxCvt* cvt)
{
    return cvt->FineMode ? 7.7 : 3.85;
}

long long maxRows(const TAbsFaxCvt* cvt)
{
    // Rounded down, so a row is allowed only if it fits whole: 297 mm at normal resolution is
    // floor(1143.45) = 1143 rows.
    return static_cast<long long>(std::floor(cvt->MaxPageLength * linesPerMillimetre(cvt)));
}

// "20 mm", "3 m", "2.5 m", "1089 m": metres from one metre on, a tenth where it tells something.
std::string lengthText(double millimetres)
{
    char text[32];
    const double m = millimetres / 1000;
    // 800 gives "800 mm"; 1500 gives m = 1.5 and "1.5 m"; 3000 gives "3 m"; 150000 gives m = 150,
    // shown whole as "150 m" since a tenth tells nothing at that size.
    if (millimetres < 1000)
        std::snprintf(text, sizeof text, "%.0f mm", millimetres);
    else if (m >= 100 || m == std::floor(m))
        std::snprintf(text, sizeof text, "%.0f m", m);
    else
        std::snprintf(text, sizeof text, "%.1f m", m);
    return text;
}

// "16 MiB", "600 bytes"
std::string bytesText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = 1 << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// What sending that many bytes takes at the fastest rate a fax modem has.
std::string lineTimeText(std::uint64_t bytes)
{
    // Whole minutes, rounded down: 16 MiB is 134217728 bits, 9320 seconds at 14400 bit/s, 155
    // minutes, shown as "about 2 h 35 min of line at 14400 bit/s".
    const std::uint64_t minutes = bytes * 8 / 14400 / 60;
    if (minutes == 0)
        return "under a minute of line at 14400 bit/s";
    const std::string rest = std::to_string(minutes % 60) + " min of line at 14400 bit/s";
    return "about " + (minutes >= 60 ? std::to_string(minutes / 60) + " h " + rest : rest);
}

std::string resolutionOf(const TAbsFaxCvt* cvt)
{
    return cvt->FineMode ? "fine" : "normal";
}

std::string capText(const TAbsFaxCvt* cvt)
{
    return "the " + lengthText(cvt->MaxPageLength) + " one page may be";
}

} // namespace

int acCheckPageRows(TAbsFaxCvt* cvt, int page, long long rows)
{
    // A cap of 0 lets any page through.
    if (cvt->MaxPageLength == 0 || rows <= maxRows(cvt))
        return ecOK;
    // The length in millimetres is the one the rows would print at, so the message names the
    // page's real size, not the cap.
    const double length = static_cast<double>(rows) / linesPerMillimetre(cvt);
    cvt->PageProblem = "page " + std::to_string(page) + " would be " + lengthText(length) + " long ("
                       + std::to_string(rows) + " rows at " + resolutionOf(cvt) + " resolution), longer than "
                       + capText(cvt);
    return ecOutOfMemory;
}

int PageGrowth::add(int bytes)
{
    ++FRows;
    // A negative byte count adds nothing, so the unsigned total never wraps.
    FBytes += static_cast<std::uint64_t>(bytes > 0 ? bytes : 0);
    const int page = FCvt->PageNo;
    // The row cap is tested before the byte cap, so a page past both is reported by its length.
    if (FCvt->MaxPageLength != 0 && FRows > maxRows(FCvt)) {
        FCvt->PageProblem = "page " + std::to_string(page) + " is longer than " + capText(FCvt) + " (more than "
                            + std::to_string(maxRows(FCvt)) + " rows at " + resolutionOf(FCvt) + " resolution)";
        return ecOutOfMemory;
    }
    if (FCvt->MaxPageBytes != 0 && FBytes > FCvt->MaxPageBytes) {
        FCvt->PageProblem = "page " + std::to_string(page) + " takes more than the " + bytesText(FCvt->MaxPageBytes)
                            + " of codes one page may take (" + lineTimeText(FCvt->MaxPageBytes) + ")";
        return ecOutOfMemory;
    }
    return ecOK;
}
