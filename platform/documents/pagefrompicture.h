#pragma once

// A decoded picture (a TIFF page, a PNG or JPEG image) made into a document page.

#include "platform/images/documentpages.h"

#include <string>

class QImage;

// A fax page is taken as it stands; anything else keeps its size at its resolution (0 for none:
// 200 dpi), is made smaller when wider than the line, and is area-averaged to the fax grid.
// Transparent parts are white paper.
int pageFromPicture(const QImage& picture, double xDpi, double yDpi, const PageRequest& request, DocumentPage& page,
                    std::string& problem);
