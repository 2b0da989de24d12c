#pragma once

#include "line/udptl/error.h"
#include "line/udptl/packet.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

namespace udptl {

// Wraps IFP packets into UDPTL datagrams with redundancy (T.38 clause 9.1): each datagram carries
// the new IFP packet as its primary and the ones sent just before as secondaries, newest first,
// so that a receiver recovers a lost datagram from any of the next few. Sequence numbers start at
// 0 and wrap at 65536. Pure: no clock, no socket, not thread-safe.
class Sender
{
public:
    // Three secondaries when sending (T38FaxUdpEC:t38UDPRedundancy); no datagram limit until the
    // far end's T38FaxMaxDatagram is known.
    static constexpr int kDefaultRedundancy = 3;
    static constexpr std::size_t kNoLimit = 0;

    explicit Sender(int redundancy = kDefaultRedundancy, std::size_t maxDatagram = kNoLimit);

    // The far end's largest datagram (octets of UDPTL packet, kNoLimit for none).
    void setMaxDatagram(std::size_t maxDatagram) { maxDatagram_ = maxDatagram; }
    // Secondaries per datagram from now on (0 sends none, the choice still says redundancy).
    void setRedundancy(int redundancy);

    // Fills `datagram` with the next sequence number, `ifp` as the primary and as many of the
    // packets sent before as the largest datagram leaves room for; the oldest are dropped first,
    // never the primary. Error::primaryTooLarge when the primary alone does not fit, and
    // Error::emptyPrimary for an empty one: nothing is sent then and the sequence number is not
    // used up.
    Error send(std::span<const std::uint8_t> ifp, Bytes& datagram);

    // The sequence number the next datagram gets.
    std::uint16_t nextSeq() const { return nextSeq_; }

private:
    int redundancy_;
    std::size_t maxDatagram_;
    std::uint16_t nextSeq_ = 0;
    std::deque<Bytes> sent_; // newest first, at most redundancy_ of them
};

} // namespace udptl
