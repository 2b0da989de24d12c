/*
 * Writes and reads the PER length determinants and fragmented octet strings of the header's table.
 * lengthSize counts exactly what putLength writes and octetsSize what putOctets writes, so sizes
 * worked out ahead match the encoded output. PerReader keeps a position into a borrowed span and
 * checks the octets left before each access. A failed read returns an Error and may leave the
 * position already moved past part of the field.
 */
#include "line/udptl/per_length.h"

#include <algorithm>

namespace udptl {

std::size_t lengthSize(std::size_t n)
{
    // Only valid below 16384: 127 takes one octet, 128 takes two.
    return n < kShortLengthLimit ? 1 : 2;
}

std::size_t octetsSize(std::size_t n)
{
    std::size_t size = 0;
    // Whole fragments of up to four units each, then a final determinant (0 after an exact fit).
    while (n >= kFragmentUnit) {
        // For 70000 octets: one pass takes 4 units (65536 octets plus a 1-octet determinant),
        // which leaves 4464, so the total is 65537 + 2 + 4464 = 70003. An exact 16384 gives 16385
        // + 1 for the closing determinant of 0.
        const std::size_t units = std::min(n / kFragmentUnit, kMaxFragmentUnits);
        size += 1 + units * kFragmentUnit;
        n -= units * kFragmentUnit;
    }
    return size + lengthSize(n) + n;
}

void putLength(Bytes& out, std::size_t n)
{
    if (n < kShortLengthLimit) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        // The 10 prefix goes above the top six bits of n, so 300 is written as 81 2c.
        out.push_back(static_cast<std::uint8_t>(0x80 | (n >> 8)));
        out.push_back(static_cast<std::uint8_t>(n & 0xff));
    }
}

void putOctets(Bytes& out, std::span<const std::uint8_t> octets)
{
    while (octets.size() >= kFragmentUnit) {
        const std::size_t units = std::min(octets.size() / kFragmentUnit, kMaxFragmentUnits);
        out.push_back(static_cast<std::uint8_t>(0xc0 | units));
        out.insert(out.end(), octets.begin(), octets.begin() + units * kFragmentUnit);
        octets = octets.subspan(units * kFragmentUnit);
    }
    putLength(out, octets.size());
    out.insert(out.end(), octets.begin(), octets.end());
}

Error PerReader::readOctet(std::uint8_t& value)
{
    if (remaining() < 1)
        return Error::truncated;
    value = in_[at_++];
    return Error::none;
}

Error PerReader::readUint16(std::uint16_t& value)
{
    if (remaining() < 2)
        return Error::truncated;
    value = static_cast<std::uint16_t>(in_[at_] << 8 | in_[at_ + 1]);
    at_ += 2;
    return Error::none;
}

Error PerReader::readCount(std::size_t& n)
{
    std::uint8_t first = 0;
    if (Error e = readOctet(first); e != Error::none)
        return e;
    if ((first & 0x80) == 0) {
        n = first;
        return Error::none;
    }
    // The 11 prefix marks a fragment, which a count never uses here.
    if ((first & 0xc0) == 0xc0)
        return Error::fragmentedCount;
    std::uint8_t second = 0;
    if (Error e = readOctet(second); e != Error::none)
        return e;
    // Six bits from the first octet and eight from the second: 81 2c reads back as 300.
    n = static_cast<std::size_t>(first & 0x3f) << 8 | second;
    return Error::none;
}

Error PerReader::readOctets(Bytes& out)
{
    out.clear();
    for (;;) {
        if (remaining() < 1)
            return Error::truncated;
        const std::uint8_t first = in_[at_];
        std::size_t n = 0;
        bool more = false;
        // The first octet is only peeked at here, because readCount consumes it itself on the
        // other path.
        if ((first & 0xc0) == 0xc0) {
            const std::size_t units = first & 0x3f;
            // A fragment of 0 or more than 4 units has no defined meaning.
            if (units == 0 || units > kMaxFragmentUnits)
                return Error::badLength;
            ++at_;
            n = units * kFragmentUnit;
            more = true; // a determinant for the rest always follows a fragment
        } else if (Error e = readCount(n); e != Error::none) {
            return e;
        }
        if (n > remaining())
            return Error::truncated;
        out.insert(out.end(), in_.begin() + at_, in_.begin() + at_ + n);
        at_ += n;
        if (!more)
            return Error::none;
    }
}

} // namespace udptl
