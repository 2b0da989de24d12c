#pragma once

// The "+F" reports a Class 2 or Class 2.0 modem prints while it sends a fax, read by small pure
// functions: no I/O, no session record (hangup codes, report prefixes and station IDs are read
// by awfax_parse.h). Lines reach them trimmed, as the response collector delivers them. Modems differ in how they print
// the same report (blanks after the colon or none, quoted or bare values, extra fields), so every reader here accepts
// those forms.

#include <cstdint>
#include <string_view>

// The report names that differ between the two classes.
struct Class2Prefixes {
    std::string_view connect;       // the remote answered as a fax machine
    std::string_view remoteCaps;    // the remote's capabilities (its DIS)
    std::string_view sessionParams; // the parameters chosen for the next page (DCS)
    std::string_view remoteId;      // the called station's ID
    std::string_view pageStatus;    // the remote's answer to a page
    std::string_view hangup;        // the call has ended, with a code; no plus sign
};

inline constexpr Class2Prefixes kClass2Prefixes{"+FCON", "+FDIS", "+FDCS", "+FCSI", "+FPTS", "FHNG"};
inline constexpr Class2Prefixes kClass20Prefixes{"+FCO", "+FIS", "+FCS", "+FCI", "+FPS", "FHS"};

enum class Class2Report : std::uint8_t {
    Ok,
    Connect,    // "CONNECT": the modem wants page data
    FaxConnect, // +FCON / +FCO
    RemoteCaps,
    SessionParams,
    RemoteId,
    PageStatus,
    Hangup,
    Error,
    Other,
};

// What one line is. A report is recognised by the name it starts with, so that a station ID
// holding "OK" or "+FDIS" is never taken for something else.
Class2Report classifyClass2Line(std::string_view line, const Class2Prefixes& prefixes);

// The values of a capability or session parameter report (VR,BR,WD,LN,DF,EC,BF,ST).
struct Class2Params {
    bool fine = false;  // VR allows 7.7 lines/mm
    bool wide = false;  // WD allows 2048-pixel lines (or wider)
    bool ecm = false;   // EC is 1 or 2
    int bitRate = 9600; // from BR; codes outside 0..5 count as 9600
    int scanCode = 0;   // ST, 0..7; anything else counts as 0 (no minimum)
};

// Reads the values of a report whose name was stripped ("1,3,0,2,0,0,0,0", "1, 5, 0" or
// "1F,5,..."). A missing or unreadable value counts as 0, except the bit rate: 9600.
Class2Params parseClass2Params(std::string_view values);

// The bit-rate code of the capability command for a rate: '0' 2400 ... '5' 14400; rates the
// table does not hold round down (below 2400: '0').
char class2BitRateCode(int bitRate);

// The remote's answer to a page, from the first character after the report name.
enum class PageStatus : std::uint8_t {
    Good,      // 1 (MCF) or 3 (RTP)
    Rejected,  // 2 (RTN): the page must go again
    Interrupt, // 4 or 5 (PIN, PIP): the remote operator interrupts
    Invalid,   // anything else
};
PageStatus parsePageStatus(std::string_view line);

// The digit after "AT+FET=": 0 another page with the same parameters, 1 another page with new
// ones, 2 no further page.
char postPageDigit(bool morePages, bool paramsChange);
