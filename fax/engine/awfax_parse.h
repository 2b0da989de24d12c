#pragma once

// Small pure parsers of what a modem sends. Each takes bytes from outside and never reads past
// them; each has a fuzz target.

#include "fax/engine/awfax_rates.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

// Whether `part` occurs in `text`.
inline bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Trims blanks and control characters at both ends.
std::string_view TrimLine(std::string_view line);
// The code of a hangup report ("+FHNG: 50" -> 50, "+FHS:A3" -> 103); 0 when absent or odd.
int ParseHangupCode(std::string_view line);
// Deletes everything up to the first ':' (else '='), trimmed, at most 128 characters.
std::string StripPrefix(std::string_view line);
// A called station ID as the modem quotes it, without quotes and trailing oddities.
std::string CleanRemoteID(std::string_view text);

struct ClassSupport {
    bool Class1 = false;
    bool Class1_0 = false;
    bool Class2 = false;
    bool Class2_0 = false;
};
// The answer to "AT+FCLASS=?" with its prefix stripped.
ClassSupport ParseClassSupport(std::string_view text);
// The modulation codes a "+FTM=?" (or "+FRM=?") list names; a list without a comma gives 24
// and 48 only.
using Class1Codes = std::bitset<256>;
Class1Codes ParseClass1Codes(std::string_view list);
// Whether the modem lists both codes of a Class 1 rate.
bool ModemHasRate(const Class1Codes& codes, const Class1Rate& rate);
// The bit rates (SpeedIndex 1..6) a code list can run at.
std::array<bool, 7> ParseClass1Speeds(std::string_view list);

// An HDLC frame as the modem hands it over (address, control, FCF, FIF), DLE escapes removed.
struct HdlcFrame {
    bool Valid = false; // at least address, control and FCF
    bool Final = false;
    std::uint8_t Control = 0;
    std::uint8_t FCF = 0;
    std::string_view FIF;
};
// Skips anything before the 0xFF address byte.
HdlcFrame ParseHdlcFrame(std::string_view bytes);

// What a DIS offers, and what is negotiated from it.
struct DisOffer {
    std::array<bool, kClass1RateCount> Rates{}; // by kClass1Rates entry
    std::array<bool, 7> Speeds{};               // by SpeedIndex 1..6
    bool Fine = false;
    bool Wide = false;
    int ScanCode = 0;
    bool TwoD = false; // MR
    bool Ecm = false;
    bool T6 = false; // MMR, offered only with ECM
};
DisOffer ParseDis(std::string_view fif);
// Byte-oriented frame contents the engine sends.
std::string BuildTsiFif(std::string_view stationID);
// `dcsField` is the rate's DCS bits 11-14 (Class1Rate::DcsField).
// The coding part of a DCS: MR, or ECM with its frame size and (MMR) T.6.
struct DcsCoding {
    bool TwoD = false;
    bool Ecm = false;
    bool Frame64 = false;
    bool T6 = false;
};
std::array<std::uint8_t, 4> BuildDcsFif(std::uint8_t dcsField, bool fine, int scanCode, bool sessionFine, bool wide,
                                        const DcsCoding& coding = {});

// Text from outside made safe inside an AT command line: a dial string keeps dial characters
// only (digits, "*#,Ww!@" and a leading "+", as the device layer translates numbers); a station ID loses quotes and
// control characters; an init string is one command (no control characters at all).
std::string DialableText(std::string_view text);
std::string SafeStationID(std::string_view text);
std::string SafeCommandText(std::string_view text);
