#pragma once

namespace udptl {

// Why a datagram was refused or an IFP packet could not be sent. Each refusal names the first
// thing in the datagram that does not add up; nothing past the datagram's end is ever read.
enum class Error {
    none,
    truncated,       // a length or count runs past the end of the datagram
    badLength,       // a length determinant of a form X.691 does not define (fragment of 0 or > 4)
    countTooLarge,   // more secondary packets or FEC messages than the datagram has octets for
    fragmentedCount, // a count of 16384 or more: never in a datagram
    badFecCount,     // fec-npackets with no octets or more than four
    emptyPrimary,    // a primary IFP packet of no octets
    trailingOctets,  // octets after the end of the packet: some length before them lied
    primaryTooLarge, // (sending) the IFP packet alone does not fit the far end's datagram
};

// A short English text for logs and test messages.
const char* describe(Error error);

} // namespace udptl
