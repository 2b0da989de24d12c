#pragma once

#include "line/udptl/error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace udptl {

using Bytes = std::vector<std::uint8_t>;

// Length determinants of ASN.1 PER, aligned variant (ITU-T X.691 10.9), the way T.38 Annex A's
// UDPTLPacket uses them: every determinant starts on an octet boundary.
//   0nnnnnnn              a length of 0 to 127
//   10nnnnnn nnnnnnnn     a length of 128 to 16383
//   11mmmmmm              a fragment of m x 16384 items (m = 1 to 4); the items follow, then
//                         another determinant (possibly of 0) for the rest
inline constexpr std::size_t kShortLengthLimit = 128;
inline constexpr std::size_t kLongLengthLimit = 16384;
inline constexpr std::size_t kFragmentUnit = 16384;
inline constexpr std::size_t kMaxFragmentUnits = 4;

// Octets taken by the determinant of a length below 16384.
std::size_t lengthSize(std::size_t n);
// Octets taken by an unconstrained OCTET STRING or open type of n octets, determinants included.
std::size_t octetsSize(std::size_t n);

// Appends the determinant of a count below 16384 (a SEQUENCE OF, an INTEGER's octets).
void putLength(Bytes& out, std::size_t n);
// Appends an unconstrained OCTET STRING or open type: determinant and octets, in fragments when
// 16384 octets or longer.
void putOctets(Bytes& out, std::span<const std::uint8_t> octets);

// Reads a datagram front to back; every read checks the bytes that remain first.
class PerReader
{
public:
    explicit PerReader(std::span<const std::uint8_t> in) : in_(in) {}

    std::size_t remaining() const { return in_.size() - at_; }
    Error readOctet(std::uint8_t& value);
    Error readUint16(std::uint16_t& value);
    // A count (of items or of an INTEGER's octets). A fragmented count is refused: 16384 items
    // cannot come in one datagram.
    Error readCount(std::size_t& n);
    // An unconstrained OCTET STRING or open type, its fragments joined.
    Error readOctets(Bytes& out);

private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

} // namespace udptl
