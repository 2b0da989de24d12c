/*
 * Converts text between byte lines, Unicode and code page 437, the character set the fax font is
 * indexed by. A line is first checked as a whole for valid UTF-8 and decoded as UTF-8 or byte by
 * byte through the code page table, then tabs are expanded to a bounded width, and the result is
 * turned into fax-font codes or UTF-8 for system fonts. The reverse table is built from the
 * forward one at compile time, so the two always agree. Control codes other than the tab become
 * the code page's pictures in either kind of line.
 */
#include "fax/convert/awfaxcvt_textdecode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Code page 437; codes 1-31 and 127 are the pictures the character set shows for them.
constexpr std::array<char16_t, 256> kCodePage437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Unicode -> code, sorted by character, for a binary search.
constexpr auto kReverse = [] {
    // Each code paired with its character, then sorted by character so fcUnicodeToCodePage437 can
    // binary-search it.
    std::array<std::pair<char16_t, uint8_t>, 256> r{};
    for (int i = 0; i < 256; ++i)
        r[i] = {kCodePage437[i], static_cast<uint8_t>(i)};
    std::sort(r.begin(), r.end());
    return r;
}();

// Length of the UTF-8 sequence at `s`, with its character in `ch`; 0 when it is not valid
// (truncated, overlong, a surrogate, beyond U+10FFFF).
size_t utf8Sequence(std::string_view s, char32_t& ch)
{
    // Reads s[0] without a check: callers pass a non-empty view.
    const auto b0 = static_cast<uint8_t>(s[0]);
    size_t len;
    char32_t min;
    // The lead byte fixes the length and the smallest character that length may hold; a
    // continuation byte or a byte from 0xF8 up as lead is invalid.
    if (b0 < 0x80) {
        ch = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, ch = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, ch = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, ch = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the line is invalid, not read past the view.
    if (s.size() < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // E2 82 AC: the lead gives 2, then (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC,
        // length 3.
        ch = (ch << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it is invalid.
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

char32_t fcCodePage437ToUnicode(uint8_t code)
{
    // The table has all 256 entries, so any byte is a valid index.
    return kCodePage437[code];
}

int fcUnicodeToCodePage437(char32_t ch)
{
    // The table holds 16-bit characters; without this test the cast below would fold a character
    // above 0xFFFF onto one in the table.
    if (ch > 0xFFFF)
        return -1;
    const auto it =
        std::lower_bound(kReverse.begin(), kReverse.end(), std::pair<char16_t, uint8_t>{static_cast<char16_t>(ch), 0});
    // lower_bound finds the first pair not below (ch, 0); only an exact character match yields a
    // code.
    return it != kReverse.end() && it->first == ch ? it->second : -1;
}

std::u32string fcDecodeText(std::string_view bytes)
{
    // A line is UTF-8 only when all of it is: a code page 437 line can hold byte pairs that
    // happen to form UTF-8 sequences.
    bool utf8 = true;
    // One invalid sequence anywhere makes the whole line code page 437, because the stop test ends
    // the loop at the first failure.
    for (size_t i = 0; i < bytes.size() && utf8;) {
        char32_t ch;
        // substr(i) keeps i below the size, so utf8Sequence always gets at least one byte.
        const size_t len = utf8Sequence(bytes.substr(i), ch);
        utf8 = len > 0;
        i += len;
    }
    std::u32string out;
    out.reserve(bytes.size());
    // An empty line passes both loops and gives an empty result.
    for (size_t i = 0; i < bytes.size();) {
        char32_t ch = static_cast<uint8_t>(bytes[i]);
        size_t len = 1;
        // The first pass proved every sequence valid, so len is never 0 here and the loop always
        // advances.
        if (utf8)
            len = utf8Sequence(bytes.substr(i), ch);
        else if (ch >= 0x80)
            ch = kCodePage437[ch];
        // Applies in both kinds of line: a control code read as UTF-8 becomes its picture too,
        // while the tab is kept for fcExpandTabs.
        if (ch < 0x20 && ch != '\t')
            ch = kCodePage437[ch];
        out.push_back(ch);
        i += len;
    }
    return out;
}

std::u32string fcExpandTabs(std::u32string_view text, int tabStop, size_t maxChars)
{
    std::u32string out;
    if (tabStop <= 0)
        return out;
    for (const char32_t ch : text) {
        // Stops at maxChars; the characters left over are dropped.
        if (out.size() >= maxChars)
            break;
        if (ch == '\t') {
            // "ab\tc" with tabStop 4: at column 2 the next stop is (2 / 4 + 1) * 4 = 4, so two
            // spaces are added, giving "ab  c".
            const size_t next = (out.size() / tabStop + 1) * tabStop;
            // A tab whose stop lies past maxChars fills only up to maxChars.
            out.append(std::min(next, maxChars) - out.size(), U' ');
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string fcToCodePage437(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t ch : text) {
        // A tab still here becomes a space; characters the code page lacks, those above 0xFFFF
        // included, get -1 and so "?".
        const int code = ch == '\t' ? ' ' : fcUnicodeToCodePage437(ch);
        out.push_back(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

std::string fcToUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        // Code 0 is the fax font's empty glyph; as UTF-8 it would end a C string, so a space takes
        // its place.
        if (ch == 0)
            ch = ' ';
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else if (ch < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else if (ch < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
            out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
            out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        }
    }
    return out;
}
