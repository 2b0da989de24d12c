// Datagrams from the network into the UDPTL receive window: the first octet picks how deep it
// waits for reordered packets, then each datagram comes as one length octet and its octets.
// Nothing may crash, hang or read past a datagram; what is handed on is never empty and is
// counted once.

#include "line/udptl/packet.h"
#include "line/udptl/receiver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    udptl::Receiver receiver(data[0] % 8);
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<udptl::Delivered> out;
    while (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest[0], rest.size() - 1);
        const std::span<const std::uint8_t> datagram = rest.subspan(1, n);
        rest = rest.subspan(1 + n);
        udptl::Packet packet;
        const bool wellFormed = udptl::parse(datagram, packet) == udptl::Error::none;
        if ((receiver.receive(datagram, out) == udptl::Error::none) != wellFormed)
            __builtin_trap();
    }
    receiver.flush(out);
    if (out.size() != receiver.stats().delivered)
        __builtin_trap();
    for (const udptl::Delivered& d : out)
        if (d.ifp.empty())
            __builtin_trap();
    return 0;
}
