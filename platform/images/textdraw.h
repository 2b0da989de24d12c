#pragma once

#include "base/textfont.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A monochrome surface on which one line of text is drawn with a system font, for faxing text in
// fonts other than the built-in one. Pixels are 1/96 inch, so a point size means the same as on
// a screen. Needs a running GUI application (fonts are the window system's).
class TMonoTextBitmap
{
public:
    TMonoTextBitmap();
    ~TMonoTextBitmap();
    TMonoTextBitmap(const TMonoTextBitmap&) = delete;
    TMonoTextBitmap& operator=(const TMonoTextBitmap&) = delete;

    // False when no GUI application runs, so that no font can be drawn.
    static bool Available();

    void SetFont(const TFont& font);
    int FontSize() const;
    void SetFontSize(int points);

    // Height in pixels of `utf8` drawn in the current font (ascent plus descent).
    int TextHeight(std::string_view utf8) const;

    void SetSize(int width, int height);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Bytes per row of the rows handed out by CopyRows: the width in bits, rounded up to 32.
    int RowStride() const { return (FWidth + 31) / 32 * 4; }

    // Clears the surface and draws `utf8` with its top-left corner at (0, 0).
    void DrawText(std::string_view utf8);
    // All rows, top first, RowStride() bytes each, leftmost pixel in the top bit, 1 = ink.
    void CopyRows(uint8_t* dest) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int FWidth = 0;
    int FHeight = 0;
};

// One character drawn on its own in the system's fonts, for text whose own font lacks it.
struct TGlyphImage {
    int Width = 0;  // pixels: the character's advance
    int Height = 0; // rows
    // Height rows of (Width + 7) / 8 bytes, leftmost pixel in the top bit, 1 = ink.
    std::vector<std::uint8_t> Rows;
};

// Draws `ch` in the system font (or whichever installed font has it), sized so that a line of
// the font is at most `height` square pixels tall, on the font's baseline. False when no GUI
// application runs or no font on the machine has the character.
bool DrawSystemGlyph(char32_t ch, int height, TGlyphImage& out);
