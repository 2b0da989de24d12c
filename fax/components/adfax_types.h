#pragma once

#include "base/adexcept_codes.h"
#include "fax/engine/awabsfax.h"

#include <cstdint>
#include <string>
#include <vector>

// Types the fax components share with their history log and status displays.

// The fax class of a component; the same values as the engine's ClassType.
enum TFaxClass : unsigned char { fcUnknown = 0, fcDetect = 1, fcClass1 = 2, fcClass2 = 3, fcClass2_0 = 4 };

enum TFaxMode : unsigned char { fmNone = 0, fmSend = 1, fmReceive = 2 };

// A text property of a fax component holds at most 255 characters; longer texts are cut.
inline constexpr std::size_t PassStringMax = 255;
inline std::string PassString(std::string text)
{
    if (text.size() > PassStringMax)
        text.resize(PassStringMax);
    return text;
}

// What the history log and the status displays read from a fax component, taken at one moment
// (inside the handling of an engine notification, while the engine waits). A plain record, so
// that entry texts and displayed values are computed without a live session.
struct TFaxFacts {
    // The fields from FaxFileList to DialRetryWait exist only for a send component.
    bool Sender = false;
    std::vector<std::string> FaxFileList;
    std::string PhoneNumber;
    std::string CoverFile;
    unsigned DialAttempt = 1;
    unsigned DialRetryWait = 0; // seconds
    unsigned DialAttempts = 0;  // the setting; 0: no limit

    std::string FaxFile;
    std::string RemoteID;
    int FaxProgress = 0;
    int FaxError = 0;
    int HangupCode = 0;
    int RedialReason = 0; // ecNoAnswer or ecFaxBusy while the run waits to redial
    TFaxClass FaxClass = fcUnknown;
    unsigned TotalPages = 0;
    unsigned CurrentPage = 0;
    std::int32_t BytesTransferred = 0;
    std::int32_t PageLength = 0;
    unsigned SessionBPS = 0;
    bool SessionFine = false;
    bool SessionWide = false;
    bool SessionECM = false;
    TLineCoding SessionCoding = TLineCoding::MH;
};
