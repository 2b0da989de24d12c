#pragma once

#include <string>

// A system font as the fax path sees it. An empty name is the system's default font; a size of 0
// its default size in points.
struct TFont {
    std::string Name;
    int Size = 0;
    bool Bold = false;
    bool Italic = false;

    bool operator==(const TFont&) const = default;
};
