/*
 * Writes and reads whole UDPTL datagrams in aligned PER, built on the length helpers and
 * PerReader. encode lays out the sequence number, the primary, the choice octet and then either
 * the secondaries or the FEC fields. redundancyPacketSize predicts the size of the redundancy form
 * without building it, so the sender can trim secondaries first. parse walks the same order with
 * one PerReader and stops at the first fault, so encode and parse must change together.
 */
#include "line/udptl/packet.h"

namespace udptl {

namespace {

constexpr std::uint8_t kChooseRedundancy = 0x00;
constexpr std::uint8_t kChooseFec = 0x80;

// An INTEGER's two's complement in the fewest octets (X.691 12.2.6).
Bytes integerOctets(std::int32_t value)
{
    // The cast keeps the two's complement bits: 128 gives 00 00 00 80 and trims to 00 80, because
    // 80 alone would read as -128, while -1 trims to ff.
    const auto bits = static_cast<std::uint32_t>(value);
    Bytes octets = {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                    static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    // A leading octet that only repeats the sign of the next one says nothing.
    while (octets.size() > 1
           && ((octets[0] == 0x00 && (octets[1] & 0x80) == 0) || (octets[0] == 0xff && (octets[1] & 0x80) != 0)))
        octets.erase(octets.begin());
    return octets;
}

Error readItems(PerReader& in, std::vector<Bytes>& items)
{
    std::size_t count = 0;
    if (Error e = in.readCount(count); e != Error::none)
        return e;
    // Each item takes at least its length octet: a count beyond that lies, and is refused before
    // anything is allocated for it.
    if (count > in.remaining())
        return Error::countTooLarge;
    // When an item fails to read, the vector keeps its new size and the items after it stay empty.
    items.resize(count);
    for (Bytes& item : items)
        if (Error e = in.readOctets(item); e != Error::none)
            return e;
    return Error::none;
}

} // namespace

Bytes encode(const Packet& packet)
{
    Bytes out;
    out.push_back(static_cast<std::uint8_t>(packet.seq >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.seq & 0xff));
    putOctets(out, packet.primary);
    if (packet.recovery == Packet::Recovery::redundancy) {
        out.push_back(kChooseRedundancy);
        putLength(out, packet.secondaries.size());
        for (const Bytes& secondary : packet.secondaries)
            putOctets(out, secondary);
    } else {
        out.push_back(kChooseFec);
        // A fecPackets of 3 goes out as determinant 01 then 03; 200 needs 00 c8 after determinant
        // 02, since c8 alone is negative.
        const Bytes npackets = integerOctets(packet.fecPackets);
        putLength(out, npackets.size());
        out.insert(out.end(), npackets.begin(), npackets.end());
        putLength(out, packet.fecData.size());
        for (const Bytes& message : packet.fecData)
            putOctets(out, message);
    }
    return out;
}

std::size_t redundancyPacketSize(std::size_t primary, std::span<const Bytes> secondaries)
{
    // The 2 is the sequence number and the 1 is the choice octet. For example, a 10-octet primary
    // with secondaries of 10 and 5 octets gives 2 + 11 + 1 + 1 + 11 + 6 = 32, as encode would
    // write.
    std::size_t size = 2 + octetsSize(primary) + 1 + lengthSize(secondaries.size());
    for (const Bytes& secondary : secondaries)
        size += octetsSize(secondary.size());
    return size;
}

Error parse(std::span<const std::uint8_t> datagram, Packet& packet)
{
    PerReader in(datagram);
    if (Error e = in.readUint16(packet.seq); e != Error::none)
        return e;
    if (Error e = in.readOctets(packet.primary); e != Error::none)
        return e;
    if (packet.primary.empty())
        return Error::emptyPrimary;
    std::uint8_t choice = 0;
    if (Error e = in.readOctet(choice); e != Error::none)
        return e;
    // The choice is the octet's top bit; the rest is alignment padding, not looked at.
    if ((choice & 0x80) == 0) {
        packet.recovery = Packet::Recovery::redundancy;
        // The fields of the branch not taken are cleared, so a Packet reused across parses keeps
        // none of a previous datagram's recovery data.
        packet.fecPackets = 0;
        packet.fecData.clear();
        if (Error e = readItems(in, packet.secondaries); e != Error::none)
            return e;
    } else {
        packet.recovery = Packet::Recovery::fec;
        packet.secondaries.clear();
        std::size_t octets = 0;
        if (Error e = in.readCount(octets); e != Error::none)
            return e;
        if (octets == 0 || octets > 4)
            return Error::badFecCount;
        // Checked once for all the octets, so none of the readOctet calls below can fail and their
        // results are not looked at.
        if (octets > in.remaining())
            return Error::truncated;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            std::uint8_t octet = 0;
            in.readOctet(octet);
            value = value << 8 | octet;
        }
        // Sign-extend from the octets given.
        if (octets < 4 && (value >> (8 * octets - 1)) != 0)
            value |= ~std::uint32_t{0} << (8 * octets);
        packet.fecPackets = static_cast<std::int32_t>(value);
        if (Error e = readItems(in, packet.fecData); e != Error::none)
            return e;
    }
    // Every field has been read by now, so any octet left over means an earlier length was wrong.
    return in.remaining() == 0 ? Error::none : Error::trailingOctets;
}

} // namespace udptl
