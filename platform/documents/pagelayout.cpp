/*
 * Works out page sizes in fax pixels and checks picture sizes before decoding. layoutPage turns
 * inches into pixels at 204 dpi across and 98 or 196 down. isFaxPage recognises pictures already
 * at fax width and resolution, and checkDecodedSize bounds the decoded byte count.
 */
#include "platform/documents/pagelayout.h"

#include "base/adexcept_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string inches(double w, double h)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3g x %.3g inches", w, h);
    return text;
}

} // namespace

int layoutPage(double widthInches, double heightInches, const PageRequest& request, bool fill, PageLayout& layout,
               std::string& problem)
{
    // NaN fails the > 0 tests and infinity fails isfinite, so only real, positive sizes go on.
    if (!(widthInches > 0) || !(heightInches > 0) || !std::isfinite(widthInches) || !std::isfinite(heightInches)) {
        problem = "the page has no size";
        return ecBadGraphicsFormat;
    }
    // Room right of the margin, at least 8 pixels: a 1728-pixel line with a 50-pixel margin leaves
    // 1678.
    const double room = std::max(8.0, static_cast<double>(request.lineWidth) - request.marginLeft);
    const double dpiY = request.fine ? FaxDpiFine : FaxDpiNormal;
    double width = widthInches * FaxDpiX;
    double height = heightInches * dpiY;
    // Proportions are kept: an 8.5 x 11 inch page at fine is 1734 x 2156, and with 1728 pixels of
    // room it becomes 1728 x 2149 after rounding.
    if (fill || width > room) {
        height *= room / width;
        width = room;
    }
    // The limit is checked after scaling, on the rows that will actually be produced.
    if (height > MaxPageRows) {
        problem = "the page is " + inches(widthInches, heightInches) + ", too long to fax (at most "
                  + std::to_string(MaxPageRows) + " lines at this resolution)";
        return ecBadGraphicsFormat;
    }
    // Rounding never leaves a side at 0; the smallest layout is 1 x 1.
    layout.width = std::max(1, static_cast<int>(std::lround(width)));
    layout.height = std::max(1, static_cast<int>(std::lround(height)));
    return ecOK;
}

bool isFaxPage(int width, double xDpi, double yDpi, bool& fine)
{
    // X must be 195 to 210 dpi. Y from 90 to 105 is normal and from 185 to 210 is fine; anything
    // else, such as 150, is no fax page.
    if ((width != 1728 && width != 2048) || xDpi < 195 || xDpi > 210)
        return false;
    if (yDpi >= 90 && yDpi <= 105) {
        fine = false;
        return true;
    }
    if (yDpi >= 185 && yDpi <= 210) {
        fine = true;
        return true;
    }
    return false;
}

int checkDecodedSize(long long width, long long height, int bytesPerPixel, std::string& problem)
{
    if (width <= 0 || height <= 0) {
        problem = "the picture has no pixels";
        return ecBadGraphicsFormat;
    }
    // Computed in double so large sides cannot overflow: 20000 x 20000 at 4 bytes is 1.6e9 bytes,
    // over the 268435456-byte limit.
    if (static_cast<double>(width) * static_cast<double>(height) * bytesPerPixel > MaxDecodedBytes) {
        problem = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, too large";
        return ecBadGraphicsFormat;
    }
    return ecOK;
}
