// What a class side (Class 1 bridge, Class 2/2.0 emulation) needs from the modem around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "call_report.h"

namespace vmodem {

inline constexpr int kSampleRate = 8000; // line time is counted in 8 kHz samples

inline std::int64_t samplesFor(double seconds)
{
    return static_cast<std::int64_t>(seconds * kSampleRate);
}

class ModemHost
{
public:
    virtual ~ModemHost() = default;
    virtual void respond(std::string_view text) = 0;  // a result or information line
    virtual void sendRaw(std::string_view bytes) = 0; // bytes to the DTE as they are
    virtual std::int64_t now() const = 0;             // line time in samples
    virtual double wallSeconds() const = 0;           // wall time, for the DTE's pauses
    virtual CallRecord& call() = 0;                   // the call in progress
    virtual void beginCall(const std::string& dial) = 0;
    // The line is back on hook; `result` is a keyword, `text` a sentence for the report.
    virtual void endCall(const std::string& result, const std::string& text) = 0;
    virtual bool inCall() const = 0;
    virtual std::string tiffPath() const = 0; // where this call's pages go ("" = none)
    virtual void log(const std::string& text) = 0;
};

} // namespace vmodem
