#pragma once

// Checks of text that comes from outside and ends up on the modem's command line or on a
// screen: phone numbers, station IDs, the user's init string, and the remote's station ID.
// Every front end (command line, windows, print queue) uses these, so that one rule holds
// everywhere. Texts are UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace outside {

// The most characters of a number the engine keeps and dials.
inline constexpr std::size_t kMaxNumber = 40;
// The most characters of a station ID (T.30 TSI).
inline constexpr std::size_t kMaxStationID = 20;
// The most characters of the user's init string ("AT" is added when missing; 40 in all).
inline constexpr std::size_t kMaxModemInit = 38;

// The result of a check: the text to use when `Problem` is empty, else why it was refused.
struct Checked {
    std::string Value;
    std::string Problem;
    bool Ok() const { return Problem.empty(); }
};

namespace detail {

// One UTF-8 character from `text` at `i` (advanced past it); U+FFFD for a broken sequence.
inline char32_t nextChar(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) > text.size())
        return 0xFFFD;
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

inline bool printableAscii(char32_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// A character named for a message: 'x' for printable ASCII, else its code point.
inline std::string named(char32_t c)
{
    if (printableAscii(c))
        return std::string("'") + static_cast<char>(c) + "'";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "U+";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        out += hex[(c >> shift) & 0xF];
    return out;
}

} // namespace detail

// `text` as it may appear in a message or a file: control characters and bytes that are not
// UTF-8 are written as \xNN, so that nothing of it can steer a terminal.
inline std::string Shown(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = detail::nextChar(text, i);
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c != 0xFFFD) {
            out.append(text.substr(start, i - start));
            continue;
        }
        static constexpr char hex[] = "0123456789ABCDEF";
        for (std::size_t k = start; k < i; ++k) {
            const auto b = static_cast<unsigned char>(text[k]);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

// A phone number: digits (full-width digits count as digits), the dial modifiers "*#,!@WwPpTt"
// and the blanks, dashes, dots, brackets and "+" people write. Refused, rather than cut or
// dropped: a character outside that set (';' or CR would end the dial command), no digit at
// all, or more characters than are dialled. `Value` is the number in ASCII.
inline Checked CheckFaxNumber(std::string_view text)
{
    static constexpr std::string_view kAllowed = "0123456789+-() .*#,WwPpTt!@";
    Checked out;
    bool digit = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = detail::nextChar(text, i);
        if (c >= U'\uFF10' && c <= U'\uFF19')
            c = U'0' + (c - U'\uFF10');
        if (!detail::printableAscii(c) || kAllowed.find(static_cast<char>(c)) == std::string_view::npos) {
            out.Problem =
                "the number \"" + Shown(text) + "\" holds " + detail::named(c) + ", which is not a dial character";
            return out;
        }
        digit = digit || (c >= U'0' && c <= U'9');
        out.Value += static_cast<char>(c);
    }
    if (!digit)
        out.Problem = "the number \"" + Shown(text) + "\" has no digits";
    else if (out.Value.size() > kMaxNumber)
        out.Problem = "the number \"" + Shown(text) + "\" has " + std::to_string(out.Value.size())
                      + " characters; at most " + std::to_string(kMaxNumber) + " can be dialled";
    return out;
}

// A station ID: printable ASCII only (what T.30 and the modem's ID command carry), at most 20
// characters.
inline Checked CheckStationID(std::string_view text)
{
    Checked out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const char32_t c = detail::nextChar(text, i);
        if (!detail::printableAscii(c)) {
            out.Problem = "the station ID holds " + detail::named(c) + "; only printable ASCII characters can be sent";
            return out;
        }
    }
    if (count > kMaxStationID)
        out.Problem = "the station ID has " + std::to_string(count) + " characters; at most "
                      + std::to_string(kMaxStationID) + " can be sent";
    else
        out.Value = std::string(text);
    return out;
}

// The user's init string: one command line of printable ASCII that sets the modem up. Refused:
// ';' (it would start another command), control characters (CR ends the line), and a dial or
// answer command, which would place or take a call before the program does.
inline Checked CheckModemInit(std::string_view text)
{
    Checked out;
    const auto refuse = [&](const std::string& why) {
        out.Problem = "the init string \"" + Shown(text) + "\" " + why;
        return out;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = detail::nextChar(text, i);
        if (!detail::printableAscii(c) || c == ';')
            return refuse("holds " + detail::named(c) + "; it must be one AT command of printable characters");
    }
    if (text.size() > kMaxModemInit)
        return refuse("is longer than " + std::to_string(kMaxModemInit) + " characters");
    // Basic commands after "AT": an optional '&', '\' or '%', a letter and its number; S
    // registers take "=value" or "?"; an extended command ("+...") runs to the end.
    std::size_t i = text.size() >= 2 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 't' ? 2 : 0;
    while (i < text.size() && text[i] != '+') {
        const bool prefixed = text[i] == '&' || text[i] == '\\' || text[i] == '%';
        if (prefixed)
            ++i;
        const char letter = i < text.size() ? static_cast<char>(text[i] & ~0x20) : '\0';
        if (!prefixed && (letter == 'D' || letter == 'A'))
            return refuse(letter == 'D' ? "would dial" : "would answer a call");
        ++i;
        while (i < text.size() && std::string_view("0123456789=?., ").find(text[i]) != std::string_view::npos)
            ++i;
    }
    out.Value = std::string(text);
    return out;
}

// The remote's station ID as it may be shown or written: printable ASCII kept, control
// characters turned into blanks, every other byte (an 8-bit terminal control among them) into '?'.
inline std::string PrintableRemoteID(std::string_view id)
{
    std::string out(id);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
        else if (u >= 0x80)
            c = '?';
    }
    return out;
}

} // namespace outside
