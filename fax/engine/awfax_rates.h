#pragma once

// The bit rates a session runs at, in one place. SpeedIndex and the Class 2/2.0 rate codes
// count 2400 ... 14400 by index; Class 1 runs each rate as a modulation with its own T.30
// DIS/DCS code and its own T.31 "+FTM" codes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Bit rate by SpeedIndex 1..6 (index 0 unused); the Class 2/2.0 rate code c is index c + 1.
inline constexpr std::array<std::int32_t, 7> kRates = {0, 2400, 4800, 7200, 9600, 12000, 14400};

constexpr int SpeedIndexOf(std::int32_t bps)
{
    for (int i = 6; i >= 1; --i)
        if (kRates[i] == bps)
            return i;
    return 0;
}

// T.30 Table 2 numbers the bits of a DIS or DCS information field from 1: bit n is in FIF byte
// (n - 1) / 8, with mask 1 << ((n - 1) % 8) (bits go least significant first on the line).
constexpr std::size_t FifByte(int bit)
{
    return static_cast<std::size_t>((bit - 1) / 8);
}
constexpr std::uint8_t FifMask(int bit)
{
    return static_cast<std::uint8_t>(1u << ((bit - 1) % 8));
}

// Bits 11 to 14: the data signalling rate, one code read as a whole. RateField("0101") is the
// code the table prints as bit 11 = 0, bit 12 = 1, bit 13 = 0, bit 14 = 1, as its FIF byte 2 mask.
inline constexpr int kRateFieldFirstBit = 11;
inline constexpr std::size_t kRateFieldByte = FifByte(kRateFieldFirstBit);
constexpr std::uint8_t RateField(std::string_view bits11to14)
{
    std::uint8_t mask = 0;
    for (std::size_t i = 0; i < bits11to14.size(); ++i)
        if (bits11to14[i] == '1')
            mask |= FifMask(kRateFieldFirstBit + static_cast<int>(i));
    return mask;
}
inline constexpr std::uint8_t kRateFieldMask = RateField("1111");

// DIS bits 11-14: what the receiver can demodulate.
inline constexpr std::uint8_t kDisV27terFallback = RateField("0000"); // 2400 only
inline constexpr std::uint8_t kDisV27ter = RateField("0100");
inline constexpr std::uint8_t kDisV29 = RateField("1000");
inline constexpr std::uint8_t kDisV27terV29 = RateField("1100");
inline constexpr std::uint8_t kDisV27terV29V17 = RateField("1101");

// Other DIS and DCS bits the engine reads or writes.
inline constexpr int kBitReceiverFax = 10;    // DCS: receiver fax operation
inline constexpr int kBitFine = 15;           // 7.7 lines/mm
inline constexpr int kBitWidthFirst = 17;     // bits 17-18: recording width
inline constexpr int kBitScanTimeFirst = 21;  // bits 21-23: minimum scan line time
inline constexpr int kBitExtend = 24;         // another FIF byte follows
inline constexpr int kBitLengthB4 = 20;       // bits 19-20 "01": B4 length
inline constexpr int kBitTwoDimensional = 16; // two-dimensional coding (MR)
inline constexpr int kBitEcm = 27;            // error correction mode
inline constexpr int kBitEcmFrame64 = 28;     // DCS: ECM frames of 64 octets (else 256)
inline constexpr int kBitT6 = 31;             // T.6 coding (MMR)
// DIS bits 17-18 as a number (bit 17 = 1, bit 18 = 2): 0 A4 only, 1 A4 and B4, 2 A4, B4 and A3;
// 3 is invalid.
inline constexpr int kDisWidthA4B4 = 1;
inline constexpr int kDisWidthA4B4A3 = 2;

enum class Modulation : std::uint8_t { V27ter, V29, V17 };

// One rate of a Class 1 session: its DCS bits 11-14 and its "+FTM" codes. The training check
// (TCF) always uses the long train; image data after a successful training uses the short
// train, which only V.17 has.
struct Class1Rate {
    std::int32_t Bps;
    Modulation Mod;
    std::uint8_t DcsField;
    std::uint8_t TrainCode; // TCF
    std::uint8_t PageCode;  // image data after CFR
};

// In step-down order: the first usable entry is tried first, a failed training moves to the next
// usable one, and the bit rate never rises on the way down (V.17 before V.29 at the same rate,
// as it trains more robustly).
inline constexpr std::array<Class1Rate, 8> kClass1Rates = {{
    {14400, Modulation::V17, RateField("0001"), 145, 146},
    {12000, Modulation::V17, RateField("0101"), 121, 122},
    {9600, Modulation::V17, RateField("1001"), 97, 98},
    {9600, Modulation::V29, RateField("1000"), 96, 96},
    {7200, Modulation::V17, RateField("1101"), 73, 74},
    {7200, Modulation::V29, RateField("1100"), 72, 72},
    {4800, Modulation::V27ter, RateField("0100"), 48, 48},
    {2400, Modulation::V27ter, RateField("0000"), 24, 24},
}};
inline constexpr std::size_t kClass1RateCount = kClass1Rates.size();
