// UDPTL datagrams against octets written by hand from T.38 Annex A (aligned PER), and the
// refusal of datagrams whose lengths lie.

#include "line/udptl/packet.h"

#include <gtest/gtest.h>

#include <random>

using udptl::Bytes;
using udptl::Error;
using udptl::Packet;

namespace {

// The octets count up from first and wrap at 256 through the cast, so filled(300, 7) runs from 7
// to 255 and then from 0 to 50.
Bytes filled(std::size_t n, std::uint8_t first)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace

TEST(UdptlPacket, ReadsAndWritesTheOctetsOfTheStandard)
{
    // 0x02 is the IFP packet of the v21-preamble indicator; the data packet is any octets.
    const Bytes data = {0xc0, 0x01, 0x80, 0x00, 0x00, 0x7e};
    const Bytes big = filled(200, 0);
    struct Case {
        const char* what;
        Bytes wire;
        Packet packet;
    };
    // In the long-length case, 200 is written as 0x80 0xc8 and 300 as 0x81 0x2c. The top bit marks
    // the two-octet form, and the low six bits of the first octet carry the high part of the
    // length. In the two-octet fec-npackets case, the length 0x02 is followed by 0x01 0x00, which
    // reads as 256.
    const Case cases[] = {
        {"primary only",
         {0x00, 0x01, /*len*/ 0x01, 0x02, /*redundancy*/ 0x00, /*count*/ 0x00},
         {.seq = 1, .primary = {0x02}}},
        {"two secondaries, newest first",
         join({{0x01, 0x02, 0x06}, data, {0x00, 0x02, 0x01, 0x02, 0x01, 0x00}}),
         {.seq = 0x0102, .primary = data, .secondaries = {{0x02}, {0x00}}}},
        {"FEC over 3 packets, two messages",
         {0x00, 0x10, 0x01, 0x02, /*fec*/ 0x80, /*npackets*/ 0x01, 0x03, /*count*/ 0x02, 0x02, 0xaa, 0x55, 0x01, 0x0f},
         {.seq = 16,
          .primary = {0x02},
          .recovery = Packet::Recovery::fec,
          .fecPackets = 3,
          .fecData = {{0xaa, 0x55}, {0x0f}}}},
        {"fec-npackets of two octets",
         {0xff, 0xff, 0x01, 0x02, 0x80, 0x02, 0x01, 0x00, 0x00},
         {.seq = 65535, .primary = {0x02}, .recovery = Packet::Recovery::fec, .fecPackets = 256}},
        {"a length of 128 or more takes two octets",
         join({{0x00, 0x05, 0x80, 0xc8}, big, {0x00, 0x01, 0x81, 0x2c}, filled(300, 7)}),
         {.seq = 5, .primary = big, .secondaries = {filled(300, 7)}}},
    };
    // Each case is checked both ways: parse must produce the fields, and encode must reproduce the
    // exact octets, so the encoder has to choose the same length forms.
    for (const Case& c : cases) {
        Packet read;
        ASSERT_EQ(udptl::parse(c.wire, read), Error::none) << c.what;
        EXPECT_EQ(read.seq, c.packet.seq) << c.what;
        EXPECT_EQ(read.primary, c.packet.primary) << c.what;
        EXPECT_EQ(read.recovery, c.packet.recovery) << c.what;
        EXPECT_EQ(read.secondaries, c.packet.secondaries) << c.what;
        EXPECT_EQ(read.fecPackets, c.packet.fecPackets) << c.what;
        EXPECT_EQ(read.fecData, c.packet.fecData) << c.what;
        EXPECT_EQ(udptl::encode(c.packet), c.wire) << c.what;
    }
}

TEST(UdptlPacket, LongOpenTypesComeInFragmentsOf16K)
{
    // X.691 10.9.3.8: 0xC1 announces 16384 octets; the rest follows with a determinant of its own,
    // 0 after an exact fit.
    for (std::size_t n : {std::size_t{16384}, std::size_t{16384 + 5}, std::size_t{3 * 16384 + 200}}) {
        Packet packet{.seq = 9, .primary = filled(n, 3)};
        const Bytes wire = udptl::encode(packet);
        // For 16384 octets, units is 1 and rest is 0, so a zero determinant follows the fragment.
        // For 3 * 16384 + 200 octets, the header is 0xc3 and rest 200 takes the two-octet form,
        // whose first octet is 0x80 | 0 = 0x80.
        const std::size_t units = n / 16384;
        // wire[2] is the first octet after the two sequence-number octets.
        EXPECT_EQ(wire[2], 0xc0 | units) << n;
        const std::size_t rest = n % 16384;
        EXPECT_EQ(wire[3 + units * 16384], rest < 128 ? rest : 0x80 | rest >> 8) << n;
        Packet read;
        ASSERT_EQ(udptl::parse(wire, read), Error::none) << n;
        EXPECT_EQ(read.primary, packet.primary) << n;
    }
}

TEST(UdptlPacket, NegativeFecCountIsReadAsSigned)
{
    // The fec-npackets integer here is one octet, 0xff, which must read as -1 and must encode back
    // as that single octet.
    const Bytes wire = {0x00, 0x00, 0x01, 0x02, 0x80, 0x01, 0xff, 0x00};
    Packet read;
    ASSERT_EQ(udptl::parse(wire, read), Error::none);
    EXPECT_EQ(read.fecPackets, -1);
    EXPECT_EQ(udptl::encode(read), wire);
}

TEST(UdptlPacket, RefusesDatagramsWhoseLengthsLie)
{
    struct Case {
        const char* what;
        Bytes wire;
        Error error;
    };
    // A count is refused as countTooLarge when it exceeds the octets left, before any element is
    // read. A count given in fragments is refused outright. A fragment header of 0 or 5 units is
    // badLength. An fec-npackets integer of 0 or 5 octets is badFecCount. Any octet after a
    // complete packet is trailingOctets.
    const Case cases[] = {
        {"empty", {}, Error::truncated},
        {"sequence number cut", {0x00}, Error::truncated},
        {"no primary", {0x00, 0x01}, Error::truncated},
        {"primary longer than the datagram", {0x00, 0x01, 0x05, 0x02, 0x00}, Error::truncated},
        {"long length cut", {0x00, 0x01, 0x81}, Error::truncated},
        {"no error recovery", {0x00, 0x01, 0x01, 0x02}, Error::truncated},
        {"no count", {0x00, 0x01, 0x01, 0x02, 0x00}, Error::truncated},
        {"more secondaries than octets", {0x00, 0x01, 0x01, 0x02, 0x00, 0x03, 0x01, 0x02}, Error::countTooLarge},
        {"secondary count far too large", {0x00, 0x01, 0x01, 0x02, 0x00, 0xbf, 0xff, 0x01, 0x02}, Error::countTooLarge},
        {"secondary longer than the datagram", {0x00, 0x01, 0x01, 0x02, 0x00, 0x01, 0x05, 0x02}, Error::truncated},
        {"second secondary missing", {0x00, 0x01, 0x01, 0x02, 0x00, 0x02, 0x01, 0x02, 0x05}, Error::truncated},
        {"fragmented count", {0x00, 0x01, 0x01, 0x02, 0x00, 0xc1, 0x00}, Error::fragmentedCount},
        {"fragment of no units", {0x00, 0x01, 0xc0, 0x00, 0x00}, Error::badLength},
        {"fragment of five units", {0x00, 0x01, 0xc5, 0x00, 0x00}, Error::badLength},
        {"fragment past the end", {0x00, 0x01, 0xc1, 0x02, 0x00, 0x00}, Error::truncated},
        {"empty primary", {0x00, 0x01, 0x00, 0x00, 0x00}, Error::emptyPrimary},
        {"fec-npackets of no octets", {0x00, 0x01, 0x01, 0x02, 0x80, 0x00, 0x00}, Error::badFecCount},
        {"fec-npackets of five octets", {0x00, 0x01, 0x01, 0x02, 0x80, 0x05, 1, 2, 3, 4, 5, 0x00}, Error::badFecCount},
        {"fec-npackets cut", {0x00, 0x01, 0x01, 0x02, 0x80, 0x02, 0x01}, Error::truncated},
        {"more FEC messages than octets", {0x00, 0x01, 0x01, 0x02, 0x80, 0x01, 0x03, 0x04, 0x00}, Error::countTooLarge},
        {"FEC message past the end", {0x00, 0x01, 0x01, 0x02, 0x80, 0x01, 0x03, 0x01, 0x09, 0xaa}, Error::truncated},
        {"octets after the packet", {0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0xff}, Error::trailingOctets},
    };
    for (const Case& c : cases) {
        Packet read;
        // describe turns the error into text for the failure message.
        EXPECT_EQ(udptl::parse(c.wire, read), c.error) << c.what << ": " << udptl::describe(c.error);
    }
}

TEST(UdptlPacket, RandomPacketsSurviveTheRoundTrip)
{
    // The fixed seed makes every run test the same 200 packets.
    std::mt19937 random(26);
    // Each some(most) is 1 to most octets long, never empty, since an empty primary is refused.
    auto some = [&](std::size_t most) { return filled(1 + random() % most, static_cast<std::uint8_t>(random())); };
    for (int i = 0; i < 200; ++i) {
        Packet packet{.seq = static_cast<std::uint16_t>(random()), .primary = some(300)};
        // Even rounds carry 0 to 4 secondaries, and odd rounds carry FEC with 0 to 3 messages.
        if (i % 2 == 0) {
            for (unsigned k = random() % 5; k > 0; --k)
                packet.secondaries.push_back(some(200));
        } else {
            packet.recovery = Packet::Recovery::fec;
            // Shifting a random signed value right by 0 to 31 bits spreads fecPackets across all
            // magnitudes, negative ones included. Counts of every encoded width must therefore
            // survive.
            packet.fecPackets = static_cast<std::int32_t>(random()) >> (random() % 32);
            for (unsigned k = random() % 4; k > 0; --k)
                packet.fecData.push_back(some(200));
        }
        Packet read;
        // recovery is not compared afterwards. The other fields must come back unchanged.
        ASSERT_EQ(udptl::parse(udptl::encode(packet), read), Error::none) << i;
        EXPECT_EQ(read.seq, packet.seq);
        EXPECT_EQ(read.primary, packet.primary);
        EXPECT_EQ(read.secondaries, packet.secondaries);
        EXPECT_EQ(read.fecPackets, packet.fecPackets);
        EXPECT_EQ(read.fecData, packet.fecData);
    }
}
