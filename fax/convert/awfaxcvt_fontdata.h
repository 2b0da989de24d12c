#pragma once

#include <cstddef>

// The fax font is a resource of the program: type "AWFAXFONT", name "FAXFONT". The small glyphs
// (12 x 8 pixels, 2 bytes a row, 16 bytes a glyph) come first, the standard ones (20 x 16 pixels,
// 3 bytes a row, 48 bytes a glyph) from byte 4096 on.
inline constexpr size_t kFaxFontResourceSize = 16384;
inline constexpr size_t kFaxFontStandardOffset = 4096;

// The resource's bytes and size, or null when the program has no resource of that type and name.
const unsigned char* fcFindResource(const char* type, const char* name, size_t* size);
