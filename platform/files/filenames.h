#pragma once

#include <string>
#include <string_view>

// File-name helpers. Names are compared without regard to case only where the system's own
// conventions ask for it (extensions); a file on disk is found through existingPathIgnoringCase
// (platform/files/filecase.h).

// The extension of the name's last component without the dot; empty when it has none.
std::string JustExtension(std::string_view name);
bool HasExtension(std::string_view name);
// Whether the extension is `extension` (without dot), compared without regard to case.
bool ExtensionIs(std::string_view name, std::string_view extension);
// The name with "." + extension added when it has none.
std::string DefaultExtension(std::string_view name, std::string_view extension);
// The name with its extension replaced by (or, without one, given) `extension`.
std::string ForceExtension(std::string_view name, std::string_view extension);
// The last component of the name.
std::string JustFilename(std::string_view name);
// The folder part, without a trailing "/"; empty for a bare name.
std::string JustPathname(std::string_view name);
// The short form shown in the status window: the name without its folder, and when that is
// longer than 20 characters, its first 20 characters followed by "...".
std::string ShortFileName(std::string_view name);
