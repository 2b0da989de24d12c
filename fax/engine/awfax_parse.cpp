#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <cctype>

namespace {

bool isTrimmed(unsigned char c)
{
    return c <= ' ';
}

int decimal(std::string_view text)
{
    if (text.empty() || text.size() > 6)
        return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && isTrimmed(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    while (!line.empty() && isTrimmed(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    return line;
}

int ParseHangupCode(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return 0;
    // Modems put blanks (or a quote) between the colon and the code, or none.
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty() && (isTrimmed(static_cast<unsigned char>(rest.front())) || rest.front() == '"'))
        rest.remove_prefix(1);
    std::string_view code = TrimLine(rest.substr(0, 3));
    while (!code.empty() && code.back() == '"')
        code.remove_suffix(1);
    if (code.empty())
        return 0;
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    if (first >= 'A' && first <= 'F')
        return code.size() > 1 && code[1] >= '0' && code[1] <= '9' ? 100 + (code[1] - '0') : 100;
    return decimal(code);
}

std::string StripPrefix(std::string_view line)
{
    line = TrimLine(line);
    line = line.substr(0, std::min<std::size_t>(line.size(), 128));
    std::size_t cut = line.find(':');
    if (cut == std::string_view::npos)
        cut = line.find('=');
    if (cut != std::string_view::npos)
        line.remove_prefix(cut + 1);
    return std::string(TrimLine(line));
}

std::string CleanRemoteID(std::string_view text)
{
    std::string id(TrimLine(text));
    if (!id.empty() && id.front() == '"')
        id.front() = ' ';
    while (!id.empty() && !std::isalnum(static_cast<unsigned char>(id.back())))
        id.pop_back();
    // The ID reaches the history file and the status window: no control characters.
    std::erase_if(id, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return std::string(TrimLine(id));
}

ClassSupport ParseClassSupport(std::string_view text)
{
    ClassSupport s;
    s.Class1 = contains(text, "1");
    s.Class1_0 = contains(text, "1.0");
    if (contains(text, "2.0")) {
        s.Class2_0 = true;
        s.Class2 = contains(text, "2,");
    } else {
        s.Class2 = contains(text, "2");
    }
    return s;
}

std::array<bool, 7> ParseClass1Speeds(std::string_view list)
{
    std::array<bool, 7> speeds{};
    speeds[1] = speeds[2] = true;
    if (!contains(list, ","))
        return speeds;
    speeds[3] = contains(list, "72");
    speeds[4] = contains(list, "96");
    speeds[5] = contains(list, "121");
    speeds[6] = contains(list, "145");
    return speeds;
}

HdlcFrame ParseHdlcFrame(std::string_view bytes)
{
    HdlcFrame f;
    std::size_t start = bytes.find('\xFF');
    if (start == std::string_view::npos || bytes.size() - start < 3)
        return f;
    bytes.remove_prefix(start);
    f.Valid = true;
    f.Control = static_cast<std::uint8_t>(bytes[1]);
    f.Final = (f.Control & 0x10) != 0;
    f.FCF = static_cast<std::uint8_t>(bytes[2]);
    f.FIF = bytes.substr(3);
    return f;
}

DisOffer ParseDis(std::string_view fif)
{
    DisOffer o;
    auto byteAt = [&](std::size_t i) { return i < fif.size() ? static_cast<std::uint8_t>(fif[i]) : std::uint8_t{0}; };
    std::uint8_t b2 = byteAt(1), b3 = byteAt(2);
    o.Speeds[1] = o.Speeds[2] = true;
    o.Speeds[6] = (b2 & 0x20) != 0;
    o.Speeds[5] = (b2 & 0x10) != 0;
    if ((b2 & 0x0C) == 0x04)
        o.Speeds[4] = true;
    if ((b2 & 0x0C) == 0x0C)
        o.Speeds[3] = o.Speeds[4] = true;
    o.Fine = (b2 & 0x40) != 0;
    o.Wide = (b3 & 0x03) == 1;
    static constexpr int scanByBits[8] = {5, 1, 3, 4, 7, 6, 2, 0};
    o.ScanCode = scanByBits[(b3 & 0x70) >> 4];
    return o;
}

std::string BuildTsiFif(std::string_view stationID)
{
    stationID = stationID.substr(0, std::min<std::size_t>(stationID.size(), 20));
    std::string fif(20 - stationID.size(), ' ');
    fif.append(stationID.rbegin(), stationID.rend());
    return fif;
}

std::array<std::uint8_t, 4> BuildDcsFif(int speedIndex, bool fine, int scanCode, bool sessionFine, bool wide)
{
    static constexpr std::uint8_t rateBits[7] = {0x00, 0x00, 0x08, 0x0C, 0x04, 0x10, 0x20};
    static constexpr std::uint8_t scanNormal[8] = {0x70, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40, 0x40};
    static constexpr std::uint8_t scanFine[8] = {0x70, 0x10, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40};
    int speed = std::clamp(speedIndex, 1, 6);
    int scan = std::clamp(scanCode, 0, 7);
    std::uint8_t b2 = static_cast<std::uint8_t>(0x02 | (fine ? 0x40 : 0x00) | rateBits[speed]);
    std::uint8_t b3 =
        static_cast<std::uint8_t>(0x88 | (sessionFine ? scanFine[scan] : scanNormal[scan]) | (wide ? 0x01 : 0x00));
    return {0x00, b2, b3, 0x00};
}

std::string DialableText(std::string_view text)
{
    static constexpr std::string_view kDial = "0123456789*#,Ww!@";
    std::string out;
    for (char c : text)
        if (kDial.find(c) != std::string_view::npos || (c == '+' && out.empty()))
            out.push_back(c);
    return out;
}

std::string SafeStationID(std::string_view text)
{
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F && c != '"')
            out.push_back(c);
    }
    return out;
}

std::string SafeCommandText(std::string_view text)
{
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            out.push_back(c);
    }
    return out;
}
