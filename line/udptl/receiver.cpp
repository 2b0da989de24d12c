#include "line/udptl/receiver.h"

#include <algorithm>

namespace udptl {

namespace {

// Where the unwrapped numbering of a new stream begins: far from zero so that the packets before
// the first one (recovered from its secondaries) never go negative.
constexpr std::int64_t kOrigin = std::int64_t{1} << 32;

} // namespace

Receiver::Receiver(int reorderDepth) : reorderDepth_(std::clamp(reorderDepth, 0, kMaxReorderDepth)) {}

Receiver::Seq Receiver::unwrap(std::uint16_t seq) const
{
    // The nearest number with these low 16 bits: ahead by up to 32767, behind by up to 32768.
    const auto delta =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(seq - static_cast<std::uint16_t>(expected_)));
    return expected_ + delta;
}

Error Receiver::receive(std::span<const std::uint8_t> datagram, std::vector<Delivered>& out)
{
    Packet packet;
    if (Error e = parse(datagram, packet); e != Error::none) {
        ++stats_.rejected;
        return e;
    }
    if (!started_) {
        start(packet, out);
        return Error::none;
    }
    const Seq at = unwrap(packet.seq);
    const Seq ahead = at - expected_;
    if (ahead > kJumpLimit) {
        ++stats_.restarts;
        start(packet, out);
        return Error::none;
    }
    if (ahead < 0) {
        // A late or repeated datagram: what it carries was handed on or given up already. Far
        // behind again and again is a far end that began its numbering anew.
        if (-ahead > kOldWindow && ++farBehind_ >= kRestartAfterFarBehind) {
            ++stats_.restarts;
            start(packet, out);
            return Error::none;
        }
        if (-ahead <= kOldWindow)
            farBehind_ = 0;
        ++stats_.dropped;
        return Error::none;
    }
    farBehind_ = 0;
    if (held_.contains(at))
        ++stats_.dropped; // its secondaries may still fill a gap
    else
        held_.emplace(at, Held{std::move(packet.primary), false});
    if (packet.recovery == Packet::Recovery::redundancy)
        takeSecondaries(packet, at);
    else
        takeFec(packet, at);
    deliverDue(out);
    return Error::none;
}

void Receiver::start(const Packet& packet, std::vector<Delivered>& out)
{
    flush(out);
    history_.clear();
    fecOrder_ = FecOrder::unknown;
    farBehind_ = 0;
    started_ = true;
    const Seq at = kOrigin + packet.seq;
    // The packets just before the first one are not lost if its secondaries carry them.
    expected_ = at;
    if (packet.recovery == Packet::Recovery::redundancy)
        expected_ -= static_cast<Seq>(std::min<std::size_t>(packet.secondaries.size(), kJumpLimit));
    held_.emplace(at, Held{packet.primary, false});
    takeSecondaries(packet, at);
    deliverDue(out);
}

void Receiver::takeSecondaries(const Packet& packet, Seq at)
{
    for (std::size_t i = 0; i < packet.secondaries.size(); ++i) {
        const Seq seq = at - 1 - static_cast<Seq>(i);
        if (seq < expected_)
            break; // older ones were handed on or given up already
        if (!packet.secondaries[i].empty() && !held_.contains(seq))
            held_.emplace(seq, Held{packet.secondaries[i], true});
    }
}

// FEC message `message` (0-based, as it comes in the datagram) of m covers n packets, m apart.
// Annex C has message I (1 to m) start at seq - I; some far ends put the messages the other way
// round (their first one starts at seq - m). With one message both are the same.
Receiver::Seq Receiver::fecCovered(Seq at, const Packet& packet, std::size_t message, std::int64_t j,
                                   FecOrder order) const
{
    const auto m = static_cast<std::int64_t>(packet.fecData.size());
    const std::int64_t first =
        order == FecOrder::reversed ? m - static_cast<std::int64_t>(message) : static_cast<std::int64_t>(message) + 1;
    return at - first - j * m;
}

const Bytes* Receiver::known(Seq seq) const
{
    if (auto held = held_.find(seq); held != held_.end())
        return &held->second.ifp;
    if (auto old = history_.find(seq); old != history_.end())
        return &old->second;
    return nullptr;
}

// Whether the message is the exclusive OR of the packets it covers under `order`; nothing when
// one of them is not known.
std::optional<bool> Receiver::fecMatches(Seq at, const Packet& packet, std::size_t message, FecOrder order) const
{
    Bytes sum = packet.fecData[message];
    for (std::int64_t j = 0; j < packet.fecPackets; ++j) {
        const Bytes* ifp = known(fecCovered(at, packet, message, j, order));
        if (ifp == nullptr)
            return std::nullopt;
        if (ifp->size() > sum.size())
            sum.resize(ifp->size());
        for (std::size_t k = 0; k < ifp->size(); ++k)
            sum[k] ^= (*ifp)[k];
    }
    return std::all_of(sum.begin(), sum.end(), [](std::uint8_t b) { return b == 0; });
}

void Receiver::takeFec(const Packet& packet, Seq at)
{
    const std::int64_t n = packet.fecPackets;
    const auto m = static_cast<std::int64_t>(packet.fecData.size());
    if (n <= 0 || m == 0 || n * m > kFecWindow)
        return;
    FecOrder order = m == 1 ? FecOrder::annexC : fecOrder_;
    if (order == FecOrder::unknown) {
        // Learn the far end's order from messages whose packets are all here.
        bool annexC = false, reversed = false;
        for (std::size_t i = 0; i < packet.fecData.size(); ++i) {
            annexC = annexC || fecMatches(at, packet, i, FecOrder::annexC).value_or(false);
            reversed = reversed || fecMatches(at, packet, i, FecOrder::reversed).value_or(false);
        }
        if (annexC == reversed)
            return; // not yet known: guessing would hand on wrong packets
        order = fecOrder_ = annexC ? FecOrder::annexC : FecOrder::reversed;
    }
    for (std::size_t i = 0; i < packet.fecData.size(); ++i) {
        std::optional<Seq> missing;
        int unknown = 0;
        for (std::int64_t j = 0; j < n; ++j) {
            const Seq seq = fecCovered(at, packet, i, j, order);
            if (known(seq) == nullptr) {
                ++unknown;
                missing = seq;
            }
        }
        // Only one packet may be missing, and it must still be due.
        if (unknown != 1 || *missing < expected_)
            continue;
        Bytes ifp = packet.fecData[i];
        for (std::int64_t j = 0; j < n; ++j) {
            const Seq seq = fecCovered(at, packet, i, j, order);
            if (seq == *missing)
                continue;
            const Bytes& other = *known(seq);
            for (std::size_t k = 0; k < std::min(other.size(), ifp.size()); ++k)
                ifp[k] ^= other[k];
        }
        if (!ifp.empty())
            held_.emplace(*missing, Held{std::move(ifp), true});
    }
}

void Receiver::deliverFront(std::vector<Delivered>& out)
{
    auto front = held_.begin();
    Held& held = front->second;
    out.push_back(Delivered{static_cast<std::uint16_t>(front->first & 0xffff), held.ifp, held.recovered});
    ++stats_.delivered;
    if (held.recovered)
        ++stats_.recovered;
    history_.insert_or_assign(front->first, std::move(held.ifp));
    expected_ = front->first + 1;
    held_.erase(front);
    while (!history_.empty() && history_.begin()->first < expected_ - kFecWindow)
        history_.erase(history_.begin());
}

void Receiver::deliverDue(std::vector<Delivered>& out)
{
    for (;;) {
        while (!held_.empty() && held_.begin()->first == expected_)
            deliverFront(out);
        if (held_.empty())
            return;
        // A gap at expected_: given up once more than reorderDepth_ packets came after it.
        const Seq newest = held_.rbegin()->first;
        if (newest - expected_ <= reorderDepth_)
            return;
        const Seq resume = std::min(held_.begin()->first, newest - reorderDepth_);
        stats_.lost += static_cast<std::uint64_t>(resume - expected_);
        expected_ = resume;
    }
}

void Receiver::flush(std::vector<Delivered>& out)
{
    while (!held_.empty()) {
        stats_.lost += static_cast<std::uint64_t>(held_.begin()->first - expected_);
        deliverFront(out);
    }
}

} // namespace udptl
