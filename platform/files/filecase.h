#pragma once

#include <string>

// File names are case-sensitive on Linux, but the names this system builds are not always spelt
// as the files on disk ("page.BMP" for page.bmp, "...apf" for "....APF"). Returns `path` when it
// exists; otherwise the entry of its folder whose name matches without regard to (ASCII) case,
// when there is exactly one such; otherwise `path` unchanged.
std::string existingPathIgnoringCase(const std::string& path);
