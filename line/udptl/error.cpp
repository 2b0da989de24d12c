/*
 * Maps each Error value to a fixed English phrase through one switch; the texts are string
 * literals, so the returned pointer stays valid for the whole program.
 */
#include "line/udptl/error.h"

namespace udptl {

const char* describe(Error error)
{
    switch (error) {
    case Error::none: return "no error";
    case Error::truncated: return "a length runs past the end of the datagram";
    case Error::badLength: return "a length determinant of an undefined form";
    case Error::countTooLarge: return "more items than the datagram has octets for";
    case Error::fragmentedCount: return "a fragmented count";
    case Error::badFecCount: return "fec-npackets of no octets or more than four";
    case Error::emptyPrimary: return "an empty primary IFP packet";
    case Error::trailingOctets: return "octets after the end of the packet";
    case Error::primaryTooLarge: return "the IFP packet alone exceeds the largest datagram";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown error";
}

} // namespace udptl
