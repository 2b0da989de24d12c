#include "fax/convert/documenttype.h"

#include "platform/files/filenames.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

constexpr std::size_t SniffBytes = 1024; // a PDF header may follow up to this much junk

bool startsWith(std::string_view head, std::string_view magic)
{
    return head.substr(0, magic.size()) == magic;
}

bool byMagic(std::string_view head, TFaxInputDocumentType& type)
{
    using namespace std::string_view_literals;
    if (head.find("%PDF-") != std::string_view::npos)
        type = idPdf;
    else if (startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv) || startsWith(head, "II+\0"sv)
             || startsWith(head, "MM\0+"sv))
        type = idTiff;
    else if (startsWith(head, "\x89PNG\r\n\x1a\n"sv) || startsWith(head, "\xFF\xD8\xFF"sv))
        type = idImage;
    else if (startsWith(head, "BM"sv))
        type = idBmp;
    else if (startsWith(head, "\xB1\x68\xDE\x3A"sv))
        type = idDcx;
    else if (head.size() >= 3 && head[0] == '\x0A' && head[1] >= 0 && head[1] <= 5 && head[2] == 1)
        type = idPcx;
    else
        return false;
    return true;
}

} // namespace

TFaxInputDocumentType DocumentTypeOfFile(const std::string& path, bool systemFont)
{
    const TFaxInputDocumentType text = systemFont ? idTextEx : idText;
    // Only a plain file is looked into: reading a pipe would take what the converter must read,
    // or wait for a writer before anything else happens.
    std::error_code error;
    const bool plainFile = std::filesystem::is_regular_file(path, error);
    std::string head;
    if (plainFile) {
        head.assign(SniffBytes, '\0');
        std::ifstream file(path, std::ios::binary);
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(file ? head.size() : static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    }
    TFaxInputDocumentType type = idNone;
    if (byMagic(head, type))
        return type;
    if (ExtensionIs(path, "txt"))
        return text;
    if (ExtensionIs(path, "tif") || ExtensionIs(path, "tiff"))
        return idTiff;
    if (ExtensionIs(path, "pcx"))
        return idPcx;
    if (ExtensionIs(path, "dcx"))
        return idDcx;
    if (ExtensionIs(path, "pdf"))
        return idPdf;
    for (const char* picture : {"png", "jpg", "jpeg"})
        if (ExtensionIs(path, picture))
            return idImage;
    // A file that cannot be read keeps the old default, whose loader reports it.
    const bool readable = plainFile && static_cast<bool>(std::ifstream(path, std::ios::binary));
    if (ExtensionIs(path, "bmp") || !readable || head.find('\0') != std::string::npos)
        return systemFont ? idTextEx : idBmp;
    return text;
}
