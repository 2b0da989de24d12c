/*
 * Resolves a path whose last component may differ in letter case from the entry on disk, by
 * scanning that component's folder for a case-insensitive match.
 */
#include "platform/files/filecase.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::string existingPathIgnoringCase(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads never throw. A path whose status cannot be read counts as missing,
    // and a folder that cannot be listed ends the loop with nothing found.
    if (path.empty() || fs::exists(path, ec))
        return path;
    const fs::path wanted(path);
    const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    const std::string name = wanted.filename().string();
    std::string found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name)) {
            if (!found.empty())
                return path; // ambiguous: leave it to the caller's error
            found = entry;
        }
    }
    if (found.empty())
        return path;
    // For example, "scans/Page.BMP" with only page.bmp in scans yields "scans/page.bmp".
    return wanted.has_parent_path() ? (wanted.parent_path() / found).string() : found;
}
