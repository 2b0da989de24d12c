// APF file and page headers: explicit little-endian layout.

#include "fax/apf/awfaxcvt_apf.h"

#include "base/utf8prefix.h"

#include <algorithm>

namespace {

// Little-endian, so put16(p, 0x1234) stores 34 then 12.
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Inverse of put16 and put32, reading the low byte first.
std::uint16_t get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

std::array<std::uint8_t, FaxHeaderSize> faxHeaderToBytes(const TFaxHeaderRec& h)
{
    // Zero-filled, so any byte no field covers stays 0.
    std::array<std::uint8_t, FaxHeaderSize> b{};
    std::copy(h.Magic.begin(), h.Magic.end(), b.begin());
    // Fields sit at fixed offsets: magic from 0, CreatedAt at 6, station text from 10, Spare at
    // 31, NumPages at 32, FirstPageOffset at 34 and Reserved from 38.
    put32(&b[6], h.CreatedAt);
    std::copy(h.StationText.begin(), h.StationText.end(), b.begin() + 10);
    b[31] = h.Spare;
    put16(&b[32], h.NumPages);
    put32(&b[34], h.FirstPageOffset);
    std::copy(h.Reserved.begin(), h.Reserved.end(), b.begin() + 38);
    return b;
}

// b must hold at least FaxHeaderSize bytes. Each field is read back from the offset
// faxHeaderToBytes writes it to.
TFaxHeaderRec faxHeaderFromBytes(const std::uint8_t* b)
{
    TFaxHeaderRec h;
    std::copy_n(b, h.Magic.size(), h.Magic.begin());
    h.CreatedAt = get32(b + 6);
    std::copy_n(b + 10, h.StationText.size(), h.StationText.begin());
    h.Spare = b[31];
    h.NumPages = get16(b + 32);
    h.FirstPageOffset = get32(b + 34);
    std::copy_n(b + 38, h.Reserved.size(), h.Reserved.begin());
    return h;
}

std::array<std::uint8_t, PageHeaderSize> pageHeaderToBytes(const TPageHeaderRec& h)
{
    std::array<std::uint8_t, PageHeaderSize> b{};
    // DataBytes at 0, PageFlags at 4, Reserved from 6.
    put32(&b[0], h.DataBytes);
    put16(&b[4], h.PageFlags);
    std::copy(h.Reserved.begin(), h.Reserved.end(), b.begin() + 6);
    return b;
}

TPageHeaderRec pageHeaderFromBytes(const std::uint8_t* b)
{
    TPageHeaderRec h;
    h.DataBytes = get32(b);
    h.PageFlags = get16(b + 4);
    std::copy_n(b + 6, h.Reserved.size(), h.Reserved.begin());
    return h;
}

std::string faxHeaderStationText(const TFaxHeaderRec& header)
{
    // Byte 0 holds the length, capped at StationTextMax when read, and the text follows from byte
    // 1.
    const std::size_t length = std::min<std::size_t>(header.StationText[0], StationTextMax);
    return std::string(reinterpret_cast<const char*>(&header.StationText[1]), length);
}

void setFaxHeaderStationText(TFaxHeaderRec& header, const std::string& text)
{
    // The stored length is the size of utf8Prefix(text, StationTextMax), and the rest of the field
    // stays space-padded. For example, "Home" stores 4, then H, o, m, e, then spaces.
    const std::size_t length = utf8Prefix(text, StationTextMax).size();
    header.StationText.fill(' ');
    header.StationText[0] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, header.StationText.begin() + 1);
}
