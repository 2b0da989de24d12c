#pragma once

// T.4 codes in transmission order and the sink that writes them. Codes are kept with their bits
// already in the order they go on the line (first bit lowest), a make-up code and its
// terminating code joined into one entry per run length, so that placing a run is one shift and
// one OR into a bit accumulator. Bytes are filled from their least significant bit, as APF
// files, Group 3 TIFF strips (fill order 2) and the modem's data stream hold them.

#include "fax/coding/t4codes.h"

#include <bit>
#include <cstdint>
#include <cstring>

// A run's codes, first transmitted bit in bit 0, with their length in the top five bits.
struct RunCode {
    std::uint32_t packed;
    constexpr std::uint32_t bits() const { return packed & 0x07FFFFFFu; }
    constexpr unsigned length() const { return packed >> 27; }
};

// A code's bits turned round: its first transmitted bit in bit 0.
constexpr std::uint32_t t4Reversed(T4Code code)
{
    std::uint32_t out = 0;
    for (int i = 0; i < code.length; ++i)
        out |= ((code.bits >> (code.length - 1 - i)) & 1u) << i;
    return out;
}

struct RunTable {
    RunCode run[T4MaxRun + 1];
};

constexpr RunTable t4BuildRunTable(bool black)
{
    RunTable table{};
    for (int r = 0; r <= T4MaxRun; ++r) {
        const T4Code term = black ? T4BlackTerminating[r % 64] : T4WhiteTerminating[r % 64];
        std::uint32_t bits = 0;
        int length = 0;
        if (r >= 64) {
            const T4Code makeUp = t4MakeUp(black, r - r % 64);
            bits = t4Reversed(makeUp);
            length = makeUp.length;
        }
        bits |= t4Reversed(term) << length;
        table.run[r] = {bits | (static_cast<std::uint32_t>(length + term.length) << 27)};
    }
    return table;
}

inline constexpr RunTable T4WhiteRuns = t4BuildRunTable(false);
inline constexpr RunTable T4BlackRuns = t4BuildRunTable(true);

// Collects codes in a 64-bit accumulator. Every put stores the accumulator's eight bytes and
// moves on by the whole bytes it completed: no branch, no bit loop. The buffer needs eight bytes
// of room past the codes.
struct BitSink {
    std::uint8_t* start;
    std::uint8_t* out;
    std::uint64_t acc = 0;
    unsigned count = 0; // bits in acc, below 8 between calls

    explicit BitSink(std::uint8_t* buffer) : start(buffer), out(buffer) {}

    void put(std::uint32_t bits, unsigned length)
    {
        acc |= static_cast<std::uint64_t>(bits) << count;
        count += length;
        store();
        out += count / 8;
        acc >>= count & ~7u;
        count &= 7u;
    }

    void put(T4Code code) { put(t4Reversed(code), code.length); }

    // A run of `run` pixels (0..T4MaxRun) of one colour.
    void putRun(bool black, unsigned run)
    {
        const RunCode code = (black ? T4BlackRuns : T4WhiteRuns).run[run];
        put(code.bits(), code.length());
    }

    void store() const
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &acc, 8);
        } else {
            for (int i = 0; i < 8; ++i)
                out[i] = static_cast<std::uint8_t>(acc >> (8 * i));
        }
    }

    // Whole bytes written and the bits of the partial one; zeros follow them.
    void finish(int& wholeBytes, int& partialBits) const
    {
        store();
        wholeBytes = static_cast<int>(out - start);
        partialBits = static_cast<int>(count);
    }
};
