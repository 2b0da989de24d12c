// The sender's datagrams: sequence numbers, redundancy newest first, and the far end's largest
// datagram.

#include "line/udptl/packet.h"
#include "line/udptl/sender.h"

#include <gtest/gtest.h>

using udptl::Bytes;
using udptl::Error;
using udptl::Packet;
using udptl::Sender;

namespace {

// Sends one IFP and parses the resulting datagram back, so each test checks what goes on the wire
// rather than the sender's state. A failed send or parse is only recorded as a failure, and the
// caller then gets a default Packet.
Packet sendOne(Sender& sender, const Bytes& ifp)
{
    Bytes datagram;
    EXPECT_EQ(sender.send(ifp, datagram), Error::none);
    Packet packet;
    EXPECT_EQ(udptl::parse(datagram, packet), Error::none);
    return packet;
}

} // namespace

TEST(UdptlSender, CarriesThePacketsSentBeforeNewestFirst)
{
    Sender sender; // three secondaries
    const std::vector<Bytes> ifps = {{0x10}, {0x20, 0x21}, {0x30}, {0x40}, {0x50}};
    std::vector<Packet> sent;
    for (const Bytes& ifp : ifps)
        sent.push_back(sendOne(sender, ifp));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].seq, i);
        EXPECT_EQ(sent[i].primary, ifps[i]);
        EXPECT_EQ(sent[i].recovery, Packet::Recovery::redundancy);
        // The window fills and then holds at three. For example, i = 1 carries one secondary and i
        // = 4 carries min(4, 3) = 3. ASSERT stops the inner loop from reading past the end if the
        // count is wrong.
        ASSERT_EQ(sent[i].secondaries.size(), std::min<std::size_t>(i, 3)) << i;
        for (std::size_t k = 0; k < sent[i].secondaries.size(); ++k)
            EXPECT_EQ(sent[i].secondaries[k], ifps[i - 1 - k]) << i << " secondary " << k;
    }
}

TEST(UdptlSender, DropsTheOldestSecondariesThatDoNotFitNeverThePrimary)
{
    // Datagram of a 10-octet primary: 2 (seq) + 1 + 10 + 1 (choice) + 1 (count) = 15; each
    // 10-octet secondary adds 11.
    struct Case {
        std::size_t maxDatagram;
        std::size_t secondaries;
    };
    // With the sizes above, three secondaries need 15 + 3·11 = 48 octets. So 47 keeps two (37), 36
    // keeps one (26), and 25 keeps none (15). A limit of 0 keeps all three.
    const Case cases[] = {{0, 3}, {48, 3}, {47, 2}, {37, 2}, {36, 1}, {26, 1}, {25, 0}, {15, 0}};
    for (const Case& c : cases) {
        Sender sender(3, c.maxDatagram);
        // Three earlier 10-octet packets, filled with 0, 1 and 2, become the candidate
        // secondaries. The fourth, filled with 3, is the primary.
        for (std::uint8_t i = 0; i < 3; ++i)
            sendOne(sender, Bytes(10, i));
        Bytes datagram;
        ASSERT_EQ(sender.send(Bytes(10, 3), datagram), Error::none) << c.maxDatagram;
        // A limit of 0 puts no bound on the datagram, so its size is checked only for a nonzero
        // limit.
        if (c.maxDatagram != 0) {
            EXPECT_LE(datagram.size(), c.maxDatagram);
        }
        Packet packet;
        ASSERT_EQ(udptl::parse(datagram, packet), Error::none);
        ASSERT_EQ(packet.secondaries.size(), c.secondaries) << c.maxDatagram;
        if (c.secondaries > 0) {
            EXPECT_EQ(packet.secondaries[0], Bytes(10, 2)) << "the newest is kept";
        }
    }
}

TEST(UdptlSender, SaysWhenThePrimaryAloneIsTooBig)
{
    // A 10-octet primary alone needs 15 octets, one more than this limit allows.
    Sender sender(3, 14);
    Bytes datagram;
    EXPECT_EQ(sender.send(Bytes(10, 1), datagram), Error::primaryTooLarge);
    EXPECT_EQ(sender.nextSeq(), 0) << "nothing sent, no number used";
    EXPECT_EQ(sender.send({}, datagram), Error::emptyPrimary);
    // Exactly 15 now fits the bare primary, so the same send succeeds and uses sequence number 0.
    sender.setMaxDatagram(15);
    EXPECT_EQ(sender.send(Bytes(10, 1), datagram), Error::none);
    EXPECT_EQ(sender.nextSeq(), 1);
}

TEST(UdptlSender, SequenceNumbersWrapAt65536)
{
    Sender sender(0);
    Bytes datagram;
    // These 65535 sends use numbers 0 to 65534. The next one is 65535, and the one after wraps to
    // 0, as a 16-bit counter does.
    for (int i = 0; i < 65535; ++i)
        sender.send(Bytes{0x02}, datagram);
    EXPECT_EQ(sendOne(sender, {0x02}).seq, 65535);
    const Packet wrapped = sendOne(sender, {0x02});
    EXPECT_EQ(wrapped.seq, 0);
    EXPECT_TRUE(wrapped.secondaries.empty()) << "redundancy 0 sends none";
}
