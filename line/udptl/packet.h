#pragma once

#include "line/udptl/error.h"
#include "line/udptl/per_length.h"

#include <cstdint>
#include <span>
#include <vector>

namespace udptl {

// One UDPTL datagram (ITU-T T.38 clause 9.1, Annex A):
//   UDPTLPacket ::= SEQUENCE {
//       seq-number          INTEGER (0..65535),
//       primary-ifp-packet  TYPE-IDENTIFIER.&Type(IFPPacket),
//       error-recovery      CHOICE {
//           secondary-ifp-packets  SEQUENCE OF TYPE-IDENTIFIER.&Type(IFPPacket),
//           fec-info               SEQUENCE {
//               fec-npackets  INTEGER,
//               fec-data      SEQUENCE OF OCTET STRING } } }
// On the wire (aligned PER): the sequence number in two octets; the primary with its length;
// one octet whose top bit chooses the error recovery (0x00 redundancy, 0x80 FEC), then the
// count of secondaries and each with its length, or fec-npackets as an unconstrained INTEGER (its
// octet count, then two's complement), the count of FEC messages and each with its length.
struct Packet {
    enum class Recovery : std::uint8_t { redundancy, fec };

    std::uint16_t seq = 0;
    Bytes primary{};
    Recovery recovery = Recovery::redundancy;
    // The IFP packets sent before, newest first: seq - 1, seq - 2, ...
    std::vector<Bytes> secondaries{};
    // FEC (Annex C): each of the fecData messages is the exclusive OR of fecPackets earlier IFP
    // packets, padded with zeros to the longest.
    std::int32_t fecPackets = 0;
    std::vector<Bytes> fecData{};
};

// The datagram of `packet`, in the shortest form (no fragments below 16384 octets).
Bytes encode(const Packet& packet);

// The octets `encode` would give for a packet with this primary and these secondaries.
std::size_t redundancyPacketSize(std::size_t primary, std::span<const Bytes> secondaries);

// Reads a whole datagram into `packet`. Error::none, or the first fault found (the packet is
// then left half filled and must not be used).
Error parse(std::span<const std::uint8_t> datagram, Packet& packet);

} // namespace udptl
