/*
 * Splits names on the last '/' and finds extensions at the last '.' after it, working on the text
 * alone and never looking at the disk.
 */
#include "platform/files/filenames.h"

namespace {

std::size_t lastSlash(std::string_view name)
{
    const auto slash = name.find_last_of('/');
    // Gives the index where the last component starts: just past the last slash, or 0 when there
    // is none.
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the last component, or npos.
std::size_t extensionDot(std::string_view name)
{
    const std::size_t start = lastSlash(name);
    const auto dot = name.find_last_of('.');
    // A dot in a folder name does not count, so "dir.v2/readme" has no extension.
    return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string JustExtension(std::string_view name)
{
    const auto dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

bool HasExtension(std::string_view name)
{
    return extensionDot(name) != std::string_view::npos;
}

bool ExtensionIs(std::string_view name, std::string_view extension)
{
    const std::string own = JustExtension(name);
    // HasExtension tells "x." (an empty extension, which matches "") apart from "x" (no extension,
    // which matches nothing).
    if (!HasExtension(name) || own.size() != extension.size())
        return false;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (lower(own[i]) != lower(extension[i]))
            return false;
    return true;
}

std::string DefaultExtension(std::string_view name, std::string_view extension)
{
    if (name.empty() || HasExtension(name))
        return std::string(name);
    return std::string(name) + "." + std::string(extension);
}

std::string ForceExtension(std::string_view name, std::string_view extension)
{
    const auto dot = extensionDot(name);
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    return std::string(base) + "." + std::string(extension);
}

std::string JustFilename(std::string_view name)
{
    return std::string(name.substr(lastSlash(name)));
}

std::string JustPathname(std::string_view name)
{
    const std::size_t start = lastSlash(name);
    if (start == 0)
        return {};
    // "/x" gives "/" and "a/b" gives "a". A trailing slash, as in "a/b/", gives "a/b" and leaves
    // JustFilename empty.
    return start == 1 ? std::string("/") : std::string(name.substr(0, start - 1));
}

std::string ShortFileName(std::string_view name)
{
    // Counted in characters, not bytes: a name may be Chinese. A byte that does not continue a
    // UTF-8 sequence starts a character.
    const std::string file = JustFilename(name);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence. When the 21st character starts,
        // the name is cut just before it, leaving 20 characters followed by "...".
        if ((static_cast<unsigned char>(file[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > 20)
            return file.substr(0, i) + "...";
    }
    return file;
}
