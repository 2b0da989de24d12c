/*
 * Turns the lines a Class 2 or Class 2.0 modem reports into report kinds and values, and builds
 * the digits its commands carry. classifyClass2Line sorts a line by the prefixes of the class in
 * use; parseClass2Params reads the comma-separated values of a capabilities or session report;
 * parsePageStatus reads a page status by its first digit. Values that cannot be read fall back to
 * defaults (9600 bit/s, normal resolution and width, no ECM, scan code 0) rather than failing.
 */
#include "fax/engine/awfax_class2reports.h"

#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool startsWith(std::string_view s, std::string_view head)
{
    // An empty head never matches, so a prefix set with an empty name never yields that report.
    return !head.empty() && s.substr(0, head.size()) == head;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A report value: hexadecimal in Class 2.0, decimal digits 0..7 in Class 2, which read the
// same. Blanks and quotes around it are allowed; anything unreadable is -1.
int valueOf(std::string_view field)
{
    field = TrimLine(field);
    if (!field.empty() && field.front() == '"')
        field.remove_prefix(1);
    if (!field.empty() && field.back() == '"')
        field.remove_suffix(1);
    field = TrimLine(field);
    // At most four digits are taken, so the value stays within 16 bits: "10" reads 16, "7" reads
    // 7.
    if (field.empty() || field.size() > 4)
        return -1;
    int value = 0;
    for (char c : field) {
        const int lower = std::tolower(static_cast<unsigned char>(c));
        if (isDigit(c))
            value = value * 16 + (c - '0');
        else if (lower >= 'a' && lower <= 'f')
            value = value * 16 + (lower - 'a' + 10);
        else
            return -1;
    }
    return value;
}

constexpr std::array<int, 6> kBitRates{2400, 4800, 7200, 9600, 12000, 14400};

constexpr int kScanCodes = 8; // ST 0..7

} // namespace

Class2Report classifyClass2Line(std::string_view line, const Class2Prefixes& prefixes)
{
    line = TrimLine(line);
    // The hangup name is matched with or without its plus sign.
    const std::string_view bare = startsWith(line, "+") ? line.substr(1) : line;
    // The tests run in order, so a line that two prefixes match takes the first; OK must be the
    // whole trimmed line.
    if (startsWith(bare, prefixes.hangup))
        return Class2Report::Hangup;
    if (startsWith(line, prefixes.remoteCaps))
        return Class2Report::RemoteCaps;
    if (startsWith(line, prefixes.remoteId))
        return Class2Report::RemoteId;
    if (startsWith(line, prefixes.sessionParams))
        return Class2Report::SessionParams;
    if (startsWith(line, prefixes.pageStatus))
        return Class2Report::PageStatus;
    if (startsWith(line, prefixes.connect))
        return Class2Report::FaxConnect;
    if (line == "OK")
        return Class2Report::Ok;
    if (startsWith(line, "CONNECT"))
        return Class2Report::Connect;
    if (startsWith(line, "ERROR") || startsWith(line, "+CME ERROR") || startsWith(line, "+CMS ERROR"))
        return Class2Report::Error;
    return Class2Report::Other;
}

Class2Params parseClass2Params(std::string_view values)
{
    std::array<int, 8> v;
    v.fill(-1);
    std::size_t field = 0;
    // At most eight fields are read; fields not present stay -1 and later ones are ignored.
    // "1,3,0" gives fine, 9600 bit/s, not wide, no ECM, scan code 0.
    while (field < v.size()) {
        const std::size_t comma = values.find(',');
        v[field++] = valueOf(values.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        values.remove_prefix(comma + 1);
    }
    Class2Params p;
    // An odd first value is fine resolution: 1 is fine; 0 and -1 are not.
    p.fine = v[0] > 0 && (v[0] & 1) != 0;
    p.bitRate = v[1] >= 0 && v[1] < static_cast<int>(kBitRates.size()) ? kBitRates[v[1]] : 9600;
    // WD 1 is 2048 pixels and 2 is 2432, which holds a 2048-pixel line as well; 3 and 4 are
    // narrower than the standard width.
    p.wide = v[2] == 1 || v[2] == 2;
    p.ecm = v[5] == 1 || v[5] == 2;
    p.scanCode = v[7] >= 0 && v[7] < kScanCodes ? v[7] : 0;
    return p;
}

char class2BitRateCode(int bitRate)
{
    // The code of the highest listed rate not above bitRate: 9600 gives '3', 14400 gives '5', and
    // anything below 2400 gives '0'.
    char code = '0';
    for (std::size_t i = 0; i < kBitRates.size(); ++i)
        if (bitRate >= kBitRates[i])
            code = static_cast<char>('0' + i);
    return code;
}

PageStatus parsePageStatus(std::string_view line)
{
    const std::string values = StripPrefix(line);
    switch (values.empty() ? '\0' : values.front()) {
    case '1':
    case '3': return PageStatus::Good;
    case '2': return PageStatus::Rejected;
    case '4':
    case '5': return PageStatus::Interrupt;
    default: return PageStatus::Invalid;
    }
}

char postPageDigit(bool morePages, bool paramsChange)
{
    // '2' ends the session after this page, '1' sends another page with new parameters, '0'
    // another page as before.
    if (!morePages)
        return '2';
    return paramsChange ? '1' : '0';
}
