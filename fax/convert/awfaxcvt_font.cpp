#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt_fontdata.h"
#include "fax/convert/awfaxcvt_text.h"
#include "fax/convert/awfaxcvt_textdecode.h"
#include "platform/images/textdraw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

TextReaderData* reader(TAbsFaxCvt* cvt)
{
    return static_cast<TextReaderData*>(cvt->InputData);
}

// Each source bit twice, for system-font rows at normal resolution.
constexpr auto kDoubled = [] {
    std::array<std::uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int bit = 0; bit < 8; ++bit)
            if (b & (1 << bit))
                t[b] |= static_cast<std::uint16_t>(3u << (2 * bit));
    return t;
}();

// ORs the top `n` bytes of `bits` into dest, first byte from the top.
inline void orBytes(std::uint8_t* dest, std::uint64_t bits, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        dest[i] |= static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

// ORs the top four bytes of `bits` into dest.
inline void orTopWord(std::uint8_t* dest, std::uint64_t bits)
{
    std::uint32_t word;
    std::memcpy(&word, dest, 4);
    std::uint32_t top = static_cast<std::uint32_t>(bits >> 32);
    if constexpr (std::endian::native == std::endian::little)
        top = __builtin_bswap32(top);
    word |= top;
    std::memcpy(dest, &word, 4);
}

void rasterizeFaxFont(const TextReaderData& d, std::string_view text, int row, std::uint8_t* dest)
{
    // Fields in locals: stores through dest could otherwise alias them and force reloads.
    const unsigned rowBytes = d.BytesPerRow;
    const unsigned charWidth = d.CharWidth;
    const unsigned glyphBits = 8 * rowBytes; // all of a glyph row's bytes, as stored
    const std::uint32_t* glyphRow = d.GlyphRows.data() + (row - 1) * 256;
    // Cells are ORed into a 64-bit window (first pixel in the top bit) that starts at byte
    // `base` and moves on by four bytes whenever the next cell would not fit.
    std::uint64_t window = 0;
    unsigned base = 0;
    unsigned bit = 0;
    unsigned end = 0; // bit after the last cell's glyph bits
    for (const char c : text) {
        // A text too long for the buffer stops at its end instead of writing past it.
        if ((bit >> 3) + rowBytes >= FaxLineBufferSize)
            break;
        unsigned offset = bit - 8 * base;
        if (offset + glyphBits > 64) {
            orTopWord(dest + base, window);
            window <<= 32;
            base += 4;
            offset -= 32;
        }
        window |= static_cast<std::uint64_t>(glyphRow[static_cast<std::uint8_t>(c)]) << (64 - glyphBits - offset);
        end = bit + glyphBits;
        bit += charWidth;
    }
    if (end > 8 * base)
        orBytes(dest + base, window, (end - 8 * base + 7) / 8);
}

void rasterizeSystemFont(TAbsFaxCvt* cvt, TextReaderData& d, std::string_view text, int row, std::uint8_t* dest)
{
    if (row == 1) {
        d.TextBitmap->DrawText(text);
        d.TextBitmap->CopyRows(d.RenderBits.data());
    }
    d.RenderPos = (row - 1) * d.RowBytes;
    const std::uint8_t* src = d.RenderBits.data() + d.RenderPos;
    const int n = std::min(d.RowBytes, FaxLineBufferSize);
    if (cvt->FineMode) {
        std::memcpy(dest, src, n);
    } else {
        // Drawn at its size and doubled in width, so that letters keep their shape on pixels
        // twice as tall as wide; what lies past half the surface is lost.
        for (int i = 0; i < n / 2; ++i) {
            const std::uint16_t v = kDoubled[src[i]];
            dest[2 * i] = static_cast<std::uint8_t>(v >> 8);
            dest[2 * i + 1] = static_cast<std::uint8_t>(v);
        }
    }
    d.RenderPos += d.RowBytes;
}

void fillGlyphRows(TextReaderData& d)
{
    d.GlyphRows.assign(256u * d.CharHeight, 0);
    for (unsigned g = 0; g < 256; ++g)
        for (unsigned r = 0; r < d.CharHeight; ++r) {
            const std::uint8_t* src = d.FontData.data() + g * d.BytesPerChar + r * d.BytesPerRow;
            std::uint32_t bits = 0;
            for (unsigned k = 0; k < d.BytesPerRow; ++k)
                bits = (bits << 8) | src[k];
            d.GlyphRows[r * 256 + g] = bits;
        }
}

// ORs `width` bits of `src` (from its top bit on) into dest from bit `bit` on.
void orBits(std::uint8_t* dest, unsigned bit, const std::uint8_t* src, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        if (src[i >> 3] & (0x80u >> (i & 7)))
            dest[(bit + i) >> 3] |= static_cast<std::uint8_t>(0x80u >> ((bit + i) & 7));
}

// `image` (square pixels, twice the fax font's rows at normal resolution) on whole cells.
TextReaderData::CellGlyph toCells(const TextReaderData& d, const TGlyphImage& image)
{
    TextReaderData::CellGlyph g;
    g.Cells = std::max(1, (image.Width + d.CharWidth - 1) / d.CharWidth);
    const int width = g.Cells * d.CharWidth;
    const int left = (width - image.Width) / 2;
    const int srcStride = (image.Width + 7) / 8;
    const int step = d.FontFine ? 1 : 2;
    g.Stride = (width + 7) / 8;
    g.Rows.assign(static_cast<size_t>(g.Stride) * d.CharHeight, 0);
    for (int r = 0; r < d.CharHeight; ++r)
        for (int k = 0; k < step && r * step + k < image.Height; ++k)
            orBits(g.Rows.data() + static_cast<size_t>(r) * g.Stride, static_cast<unsigned>(left),
                   image.Rows.data() + static_cast<size_t>(r * step + k) * srcStride,
                   static_cast<unsigned>(image.Width));
    return g;
}

const TextReaderData::CellGlyph& systemGlyph(TextReaderData& d, char32_t ch)
{
    auto it = d.SystemGlyphs.find(ch);
    if (it != d.SystemGlyphs.end())
        return it->second;
    TGlyphImage image;
    TextReaderData::CellGlyph g;
    if (DrawSystemGlyph(ch, d.CharHeight * (d.FontFine ? 1 : 2), image))
        g = toCells(d, image);
    return d.SystemGlyphs.emplace(ch, std::move(g)).first->second;
}

// One fax-font glyph row of `code` at bit `bit`.
void orFaxGlyph(const TextReaderData& d, std::uint8_t code, int row, std::uint8_t* dest, unsigned bit)
{
    const unsigned glyphBits = 8u * d.BytesPerRow;
    const std::uint32_t bits = d.GlyphRows[static_cast<size_t>(row - 1) * 256 + code] << (32 - glyphBits);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                                   static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    orBits(dest, bit, bytes, d.CharWidth);
}

} // namespace

int fcLoadFont(TAbsFaxCvt* cvt, const char* /*fontFileName*/, int bytesPerGlyph, bool fine)
{
    TextReaderData& d = *reader(cvt);
    size_t size = 0;
    const unsigned char* resource = fcFindResource("AWFAXFONT", "FAXFONT", &size);
    if (!resource || size != kFaxFontResourceSize)
        return ecFontFileNotFound;

    d.SystemGlyphs.clear();
    d.FontFine = fine;
    const bool standard = bytesPerGlyph == fcStandardFont;
    d.BytesPerChar = standard ? 48 : 16;
    d.CharWidth = standard ? 20 : 12;
    d.BytesPerRow = standard ? 3 : 2;
    d.CharHeight = standard ? 16 : 8;
    const unsigned char* glyphs = resource + (standard ? kFaxFontStandardOffset : 0);
    const size_t bytes = 256u * d.BytesPerChar;
    d.FontData.assign(3u * kFaxFontResourceSize / 2, 0);
    if (!fine) {
        std::memcpy(d.FontData.data(), glyphs, bytes);
        fillGlyphRows(d);
        return 0;
    }
    // Fine resolution has twice the rows per inch: every glyph row is drawn twice.
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < d.CharHeight; ++r) {
            const unsigned char* src = glyphs + g * d.BytesPerChar + r * d.BytesPerRow;
            std::uint8_t* dst = d.FontData.data() + 2 * (g * d.BytesPerChar + r * d.BytesPerRow);
            std::memcpy(dst, src, d.BytesPerRow);
            std::memcpy(dst + d.BytesPerRow, src, d.BytesPerRow);
        }
    d.BytesPerChar *= 2;
    d.CharHeight *= 2;
    fillGlyphRows(d);
    return 0;
}

int fcSetFont(TAbsFaxCvt* cvt, const TFont& font, bool fine)
{
    TextReaderData& d = *reader(cvt);
    if (!d.TextBitmap || !TMonoTextBitmap::Available())
        return ecInternal;
    // Until this call succeeds nothing is drawn: rows of a surface of another size must not be
    // read from a buffer made for the old one.
    d.CharHeight = 0;
    d.TextBitmap->SetFont(font);
    cvt->FineMode = fine;
    if (fine)
        d.TextBitmap->SetFontSize(d.TextBitmap->FontSize() * 2);

    const int width = cvt->LineWidth > cvt->MarginLeft ? static_cast<int>(cvt->LineWidth - cvt->MarginLeft) : 0;
    const int height = d.TextBitmap->TextHeight("Wy");
    const long long size = static_cast<long long>((width + 31) / 32 * 4) * height;
    // A line taller than 255 rows cannot be counted in CharHeight's byte: refused like a font
    // that needs too large a surface.
    if (size > fcMaxRenderSize || height > 255)
        return ecEnhFontTooBig;
    d.TextBitmap->SetSize(width, height);
    d.RowBytes = d.TextBitmap->RowStride();
    if (size != d.RenderSize) {
        d.RenderBits.assign(static_cast<size_t>(size), 0);
        d.RenderSize = static_cast<int>(size);
    }
    d.CharHeight = static_cast<std::uint8_t>(height);
    return 0;
}

void fcRasterizeText(TAbsFaxCvt* cvt, const char* text, int row, std::uint8_t* dest)
{
    if (text)
        fcRasterizeText(cvt, std::string_view(text), row, dest);
}

void fcRasterizeText(TAbsFaxCvt* cvt, std::string_view text, int row, std::uint8_t* dest)
{
    TextReaderData& d = *reader(cvt);
    if (row < 1 || row > d.CharHeight)
        return;
    if (d.EnhancedText)
        rasterizeSystemFont(cvt, d, text, row, dest);
    else
        rasterizeFaxFont(d, text, row, dest);
}

void fcRasterizeUnicode(TAbsFaxCvt* cvt, std::u32string_view text, int row, std::uint8_t* dest)
{
    TextReaderData& d = *reader(cvt);
    if (d.EnhancedText) {
        fcRasterizeText(cvt, std::string_view(fcToUtf8(text)), row, dest);
        return;
    }
    const std::string codes = fcToCodePage437(text);
    const auto lacking = [&](size_t i) { return codes[i] == '?' && text[i] != U'?'; };
    bool covered = true;
    for (size_t i = 0; i < text.size() && covered; ++i)
        covered = !lacking(i);
    if (covered) {
        fcRasterizeText(cvt, std::string_view(codes), row, dest);
        return;
    }
    if (row < 1 || row > d.CharHeight)
        return;
    constexpr unsigned kLineBits = 8u * FaxLineBufferSize;
    unsigned bit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const TextReaderData::CellGlyph* g = lacking(i) ? &systemGlyph(d, text[i]) : nullptr;
        const unsigned width = (g && g->Cells > 0 ? g->Cells : 1) * d.CharWidth;
        if (bit + width + 8u * d.BytesPerRow > kLineBits)
            break;
        if (g && g->Cells > 0)
            orBits(dest, bit, g->Rows.data() + static_cast<size_t>(row - 1) * g->Stride, width);
        else
            orFaxGlyph(d, static_cast<std::uint8_t>(codes[i]), row, dest, bit);
        bit += width;
    }
}
