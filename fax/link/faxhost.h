#pragma once

// The machine's files, wall clock and text drawing as the engine's TFaxHost asks for them. Every
// link over a real machine answers with these; a test link may answer with its own (a fixed
// local time, say).

#include "fax/engine/faxlink.h"

// Opens `path` for binary reading, or the one entry of its folder whose name matches it without
// regard to case. nullptr with the I/O code in `code`.
std::FILE* openFaxFileForReading(const std::string& path, int& code);
// A text file read line by line; nullptr with the I/O code in `code`.
std::unique_ptr<TFaxTextFile> openFaxTextFile(const std::string& path, int& code);
// Local date and time now.
std::tm localTimeNow();
// The converter's text drawing with system fonts (`enhanced`) or the fax font.
std::unique_ptr<TFaxTextDrawer> newConverterTextDrawer(bool enhanced);

// A TFaxLink's host part answered by the functions above.
template <class Link>
class LocalFaxHost : public Link
{
public:
    std::FILE* OpenFaxFile(const std::string& path, int& code) override { return openFaxFileForReading(path, code); }
    std::unique_ptr<TFaxTextFile> OpenTextFile(const std::string& path, int& code) override
    {
        return openFaxTextFile(path, code);
    }
    std::tm LocalTime() const override { return localTimeNow(); }
    std::unique_ptr<TFaxTextDrawer> NewTextDrawer(bool enhanced) override { return newConverterTextDrawer(enhanced); }
};
