#pragma once

// Which reader a file needs, from its first bytes rather than its name.

#include "fax/convert/adfaxcvt.h"

#include <string>

// PDF, TIFF, PNG, JPEG, BMP, PCX and DCX by their signatures. A file without one goes by its
// extension as before (.txt text, .tif TIFF, .pcx, .dcx, .bmp and the names of pictures), and
// any other name is text when its start holds no NUL byte. `systemFont` makes text idTextEx.
TFaxInputDocumentType DocumentTypeOfFile(const std::string& path, bool systemFont);
