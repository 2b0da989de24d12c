#pragma once

// APF fax files: the file and page header records and their little-endian layout. Plain
// records and free functions; nothing here touches a file.

#include <array>
#include <cstdint>
#include <string>

// APF file format. Every integer little-endian; headers are (de)serialised field by field.

inline constexpr std::array<std::uint8_t, 6> DefAPFSig{'A', 'P', 'F', '1', '0', 0x1A};
inline constexpr int FaxHeaderSize = 64;
inline constexpr int PageHeaderSize = 16;
inline constexpr std::uint32_t DefFirstPageOffset = 64;
inline constexpr int StationTextMax = 20;

// Page flags
inline constexpr std::uint16_t apfFine = 1;           // 196 lines per inch, else 98
inline constexpr std::uint16_t apfWide = 2;           // 2048-pixel lines, else 1728
inline constexpr std::uint16_t apfLengthPrefixed = 4; // page data is a sequence of line records

struct TFaxHeaderRec {
    std::array<std::uint8_t, 6> Magic{};
    std::uint32_t CreatedAt = 0;                // packed DOS date (high word) and time, local
    std::array<std::uint8_t, 21> StationText{}; // length byte, then 20 characters padded with spaces
    std::uint8_t Spare = 0;
    std::uint16_t NumPages = 0;
    std::uint32_t FirstPageOffset = 0;
    std::array<std::uint8_t, 26> Reserved{};
};

struct TPageHeaderRec {
    std::uint32_t DataBytes = 0; // bytes of page data after this header
    std::uint16_t PageFlags = 0;
    std::array<std::uint8_t, 10> Reserved{};
};

std::array<std::uint8_t, FaxHeaderSize> faxHeaderToBytes(const TFaxHeaderRec& header);
TFaxHeaderRec faxHeaderFromBytes(const std::uint8_t* bytes);
std::array<std::uint8_t, PageHeaderSize> pageHeaderToBytes(const TPageHeaderRec& header);
TPageHeaderRec pageHeaderFromBytes(const std::uint8_t* bytes);

// The station text of a file header as a string (its length byte honoured, at most 20).
std::string faxHeaderStationText(const TFaxHeaderRec& header);
// Stores `text` cut to 20 characters, the rest of the field spaces.
void setFaxHeaderStationText(TFaxHeaderRec& header, const std::string& text);
