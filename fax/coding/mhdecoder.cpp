/*
 * Decodes one MH line by reading its bits least significant first: it skips the fill and EOL, then
 * reads white and black runs in turn, each looked up by its next 13 bits in one of two tables.
 * Each run is any number of make-up codes and then one terminating code. The positions where the
 * colour changes are collected, and only zero bits may follow the last run. changesToRow turns
 * those positions back into packed pixels.
 */
#include "fax/coding/mhdecoder.h"

#include "fax/coding/t4bits.h"

#include <algorithm>

namespace {

constexpr int PeekBits = 13; // the longest code

// For each colour: what the next 13 bits begin with, indexed in transmission order (first bit
// lowest), as the bytes hold them. length 0: no code.
struct DecodeEntry {
    std::uint16_t run = 0;
    std::uint8_t length = 0;
    bool makeUp = false;
};

struct DecodeTable {
    DecodeEntry entries[1u << PeekBits];

    // A code of length L fills every entry whose low L bits match it, whatever the higher bits
    // are, so a 4-bit code takes 2^9 = 512 entries and one peek finds it.
    constexpr void add(T4Code code, int run, bool makeUp)
    {
        const unsigned first = t4Reversed(code);
        for (unsigned high = 0; high < (1u << (PeekBits - code.length)); ++high)
            entries[first | (high << code.length)] = {static_cast<std::uint16_t>(run), code.length, makeUp};
    }
};

DecodeTable buildTable(bool black)
{
    DecodeTable table{};
    for (int r = 0; r < 64; ++r)
        table.add(black ? T4BlackTerminating[r] : T4WhiteTerminating[r], r, false);
    for (int r = 64; r <= T4MaxRun; r += 64)
        table.add(t4MakeUp(black, r), r, true);
    return table;
}

const DecodeTable& tableFor(bool black)
{
    // Function-local statics: each table is built once, on its first use.
    static const DecodeTable white = buildTable(false);
    static const DecodeTable blackTable = buildTable(true);
    return black ? blackTable : white;
}

// Bits of a coded line, least significant bit of each byte first.
class BitReader
{
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), bits_(size * 8) {}
    std::size_t position() const { return pos_; }
    std::size_t left() const { return bits_ - pos_; }
    unsigned bit() const { return (data_[pos_ / 8] >> (pos_ % 8)) & 1u; }
    // The next 13 bits, the first one lowest; zeros past the end.
    unsigned peek() const
    {
        const std::size_t byte = pos_ / 8;
        std::uint32_t window = 0;
        // Three bytes always cover the 13 bits, since a start at bit offset 7 needs only bits 7 to
        // 19 of the 24. Bytes past the end count as zeros.
        for (std::size_t i = 0; i < 3 && byte + i < size_; ++i)
            window |= static_cast<std::uint32_t>(data_[byte + i]) << (8 * i);
        return (window >> (pos_ % 8)) & ((1u << PeekBits) - 1);
    }
    void skip(std::size_t n) { pos_ += n; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bits_;
    std::size_t pos_ = 0;
};

std::string at(const BitReader& bits)
{
    return " at bit " + std::to_string(bits.position());
}

// Fill and EOL: at least eleven 0 bits, then a 1.
bool skipEndOfLine(BitReader& bits, std::string& problem)
{
    std::size_t zeros = 0;
    // Fill adds extra zeros before the EOL, so any number from eleven up is accepted.
    while (bits.left() > 0 && bits.bit() == 0) {
        bits.skip(1);
        ++zeros;
    }
    if (bits.left() == 0 || zeros < 11) {
        problem = "no end-of-line code at the start of the line" + at(bits);
        return false;
    }
    bits.skip(1);
    return true;
}

// One run: its make-up codes, then its terminating code.
bool readRun(BitReader& bits, bool black, unsigned x, unsigned width, unsigned& run, std::string& problem)
{
    run = 0;
    for (;;) {
        if (bits.left() == 0) {
            problem =
                "line ends after " + std::to_string(x + run) + " of " + std::to_string(width) + " pixels" + at(bits);
            return false;
        }
        const DecodeEntry& e = tableFor(black).entries[bits.peek()];
        // A code that fits only because of the zeros peek() adds past the data is refused.
        if (e.length == 0 || e.length > bits.left()) {
            problem = std::string("invalid ") + (black ? "black" : "white") + " code" + at(bits);
            return false;
        }
        bits.skip(e.length);
        // Make-up and terminating lengths add up, for example a make-up of 64 and a terminating 5
        // give a run of 69. The loop continues until a terminating code.
        run += e.run;
        if (!e.makeUp)
            return true;
    }
}

} // namespace

bool mhDecodeChanges(const std::uint8_t* data, std::size_t size, unsigned width, ChangingElements& changes,
                     std::string& problem)
{
    changes.clear();
    BitReader bits(data, size);
    if (!skipEndOfLine(bits, problem))
        return false;
    unsigned x = 0;
    bool black = false;
    while (x < width) {
        unsigned run = 0;
        if (!readRun(bits, black, x, width, run, problem))
            return false;
        // The check is written as run > width - x so that x + run cannot overflow.
        if (run > width - x) {
            problem = "runs add up to more than " + std::to_string(width) + " pixels" + at(bits);
            return false;
        }
        x += run;
        black = !black;
        // The line's end is not recorded as a change.
        if (x == width)
            break;
        // A run of no pixels inside the line cancels the change before it.
        if (!changes.empty() && changes.back() == x)
            changes.pop_back();
        else
            changes.push_back(x);
    }
    // What follows the last run may only be zero fill up to the end of the data.
    while (bits.left() > 0) {
        if (bits.bit() != 0) {
            problem = "data after the line's last pixel" + at(bits);
            return false;
        }
        bits.skip(1);
    }
    return true;
}

void changesToRow(const ChangingElements& changes, unsigned width, std::vector<std::uint8_t>& row)
{
    // The row starts all white. Changes are taken in pairs, to black and back to white. An odd
    // last change stays black up to the width.
    row.assign((width + 7) / 8, 0);
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        const unsigned end = i + 1 < changes.size() ? changes[i + 1] : width;
        for (unsigned x = changes[i]; x < end; ++x)
            row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
}
