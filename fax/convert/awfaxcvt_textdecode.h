#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Characters of text pages. A line that is valid UTF-8 is read as UTF-8; in any other line every
// byte above 127 is a code page 437 character (the character set of the fax font, and of old
// DOS text files). The control codes 1 to 31 other than the tab are the pictures code page 437
// shows for them. The fax font is indexed by code page 437 codes; system fonts draw Unicode.

// Unicode character of code page 437 code `code` (0 stays 0).
char32_t fcCodePage437ToUnicode(uint8_t code);
// Code page 437 code of `ch`, or -1 when the character set has none.
int fcUnicodeToCodePage437(char32_t ch);

// Decodes one line of a text file as described above.
std::u32string fcDecodeText(std::string_view bytes);

// Replaces tabs by spaces up to the next multiple of `tabStop` columns and keeps at most
// `maxChars` characters. A tab stop of 0 gives an empty line.
std::u32string fcExpandTabs(std::u32string_view text, int tabStop, size_t maxChars = 255);

// For the fax font: code page 437 codes, '?' for a character the font lacks, a space for a tab.
std::string fcToCodePage437(std::u32string_view text);
// For system fonts: UTF-8, with code 0 drawn as a space.
std::string fcToUtf8(std::u32string_view text);

// A UTF-8 text (a header line, a station identifier) as fax-font codes.
inline std::string fcUtf8ToCodePage437(std::string_view utf8)
{
    return fcToCodePage437(fcDecodeText(utf8));
}
