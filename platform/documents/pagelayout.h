#pragma once

// Where a document page lands on a fax page: its size in fax pixels, or a fax page taken as it
// stands. Pure arithmetic, decided before any pixel is allocated.

#include "platform/images/documentpages.h"

#include <string>

inline constexpr double FaxDpiX = 204;
inline constexpr double FaxDpiNormal = 98;
inline constexpr double FaxDpiFine = 196;
inline constexpr double DefaultImageDpi = 200; // an image that states no resolution
// Rows of the longest page we fax (over a metre at fine resolution): its pixels stay well
// within memory, and nothing longer is a document page.
inline constexpr int MaxPageRows = 8192;
// The largest picture decoded before it is scaled, as the converter's BMP loader allows.
inline constexpr double MaxDecodedBytes = 256.0 * 1024 * 1024;

struct PageLayout {
    int width = 0;  // pixels
    int height = 0; // rows
};

// A page of `widthInches` x `heightInches` at the fax resolution the request asks for. `fill`
// scales it to the room right of the margin (a PDF page fills the line as a fax machine prints
// it); otherwise it keeps its size and only a page wider than the room is made smaller, keeping
// its proportions. ecBadGraphicsFormat with `problem` for an empty or absurdly long page.
int layoutPage(double widthInches, double heightInches, const PageRequest& request, bool fill, PageLayout& layout,
               std::string& problem);

// True when a picture of `width` pixels at xDpi x yDpi is a fax page (1728 or 2048 pixels at a
// fax resolution); `fine` then says which.
bool isFaxPage(int width, double xDpi, double yDpi, bool& fine);

// Refuses a picture whose decoded pixels would not fit the limit (ecBadGraphicsFormat).
int checkDecodedSize(long long width, long long height, int bytesPerPixel, std::string& problem);
