#pragma once

#include <cstdint>

// Settings and option types of the serial port, shared by the port component, its dispatcher
// and the device that talks to the operating system.

enum TParity : std::uint8_t { pNone, pOdd, pEven, pMark, pSpace };

// Hardware flow control options (a bit set).
enum THWFlowOption : std::uint8_t {
    hwfUseDTR = 0x01,     // drop DTR while the input buffer is above the buffer-full mark
    hwfUseRTS = 0x02,     // drop RTS while the input buffer is above the buffer-full mark
    hwfRequireDSR = 0x04, // send only while DSR is on
    hwfRequireCTS = 0x08, // send only while CTS is on
};
using THWFlowOptions = std::uint8_t;

// Software flow control options (a bit set): which direction XON/XOFF controls.
enum TSWFlowOption : std::uint8_t {
    sfTransmitFlow = 0x01, // the peer's XOFF holds our output until its XON
    sfReceiveFlow = 0x02,  // we send XOFF/XON at the buffer marks
};

// How the port relates to the line device: never through it (tmOff, tmNone), always (tmOn), or
// when the line device has a selected device (tmAuto).
enum TTapiMode : std::uint8_t { tmNone, tmAuto, tmOn, tmOff };

// The port's device layer. Only the serial layer exists; the socket layer is named so that the
// fax components can refuse it.
enum TDeviceLayer : std::uint8_t { dlSerial, dlWinsock };

// Trace and log switch.
enum TTraceLogState : std::uint8_t {
    tlOff,    // not recording; switching to tlOff from tlOn writes the file
    tlOn,     // recording into memory
    tlDump,   // write the file now, keep recording
    tlAppend, // like tlDump, but add to the end of the file
    tlClear,  // forget what was recorded, keep recording
    tlPause,  // keep what was recorded, record nothing new
};

inline constexpr char XonChar = 0x11;
inline constexpr char XoffChar = 0x13;

struct LineSettings {
    std::int32_t Baud = 19200;
    int DataBits = 8;
    TParity Parity = pNone;
    int StopBits = 1;
    THWFlowOptions HWFlow = 0;
};
