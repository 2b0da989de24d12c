// What happened on one call, written as one JSON object per line to the report file.
#pragma once

#include <string>
#include <vector>

namespace vmodem {

// How a Class 1 page came over the line, from the DCS that governed it.
struct PageMode {
    std::string coding; // "MH", "MR" or "MMR"
    bool ecm = false;
    int frameSize = 0; // ECM frame size in octets (256 or 64); 0 without ECM
};

struct CallRecord {
    int number = 0;            // 1-based call counter of this run
    std::string faxClass;      // "1", "2" or "2.0"
    std::string dial;          // the dial string as the DTE sent it, after "ATD"
    std::string result = "ok"; // short keyword: ok, busy, no-answer, voice, no-dialtone, ...
    std::string resultText;    // one readable sentence
    int pages = 0;             // pages the remote accepted
    int pagesRejected = 0;     // page transfers the remote asked for again
    int bitRate = 0;
    std::string resolution;            // "standard" or "fine"
    int width = 0;                     // pixels per line
    std::string stationId;             // what the sender sent as its ID
    std::vector<std::string> commands; // AT commands seen, in order
    double lineSeconds = 0;            // call duration in line time
    double wallSeconds = 0;
    std::string tiff;                // file holding the accepted pages, when any
    int badRows = 0;                 // rows the decoder could not read
    int framesSentEarly = 0;         // Class 1: HDLC frames the DTE sent before the modem's CONNECT
    int underruns = 0;               // Class 1: page data ran dry and the modem sent fill
    int trainings = 0;               // Class 1: training checks (TCF) the DTE sent
    int hangupCode = -1;             // Class 2/2.0 hangup code reported, -1 when none
    std::vector<PageMode> pageModes; // Class 1: one for each page the remote accepted
    int pprSent = 0;                 // Class 1 ECM: partial page requests the remote sent
    int rnrSent = 0;                 // Class 1 ECM: receive-not-ready answers the remote sent
    int ctcReceived = 0;             // Class 1 ECM: continue-to-correct commands the remote heard
    int eorReceived = 0;             // Class 1 ECM: end-of-retransmission commands the remote heard
    int framesSpoilt = 0;            // Class 1 ECM: frames sent with a bad check sequence (--ecm-spoil)
    std::vector<std::string> notes;  // anything else worth knowing (bad input seen, ...)
};

std::string toJson(const CallRecord& c);

// Appends one line; returns false when the file cannot be written.
bool appendReport(const std::string& path, const CallRecord& c);

} // namespace vmodem
