#pragma once

#include <cstdint>

// Trigger notifications a port delivers to its trigger handlers, as (message, trigger handle,
// lParam with the port handle in its high 16 bits).
inline constexpr unsigned ttAvail = 0x7E01;  // received data available (handle 0)
inline constexpr unsigned ttData = 0x7E02;   // reserved: data match
inline constexpr unsigned ttTimer = 0x7E03;  // a timer trigger's time has come
inline constexpr unsigned ttStatus = 0x7E04; // a status trigger's condition holds
// The port's device failed (hung up, unplugged, I/O error): handle 0, delivered once, after the
// data that came before it. Nothing more is sent or received on that port.
inline constexpr unsigned ttLineError = 0x7E05;

// Kinds of status trigger.
enum TStatusTriggerKind : std::uint8_t {
    stOutBuffFree = 3, // fires once the output buffer has at least `level` bytes free
    stOutBuffUsed = 4, // fires once the output buffer holds at most `level` bytes
};
