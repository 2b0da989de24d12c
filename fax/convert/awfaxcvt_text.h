#pragma once

// Text pages: the built-in fax font and system fonts drawn into raster lines, and the text
// document reader. Plain records and free functions that return 0 or a negative code.

#include "fax/convert/awfaxcvt.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TLineReader;     // platform/files/linereader.h
class TMonoTextBitmap; // platform/images/textdraw.h
struct TFont;          // platform/images/textdraw.h

// Fax font sizes, as bytes per glyph at normal resolution.
inline constexpr int fcStandardFont = 48; // 20 x 16 pixels
inline constexpr int fcSmallFont = 16;    // 12 x 8 pixels
// The largest surface a system font may need: one drawn line of text.
inline constexpr int fcMaxRenderSize = 65536;

// Text input is read up to this many bytes; a longer document (or a device or pipe that never
// ends) fails the conversion with ecDataTooLarge. 16 MiB is thousands of pages of text.
inline constexpr std::int64_t fcMaxTextBytes = 16 << 20;

// The text reader's own record (InputData of the converter record).
struct TextReaderData {
    TextReaderData();
    ~TextReaderData();

    bool EnhancedText = false;
    int TabStop = 4;
    int LinesPerPage = 0; // 0: no limit
    std::unique_ptr<TLineReader> LineReader;
    int OnLine = 0; // text lines taken on the current page
    int CurRow = 0; // next glyph row of LineText, from 1; 0: take a new line
    // The current line after tab expansion: code page 437 codes for the fax font, UTF-8 for
    // system fonts.
    std::string LineText;
    int PendingBreaks = 0; // form feeds met since the last line: pages to end before the next
    int EmptyPages = 0;    // empty pages still to end before LineText is drawn
    bool AtStart = true;   // nothing taken from the file yet (a byte-order mark may come)

    // Fax font metrics (doubled in height at fine resolution).
    std::uint8_t BytesPerChar = 0;
    std::uint8_t CharWidth = 0;
    std::uint8_t BytesPerRow = 0;
    std::uint8_t CharHeight = 0;        // raster rows per text line, both kinds
    std::vector<std::uint8_t> FontData; // the loaded fax font, 24576 bytes
    // FontData again, one number per glyph row (its bytes, first one highest), indexed by
    // (row - 1) * 256 + code: what the rasterizer reads.
    std::vector<std::uint32_t> GlyphRows;
    bool FontFine = false; // the fax font was loaded for fine resolution

    // A character the fax font lacks, drawn once in a system font over whole cells of the fax
    // font; Cells 0: no font on the machine has it.
    struct CellGlyph {
        int Cells = 0;
        int Stride = 0;                 // bytes per row
        std::vector<std::uint8_t> Rows; // CharHeight rows, leftmost pixel in the top bit
    };
    std::map<char32_t, CellGlyph> SystemGlyphs; // emptied whenever the fax font is loaded

    // System font drawing.
    std::unique_ptr<TMonoTextBitmap> TextBitmap;
    int RowBytes = 0;
    int RenderPos = 0;
    int RenderSize = 0;
    std::vector<std::uint8_t> RenderBits;
};

int fcInitTextConverter(TAbsFaxCvt*& cvt);
int fcInitTextExConverter(TAbsFaxCvt*& cvt);
void fcDoneTextConverter(TAbsFaxCvt*& cvt);
void fcDoneTextExConverter(TAbsFaxCvt*& cvt);

void fcSetTabStop(TAbsFaxCvt* cvt, int tabStop); // 0 (or less) is ignored
void fcSetLinesPerPage(TAbsFaxCvt* cvt, int linesPerPage);

// Loads the fax font from the program's resource (the file name is not used): fcStandardFont
// or, for any other value, fcSmallFont; stretched to twice the height when `fine`.
int fcLoadFont(TAbsFaxCvt* cvt, const char* fontFileName, int bytesPerGlyph, bool fine);
// Prepares drawing with a system font; at fine resolution the font is drawn at twice its size.
// ecEnhFontTooBig when one drawn line would need more than fcMaxRenderSize bytes or more than
// 255 rows; no text is drawn until a font has been set successfully.
int fcSetFont(TAbsFaxCvt* cvt, const TFont& font, bool fine);

// ORs glyph row `row` (from 1) of `text` into the raster line `dest` (FaxLineBufferSize bytes).
// With the fax font `text` holds code page 437 codes; with a system font it is UTF-8 and its
// rows must be asked for from row 1 on. Rows beyond CharHeight add nothing.
void fcRasterizeText(TAbsFaxCvt* cvt, const char* text, int row, std::uint8_t* dest);
// The same for a text that may hold code 0 (an empty glyph of the fax font).
void fcRasterizeText(TAbsFaxCvt* cvt, std::string_view text, int row, std::uint8_t* dest);
// The same for Unicode text. With the fax font, a character that code page 437 lacks is drawn in
// a system font matched to the fax font's height, centred on as many cells as it needs; "?"
// only when no font on the machine has it. Text the fax font covers is drawn exactly as by
// fcRasterizeText.
void fcRasterizeUnicode(TAbsFaxCvt* cvt, std::u32string_view text, int row, std::uint8_t* dest);

// The reader functions of the converter core.
int fcOpenFile(TAbsFaxCvt* cvt, const char* fileName);
void fcCloseFile(TAbsFaxCvt* cvt);
int fcGetTextRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
