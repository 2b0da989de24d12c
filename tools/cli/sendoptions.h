#pragma once

#include "fax/components/adfax_types.h"
#include "fax/engine/awabsfax.h"

#include <string>
#include <vector>

// The arguments of `telvane-cli send`, checked: a value here is one the run can use as it is.

struct SendRecipient {
    std::string Number;
    std::string Name; // fills $R of the header
};

struct SendOptions {
    std::vector<std::string> Files;
    std::string Device;
    std::vector<SendRecipient> Recipients;
    TFaxClass Class = fcDetect;
    std::string StationID = "Kelmora Z310";
    std::string Header = "To : $R          $D $T                      From : $I ";
    std::string Cover;
    bool Fine = false;
    unsigned Attempts = 3;
    unsigned RetryWait = 60; // seconds
    unsigned MaxRate = 14400;
    // Error correction when the remote offers it; MMR coding travels only inside it.
    bool Ecm = true;
    TLineCoding Coding = TLineCoding::Auto;
    std::string ModemInit;
    std::string History;
    bool Log = false;
    bool Trace = false;
    bool Json = false;
    bool Quiet = false;
    bool Help = false;
};

// Fills `options` from the arguments after "send"; on wrong usage returns the message to show
// (and the exit code is 2), else an empty text.
std::string parseSendOptions(const std::vector<std::string>& args, SendOptions& options);

extern const char* const SendUsage;
