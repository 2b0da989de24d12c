/*
 * Serves the font bytes compiled into the program to a lookup by resource type and name, the one
 * pair this lookup answers.
 */
#include "fax/convert/awfaxcvt_fontdata.h"

#include <cstring>

namespace {
// Generated at build time from resources/faxfont/faxfont.bin.
const unsigned char kFaxFont[] = {
#include "faxfont_data.inc"
};
// Fails the build unless the embedded bytes have the size the header promises to the font loader.
static_assert(sizeof kFaxFont == kFaxFontResourceSize);
} // namespace

const unsigned char* fcFindResource(const char* type, const char* name, size_t* size)
{
    // A null or any other type or name gives null and leaves *size untouched.
    if (!type || !name || std::strcmp(type, "AWFAXFONT") != 0 || std::strcmp(name, "FAXFONT") != 0)
        return nullptr;
    if (size)
        *size = sizeof kFaxFont;
    return kFaxFont;
}
