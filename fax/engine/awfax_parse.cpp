/*
 * Turns modem reply lines and T.30 frame fields into values and builds the outgoing TSI and DCS
 * fields. Each function works only on what it is given and shares no state. The Class 1 speed list
 * is read by collecting the listed codes and keeping each known rate whose train and page codes
 * are both present. DIS rate bits are read by one rule that also covers the reserved codes. The
 * last helpers filter text before it goes into commands, dial strings or the station ID.
 */
#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <cctype>

namespace {

// Control bytes and the blank are trimmed. Because the test is on an unsigned byte, bytes of 0x80
// and above are kept.
bool isTrimmed(unsigned char c)
{
    return c <= ' ';
}

// Takes at most six digits, so the result never goes past 999999. Empty text, longer text or any
// non-digit gives 0; for example "12a" gives 0.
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

// The result views the caller's storage, so the source must outlive it.
std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && isTrimmed(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    while (!line.empty() && isTrimmed(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    return line;
}

// Gives 0 when there is no colon or no code. Letters A to F give 100 plus a following digit. For
// example, "+FHS:\"E1\"" leaves E1 once the quotes are stripped, which gives 101. "A2" and "B2"
// both give 102, and a lone letter gives 100.
int ParseHangupCode(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return 0;
    // Modems put blanks (or a quote) between the colon and the code, or none.
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty() && (isTrimmed(static_cast<unsigned char>(rest.front())) || rest.front() == '"'))
        rest.remove_prefix(1);
    // Only the first three characters after the blanks count as the code.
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

// The cut is at the first colon, or at the first '=' if there is no colon, inside the first 128
// characters. For example, "+FCSI: 123" gives "123". With neither separator, the trimmed line is
// returned whole.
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

// A leading quote is blanked and then trimmed away. Trailing characters that are not alphanumeric,
// such as a closing quote, are dropped. For example, "\"ABC 12\"" gives "ABC 12".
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

// With "2.0" in the text, a bare "2" would match inside it, so Class 2 needs "2," instead. "1"
// likewise matches inside "1.0".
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

// With no comma in the list, only codes 24 and 48 are taken.
Class1Codes ParseClass1Codes(std::string_view list)
{
    Class1Codes codes;
    if (!contains(list, ",")) {
        codes.set(24);
        codes.set(48);
        return codes;
    }
    // Numbers between any separators; a code above 255 names nothing we use.
    int value = -1;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        char c = i < list.size() ? list[i] : ',';
        if (c >= '0' && c <= '9') {
            value = std::min(1000, (value < 0 ? 0 : value * 10) + (c - '0'));
            continue;
        }
        if (value >= 0 && value < static_cast<int>(codes.size()))
            codes.set(static_cast<std::size_t>(value));
        value = -1;
    }
    return codes;
}

bool ModemHasRate(const Class1Codes& codes, const Class1Rate& rate)
{
    return codes.test(rate.TrainCode) && codes.test(rate.PageCode);
}

std::array<bool, 7> ParseClass1Speeds(std::string_view list)
{
    Class1Codes codes = ParseClass1Codes(list);
    std::array<bool, 7> speeds{};
    // Indexes 1 and 2 are set whatever the list holds.
    speeds[1] = speeds[2] = true;
    for (const Class1Rate& rate : kClass1Rates)
        if (ModemHasRate(codes, rate))
            speeds[static_cast<std::size_t>(SpeedIndexOf(rate.Bps))] = true;
    return speeds;
}

// The frame starts at the first 0xFF. It needs that byte plus a control byte and an FCF, or it
// stays invalid. FIF views the caller's bytes that follow.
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

namespace {

// DIS bits 11-14 read as the one code T.30 Table 2 defines. Codes the table marks as not used
// or reserved are read by the same bits: bit 11 V.29, bit 12 V.27 ter, and V.17 only with both.
bool disOffers(std::uint8_t field, const Class1Rate& rate)
{
    const bool v29 = (field & FifMask(kRateFieldFirstBit)) != 0;
    const bool v27ter = (field & FifMask(kRateFieldFirstBit + 1)) != 0;
    // V.17 needs bits 11, 12 and 14 all set.
    const bool v17 = v29 && v27ter && (field & FifMask(kRateFieldFirstBit + 3)) != 0;
    switch (rate.Mod) {
    case Modulation::V17: return v17;
    case Modulation::V29: return v29;
    case Modulation::V27ter: return rate.Bps == 2400 ? v27ter || !v29 : v27ter; // "0000": 2400 only
    }
    return false;
}

} // namespace

DisOffer ParseDis(std::string_view fif)
{
    DisOffer o;
    // Bytes past the end of the FIF read as zero, so a short DIS offers none of the features held
    // in those bytes.
    auto byteAt = [&](std::size_t i) { return i < fif.size() ? static_cast<std::uint8_t>(fif[i]) : std::uint8_t{0}; };
    const std::uint8_t field = byteAt(kRateFieldByte) & kRateFieldMask;
    for (std::size_t i = 0; i < kClass1RateCount; ++i) {
        o.Rates[i] = disOffers(field, kClass1Rates[i]);
        if (o.Rates[i])
            o.Speeds[static_cast<std::size_t>(SpeedIndexOf(kClass1Rates[i].Bps))] = true;
    }
    o.Fine = (byteAt(FifByte(kBitFine)) & FifMask(kBitFine)) != 0;
    const std::uint8_t widthByte = byteAt(FifByte(kBitWidthFirst));
    const int width =
        ((widthByte & FifMask(kBitWidthFirst)) ? 1 : 0) | ((widthByte & FifMask(kBitWidthFirst + 1)) ? 2 : 0);
    o.Wide = width == kDisWidthA4B4 || width == kDisWidthA4B4A3;
    static constexpr int scanByBits[8] = {5, 1, 3, 4, 7, 6, 2, 0};
    const std::uint8_t scanByte = byteAt(FifByte(kBitScanTimeFirst));
    // The three scan-time bits are shifted down to the low end and mapped through the table to a
    // scan code.
    o.ScanCode = scanByBits[(scanByte >> ((kBitScanTimeFirst - 1) % 8)) & 0x07];
    auto bit = [&](int n) { return (byteAt(FifByte(n)) & FifMask(n)) != 0; };
    o.TwoD = bit(kBitTwoDimensional);
    // Bits past 24 exist only when bit 24 says the field goes on.
    const bool extended = bit(kBitExtend);
    o.Ecm = extended && bit(kBitEcm);
    // T.6 counts only inside ECM.
    o.T6 = o.Ecm && bit(kBitT6);
    return o;
}

// The TSI is always 20 bytes: the ID is reversed and padded with leading blanks. For example,
// "123" gives 17 blanks followed by "321".
std::string BuildTsiFif(std::string_view stationID)
{
    stationID = stationID.substr(0, std::min<std::size_t>(stationID.size(), 20));
    std::string fif(20 - stationID.size(), ' ');
    fif.append(stationID.rbegin(), stationID.rend());
    return fif;
}

std::array<std::uint8_t, 4> BuildDcsFif(std::uint8_t dcsField, bool fine, int scanCode, bool sessionFine, bool wide,
                                        const DcsCoding& coding)
{
    // Scan-time bits 21-23 by scan code, for normal and fine resolution.
    static constexpr std::uint8_t scanNormal[8] = {0x70, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40, 0x40};
    static constexpr std::uint8_t scanFine[8] = {0x70, 0x10, 0x10, 0x20, 0x20, 0x00, 0x00, 0x40};
    int scan = std::clamp(scanCode, 0, 7);
    std::array<std::uint8_t, 4> fif{};
    // The receiver, B4 length and extend bits are always set. The scan code is clamped to 0 to 7
    // before the table lookup.
    fif[FifByte(kBitReceiverFax)] |= FifMask(kBitReceiverFax);
    fif[kRateFieldByte] |= dcsField & kRateFieldMask;
    if (fine)
        fif[FifByte(kBitFine)] |= FifMask(kBitFine);
    fif[FifByte(kBitLengthB4)] |= FifMask(kBitLengthB4);
    fif[FifByte(kBitExtend)] |= FifMask(kBitExtend);
    fif[FifByte(kBitScanTimeFirst)] |= sessionFine ? scanFine[scan] : scanNormal[scan];
    if (wide)
        fif[FifByte(kBitWidthFirst)] |= FifMask(kBitWidthFirst); // "10": 255 mm
    auto set = [&](int n) { fif[FifByte(n)] |= FifMask(n); };
    // The two-dimensional bit is left clear when T.6 is chosen. The 64-byte frame bit and T.6 are
    // set only inside ECM.
    if (coding.TwoD && !coding.T6)
        set(kBitTwoDimensional);
    if (coding.Ecm) {
        set(kBitEcm);
        if (coding.Frame64)
            set(kBitEcmFrame64);
        if (coding.T6)
            set(kBitT6);
    }
    return fif;
}

// Keeps dial characters only. A '+' survives only as the first kept character, so "+1 (800) 12"
// gives "+180012" and "1+2" gives "12".
std::string DialableText(std::string_view text)
{
    static constexpr std::string_view kDial = "0123456789*#,Ww!@";
    std::string out;
    for (char c : text)
        if (kDial.find(c) != std::string_view::npos || (c == '+' && out.empty()))
            out.push_back(c);
    return out;
}

// Also drops the double quote.
std::string SafeStationID(std::string_view text)
{
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Printable ASCII only: a byte of a wider character would be cut or refused by the modem.
        if (u >= 0x20 && u < 0x7F && c != '"')
            out.push_back(c);
    }
    return out;
}

// Unlike SafeStationID, this keeps bytes of 0x80 and above and the quote. It drops only control
// bytes and DEL.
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
