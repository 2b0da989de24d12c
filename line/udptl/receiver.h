#pragma once

#include "line/udptl/error.h"
#include "line/udptl/packet.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace udptl {

// An IFP packet handed on, in sequence order.
struct Delivered {
    std::uint16_t seq = 0;
    Bytes ifp{};
    // Taken from a later datagram's secondaries or FEC, not from its own. One made again from
    // FEC is as long as its FEC message: zeros may follow its own octets (T.38 Annex C sends no
    // lengths).
    bool recovered = false;
};

struct ReceiverStats {
    std::uint64_t delivered = 0; // IFP packets handed on, recovered ones included
    std::uint64_t recovered = 0; // of those, made from secondaries or FEC
    std::uint64_t lost = 0;      // sequence numbers given up: neither came nor could be made again
    std::uint64_t dropped = 0;   // datagrams whose primary had been handed on or held already
    std::uint64_t rejected = 0;  // datagrams refused as malformed
    std::uint64_t restarts = 0;  // jumps of the sequence numbers taken as a new stream
};

// The receive side of UDPTL (T.38 clause 9.1): takes datagrams as they come and hands on their IFP
// packets in sequence order, each once. A gap is filled from the secondaries (redundancy) or the
// FEC messages (Annex C) of later datagrams; what cannot be filled is given up and counted as
// lost. Duplicates and datagrams older than what was handed on are dropped. Sequence numbers wrap
// at 65536; a jump of more than kJumpLimit ahead, or datagrams far behind several times in a row,
// start the stream afresh (a far end that restarted its numbering) instead of stalling it.
// Malformed datagrams are refused whole and change nothing. Pure: no clock, no socket, not
// thread-safe.
class Receiver
{
public:
    static constexpr int kMaxReorderDepth = 32;
    static constexpr std::int64_t kJumpLimit = 256;
    static constexpr std::int64_t kOldWindow = 32;
    static constexpr int kRestartAfterFarBehind = 3;
    // FEC over more than this many packets is not used (only the primary is taken).
    static constexpr std::int64_t kFecWindow = 64;

    // reorderDepth: how many later packets are held while a gap waits for a late datagram
    // (0 to kMaxReorderDepth). 0 gives a gap up as soon as a later datagram cannot fill it, as a
    // real-time gateway does; the redundancy of later datagrams covers most reordering anyway.
    explicit Receiver(int reorderDepth = 0);

    // Takes one datagram and appends the IFP packets now due to `out`. Returns the reason a
    // datagram was refused (then nothing changed), or Error::none.
    Error receive(std::span<const std::uint8_t> datagram, std::vector<Delivered>& out);

    // Stops waiting: hands on every held packet and counts the gaps before them as lost. For the
    // end of the stream, or when the far end has gone quiet.
    void flush(std::vector<Delivered>& out);

    const ReceiverStats& stats() const { return stats_; }

private:
    // Sequence numbers are kept unwrapped (64 bits) so that order survives the wrap at 65536.
    using Seq = std::int64_t;
    enum class FecOrder : std::uint8_t { unknown, annexC, reversed };
    struct Held {
        Bytes ifp;
        bool recovered = false;
    };

    Seq unwrap(std::uint16_t seq) const;
    void start(const Packet& packet, std::vector<Delivered>& out);
    void takeSecondaries(const Packet& packet, Seq at);
    void takeFec(const Packet& packet, Seq at);
    Seq fecCovered(Seq at, const Packet& packet, std::size_t message, std::int64_t j, FecOrder order) const;
    std::optional<bool> fecMatches(Seq at, const Packet& packet, std::size_t message, FecOrder order) const;
    const Bytes* known(Seq seq) const;
    void deliverDue(std::vector<Delivered>& out);
    void deliverFront(std::vector<Delivered>& out);

    int reorderDepth_;
    bool started_ = false;
    Seq expected_ = 0; // the next sequence number to hand on
    int farBehind_ = 0;
    FecOrder fecOrder_ = FecOrder::unknown;
    std::map<Seq, Held> held_;     // at or after expected_, waiting for their turn
    std::map<Seq, Bytes> history_; // handed on lately, for FEC of later datagrams
    ReceiverStats stats_;
};

} // namespace udptl
