// A test-only stand-in for the send component: runs one fax session of the engine on a real
// serial port (the virtual modem's pseudo-terminal), answers the engine's next-fax requests
// from a list, cancels when asked, and reports how the run ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fax/engine/awabsfax.h"

namespace enginedrv {

struct Recipient {
    std::string number;
    std::string faxFile;
    std::string coverFile;
};

struct Setup {
    ClassType faxClass = ctClass2;
    std::string stationId = "4711";
    std::string header;
    std::uint16_t connectAttempts = 1;
    std::uint16_t retryWaitTicks = 0;
    std::uint16_t options = 0; // fop... bits
    std::string dispatchLog;   // written when not empty
    // Cancels through the component's path once page data of this page (from 1) is going out.
    int cancelOnPage = 0;
    std::function<void(TFaxRec*)> configure; // further settings before the start
};

struct Result {
    bool finished = false;
    int code = 0;              // FaxMsgFinish's code
    std::vector<int> logCodes; // FaxMsgLog wParams in order
    std::vector<int> errors;   // FaxMsgError codes in order
    int requests = 0;          // FaxMsgNextFax requests answered
    bool cancelled = false;
    bool handlerLeft = false;  // no trigger handler on the port after the finish
    bool lockReleased = false; // the port's lock file is gone after closing
    double cpuSeconds = 0;     // this process's CPU time during the run
    double wallSeconds = 0;
    std::string remoteId;
    // Every "$D $T" expansion seen while the run went on, for checking header lines.
    std::vector<std::string> clocks;
};

Result run(const std::string& device, const Setup& setup, std::vector<Recipient> recipients,
           std::chrono::seconds limit);

} // namespace enginedrv
