/*
 * Builds redundancy datagrams from a running sequence number and a deque of the primaries sent
 * most recently. send trims the secondaries to the size limit before encoding, and only after a
 * success does it advance the number and record the new primary.
 */
#include "line/udptl/sender.h"

#include <algorithm>

namespace udptl {

Sender::Sender(int redundancy, std::size_t maxDatagram)
    : redundancy_(std::max(redundancy, 0)), maxDatagram_(maxDatagram)
{}

void Sender::setRedundancy(int redundancy)
{
    redundancy_ = std::max(redundancy, 0);
    while (sent_.size() > static_cast<std::size_t>(redundancy_))
        sent_.pop_back();
}

Error Sender::send(std::span<const std::uint8_t> ifp, Bytes& datagram)
{
    if (ifp.empty())
        return Error::emptyPrimary;
    Packet packet;
    packet.seq = nextSeq_;
    packet.primary.assign(ifp.begin(), ifp.end());
    packet.secondaries.assign(sent_.begin(), sent_.end());
    if (maxDatagram_ != kNoLimit) {
        // Trimming from the back drops the oldest secondary first. sent_ itself is left as it was,
        // so a later, smaller primary may carry those packets again.
        while (redundancyPacketSize(ifp.size(), packet.secondaries) > maxDatagram_) {
            if (packet.secondaries.empty())
                return Error::primaryTooLarge;
            packet.secondaries.pop_back();
        }
    }
    datagram = encode(packet);
    ++nextSeq_;
    if (redundancy_ > 0) {
        sent_.push_front(std::move(packet.primary));
        if (sent_.size() > static_cast<std::size_t>(redundancy_))
            sent_.pop_back();
    }
    return Error::none;
}

} // namespace udptl
