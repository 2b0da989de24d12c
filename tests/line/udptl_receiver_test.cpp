// The receive window: order, loss recovery from redundancy and FEC, duplicates, reordering,
// wrap-around, jumps, and lying datagrams.

#include "line/udptl/packet.h"
#include "line/udptl/receiver.h"
#include "line/udptl/sender.h"

#include <gtest/gtest.h>

#include <functional>

using udptl::Bytes;
using udptl::Delivered;
using udptl::Error;
using udptl::Packet;
using udptl::Receiver;
using udptl::Sender;

namespace {

// A distinct IFP packet for each number, of varying length.
Bytes ifpOf(int n)
{
    Bytes ifp(1 + (n % 7 + 7) % 7, static_cast<std::uint8_t>(n));
    ifp[0] = static_cast<std::uint8_t>(n >> 8);
    return ifp;
}

std::vector<Bytes> sendAll(int count, int redundancy)
{
    Sender sender(redundancy);
    std::vector<Bytes> datagrams(count);
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(sender.send(ifpOf(n), datagrams[n]), Error::none);
    return datagrams;
}

Bytes datagramOf(std::uint16_t seq, int n, std::vector<int> before = {})
{
    Packet packet{.seq = seq, .primary = ifpOf(n)};
    for (int b : before)
        packet.secondaries.push_back(ifpOf(b));
    return udptl::encode(packet);
}

struct Received {
    std::vector<Delivered> out;
    udptl::ReceiverStats stats;
};

Received receiveInOrder(Receiver& receiver, const std::vector<Bytes>& datagrams, const std::vector<int>& order)
{
    Received run;
    for (int i : order)
        EXPECT_EQ(receiver.receive(datagrams[i], run.out), Error::none) << i;
    receiver.flush(run.out);
    run.stats = receiver.stats();
    return run;
}

std::vector<int> numbersOf(const std::vector<Delivered>& out)
{
    std::vector<int> seqs;
    for (const Delivered& d : out)
        seqs.push_back(d.seq);
    return seqs;
}

std::vector<int> upTo(
    int count, const std::function<bool(int)>& keep = [](int) { return true; })
{
    std::vector<int> out;
    for (int n = 0; n < count; ++n)
        if (keep(n))
            out.push_back(n);
    return out;
}

// FEC datagrams as T.38 Annex C builds them: message I (1 to m) of datagram S is the exclusive OR
// of the IFP packets S - I, S - I - m, ... (n of them), padded to the longest; `reversed` puts the
// messages the other way round, as some far ends do. No FEC until n x m packets were sent.
std::vector<Bytes> sendAllWithFec(int count, int n, int m, bool reversed)
{
    std::vector<Bytes> datagrams;
    for (int s = 0; s < count; ++s) {
        Packet packet{.seq = static_cast<std::uint16_t>(s), .primary = ifpOf(s), .recovery = Packet::Recovery::fec};
        if (s >= n * m) {
            packet.fecPackets = n;
            for (int i = 1; i <= m; ++i) {
                Bytes parity;
                for (int j = 0; j < n; ++j) {
                    const Bytes ifp = ifpOf(s - i - j * m);
                    parity.resize(std::max(parity.size(), ifp.size()));
                    for (std::size_t k = 0; k < ifp.size(); ++k)
                        parity[k] ^= ifp[k];
                }
                packet.fecData.push_back(parity);
            }
            if (reversed)
                std::reverse(packet.fecData.begin(), packet.fecData.end());
        }
        datagrams.push_back(udptl::encode(packet));
    }
    return datagrams;
}

} // namespace

TEST(UdptlReceiver, RecoversLossesFromRedundancy)
{
    struct Case {
        const char* what;
        std::function<bool(int)> arrives;
        std::uint64_t lost;
    };
    const Case cases[] = {
        {"none lost", [](int) { return true; }, 0},
        {"1 of every 2", [](int n) { return n % 2 == 1; }, 0},
        {"1 of every 5", [](int n) { return n % 5 != 2; }, 0},
        {"3 in a row, as many as the secondaries", [](int n) { return n < 10 || n > 12; }, 0},
        {"4 in a row: the oldest is gone", [](int n) { return n < 10 || n > 13; }, 1},
        {"6 in a row", [](int n) { return n < 10 || n > 15; }, 3},
        {"3 of every 4", [](int n) { return n % 4 == 3; }, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Bytes> datagrams = sendAll(40, 3);
        Receiver receiver;
        const std::vector<int> arrived = upTo(40, c.arrives);
        const Received run = receiveInOrder(receiver, datagrams, arrived);
        EXPECT_EQ(run.stats.lost, c.lost) << c.what;
        EXPECT_EQ(run.stats.recovered, 40 - arrived.size() - c.lost) << c.what;
        // What is delivered is in order, once each, and the right packet.
        int previous = -1;
        for (const Delivered& d : run.out) {
            EXPECT_GT(d.seq, previous) << c.what;
            previous = d.seq;
            EXPECT_EQ(d.ifp, ifpOf(d.seq)) << c.what << " packet " << d.seq;
        }
        EXPECT_EQ(run.out.size() + c.lost, 40u) << c.what;
    }
}

TEST(UdptlReceiver, DropsDuplicatesAndLatePackets)
{
    const std::vector<Bytes> datagrams = sendAll(6, 3);
    Receiver receiver;
    // Every datagram twice, one late after its successors, one very late.
    const Received run = receiveInOrder(receiver, datagrams, {0, 0, 1, 3, 2, 3, 4, 1, 5, 0});
    EXPECT_EQ(numbersOf(run.out), upTo(6));
    EXPECT_EQ(run.stats.lost, 0u);
    EXPECT_EQ(run.stats.dropped, 5u);
    EXPECT_EQ(run.stats.restarts, 0u);
}

TEST(UdptlReceiver, WaitsForReorderedPacketsOnlyAsDeepAsItIsTold)
{
    // No redundancy, so only the late datagram itself fills its gap.
    const std::vector<Bytes> datagrams = sendAll(6, 0);
    const std::vector<int> order = {0, 2, 3, 1, 4, 5};
    struct Case {
        int depth;
        std::vector<int> delivered;
        std::uint64_t lost;
    };
    const Case cases[] = {
        {0, {0, 2, 3, 4, 5}, 1}, // given up when 2 came, 1 then dropped as late
        {1, {0, 2, 3, 4, 5}, 1}, // given up when 3 came
        {2, {0, 1, 2, 3, 4, 5}, 0},
    };
    for (const Case& c : cases) {
        Receiver receiver(c.depth);
        const Received run = receiveInOrder(receiver, datagrams, order);
        EXPECT_EQ(numbersOf(run.out), c.delivered) << "depth " << c.depth;
        EXPECT_EQ(run.stats.lost, c.lost) << "depth " << c.depth;
    }
}

TEST(UdptlReceiver, HoldsNothingBackWithoutAGap)
{
    const std::vector<Bytes> datagrams = sendAll(3, 0);
    Receiver receiver(5);
    std::vector<Delivered> out;
    for (int i = 0; i < 3; ++i) {
        receiver.receive(datagrams[i], out);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(i + 1)) << "each handed on as it comes";
    }
}

TEST(UdptlReceiver, SequenceNumbersWrapAt65536)
{
    // 65533 .. 65535, 0 .. 2, with 65535 lost and 0 late; the first datagram seen carries two
    // packets from before it.
    std::vector<Bytes> datagrams;
    for (int n = 0; n < 6; ++n) {
        std::vector<int> before;
        for (int b = n - 1; b >= std::max(n - 3, -2); --b)
            before.push_back(b);
        datagrams.push_back(datagramOf(static_cast<std::uint16_t>(65533 + n), n, before));
    }
    Receiver receiver;
    const Received run = receiveInOrder(receiver, datagrams, {0, 1, 4, 3, 5});
    std::vector<int> seqs = numbersOf(run.out);
    EXPECT_EQ(seqs, (std::vector<int>{65531, 65532, 65533, 65534, 65535, 0, 1, 2}));
    for (const Delivered& d : run.out)
        EXPECT_EQ(d.ifp, ifpOf(static_cast<std::int16_t>(d.seq - 65533))) << d.seq;
    EXPECT_EQ(run.stats.lost, 0u);
}

TEST(UdptlReceiver, AJumpOfTheNumbersStartsAfresh)
{
    std::vector<Bytes> datagrams;
    for (int n = 0; n < 4; ++n)
        datagrams.push_back(datagramOf(static_cast<std::uint16_t>(100 + n), n));
    for (int n = 0; n < 4; ++n) // far ahead
        datagrams.push_back(datagramOf(static_cast<std::uint16_t>(20000 + n), 10 + n));
    for (int n = 0; n < 4; ++n) // far behind: the far end began again at 0
        datagrams.push_back(datagramOf(static_cast<std::uint16_t>(n), 20 + n));
    Receiver receiver;
    const Received run = receiveInOrder(receiver, datagrams, upTo(12));
    EXPECT_EQ(numbersOf(run.out), (std::vector<int>{100, 101, 102, 103, 20000, 20001, 20002, 20003, 2, 3}))
        << "the first two far behind are taken for late ones";
    EXPECT_EQ(run.stats.restarts, 2u);
    EXPECT_EQ(run.stats.lost, 0u);
}

TEST(UdptlReceiver, RecoversLossesFromFecInEitherMessageOrder)
{
    for (bool reversed : {false, true}) {
        // Two messages of three packets each, interleaved: a lost packet is made again from the
        // first datagram after it whose message lacks only that one; three lost in a row leave
        // two messages lacking two.
        const std::vector<Bytes> datagrams = sendAllWithFec(40, 3, 2, reversed);
        struct Case {
            std::vector<int> lostOnTheWay;
            std::uint64_t lost;
        };
        const Case cases[] = {{{20}, 0}, {{20, 21}, 0}, {{20, 22}, 0}, {{20, 21, 22}, 2}};
        for (const Case& c : cases) {
            Receiver receiver;
            const Received run = receiveInOrder(receiver, datagrams, upTo(40, [&](int n) {
                                                    return std::find(c.lostOnTheWay.begin(), c.lostOnTheWay.end(), n)
                                                           == c.lostOnTheWay.end();
                                                }));
            EXPECT_EQ(run.stats.lost, c.lost) << (reversed ? "reversed " : "Annex C ") << c.lostOnTheWay.back();
            for (const Delivered& d : run.out) {
                // Padded with zeros to its message's length; the packet itself comes first.
                const Bytes sent = ifpOf(d.seq);
                ASSERT_GE(d.ifp.size(), sent.size());
                EXPECT_TRUE(std::equal(sent.begin(), sent.end(), d.ifp.begin())) << d.seq;
                EXPECT_TRUE(std::all_of(d.ifp.begin() + sent.size(), d.ifp.end(), [](auto b) { return b == 0; }));
                const bool lostOnTheWay =
                    std::find(c.lostOnTheWay.begin(), c.lostOnTheWay.end(), d.seq) != c.lostOnTheWay.end();
                EXPECT_EQ(d.recovered, lostOnTheWay) << d.seq;
            }
            EXPECT_EQ(run.out.size() + c.lost, 40u);
        }
    }
}

TEST(UdptlReceiver, RefusesLyingDatagramsAndCarriesOn)
{
    const std::vector<Bytes> datagrams = sendAll(4, 3);
    Receiver receiver;
    std::vector<Delivered> out;
    ASSERT_EQ(receiver.receive(datagrams[0], out), Error::none);
    Bytes lying = datagrams[1];
    lying[2] = 0x7f; // a primary longer than the datagram
    EXPECT_EQ(receiver.receive(lying, out), Error::truncated);
    Bytes cut(datagrams[2].begin(), datagrams[2].end() - 1);
    EXPECT_NE(receiver.receive(cut, out), Error::none);
    EXPECT_EQ(out.size(), 1u) << "a refused datagram changes nothing";
    ASSERT_EQ(receiver.receive(datagrams[3], out), Error::none);
    EXPECT_EQ(numbersOf(out), upTo(4)) << "the next good one brings back the two refused";
    EXPECT_EQ(receiver.stats().rejected, 2u);
}
