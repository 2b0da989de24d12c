#include "fax/coding/rowcoders.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The longest coding of one line stays under 32 bits a pixel: a vertical code (7 bits) or half
// a horizontal one (at most 3 + 25 + 25 bits) per changing element, a pass code (4 bits) per two
// elements of the reference line. Eight bytes more for the sink's whole-word stores.
std::size_t scratchBytes(unsigned width)
{
    return 4 * static_cast<std::size_t>(width) + 64 + 8;
}

// Codes in transmission order, made once at compile time.
constexpr std::uint32_t PassBits = t4Reversed(T4Pass);
constexpr std::uint32_t HorizontalBits = t4Reversed(T4Horizontal);
constexpr std::uint32_t EolBits = t4Reversed(T4Eol);

constexpr RunCode verticalCode(int offset)
{
    const T4Code code = T4Vertical[offset + T4MaxVerticalOffset];
    return {t4Reversed(code) | (static_cast<std::uint32_t>(code.length) << 27)};
}

constexpr RunCode VerticalCodes[2 * T4MaxVerticalOffset + 1] = {
    verticalCode(-3), verticalCode(-2), verticalCode(-1), verticalCode(0),
    verticalCode(1),  verticalCode(2),  verticalCode(3),
};

// An MR record begins with three fill bits, the EOL and the tag bit: two whole bytes.
constexpr std::uint32_t recordStart(bool oneDimensional)
{
    return (EolBits << 3) | (oneDimensional ? 1u << 15 : 0u);
}
constexpr unsigned RecordStartLength = 16;

constexpr int RtcEols = 6;

} // namespace

TwoDimensionalLines::TwoDimensionalLines(unsigned width)
    : width_(std::min<unsigned>(width, T4MaxRun)), scratch_(new std::uint8_t[scratchBytes(width_)])
{
    clearReference();
}

void TwoDimensionalLines::clearReference()
{
    const int end = static_cast<int>(width_);
    reference_.assign({end, end, end});
}

void TwoDimensionalLines::takeLine(const ChangingElements& changes)
{
    coding_.clear();
    int last = -1;
    for (const unsigned x : changes) {
        if (x<width_&& static_cast<int>(x)> last) {
            last = static_cast<int>(x);
            coding_.push_back(last);
        }
    }
    const int end = static_cast<int>(width_);
    coding_.insert(coding_.end(), {end, end, end});
}

void TwoDimensionalLines::codeOneDimensional(BitSink& sink) const
{
    int from = 0;
    bool black = false;
    for (const int x : coding_) {
        sink.putRun(black, static_cast<unsigned>(x - from));
        if (x == static_cast<int>(width_))
            return;
        from = x;
        black = !black;
    }
}

// T.4 4.2.1.3: a0 starts on an imaginary white element before the line; b1 is the first
// element of the reference line right of a0 that changes to the colour a0 does not have, b2 the
// one after it. The colour of a0 is told by how many coding elements lie left of a1 (even:
// white), and b1 is the first reference element right of a0 with that same parity.
void TwoDimensionalLines::codeTwoDimensional(BitSink& sink) const
{
    const int width = static_cast<int>(width_);
    const int* cur = coding_.data();
    const int* ref = reference_.data();
    int a0 = -1;
    std::size_t i = 0; // cur[i] is a1
    std::size_t j = 0; // the first reference element right of a0
    while (a0 < width) {
        while (ref[j] <= a0)
            ++j;
        const std::size_t b = j + ((j ^ i) & 1u);
        const int a1 = cur[i];
        const int b1 = ref[b];
        const int b2 = ref[b + 1];
        if (b2 < a1) {
            sink.put(PassBits, T4Pass.length);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= T4MaxVerticalOffset) {
            const RunCode code = VerticalCodes[a1 - b1 + T4MaxVerticalOffset];
            sink.put(code.bits(), code.length());
            a0 = a1;
            i += 1;
        } else {
            const bool black = (i & 1u) != 0;
            const int a2 = cur[i + 1];
            sink.put(HorizontalBits, T4Horizontal.length);
            sink.putRun(black, static_cast<unsigned>(a1 - std::max(a0, 0)));
            sink.putRun(!black, static_cast<unsigned>(a2 - a1));
            a0 = a2;
            i += 2;
        }
    }
}

MrCoder::MrCoder(unsigned width, int k) : TwoDimensionalLines(width), k_(std::max(k, 1)) {}

void MrCoder::startPage()
{
    linesToOneDimensional_ = 0;
}

void MrCoder::addLine(const ChangingElements& changes, std::vector<std::uint8_t>& out)
{
    takeLine(changes);
    const bool oneDimensional = linesToOneDimensional_ == 0;
    linesToOneDimensional_ = oneDimensional ? k_ - 1 : linesToOneDimensional_ - 1;
    BitSink sink(scratch());
    sink.put(recordStart(oneDimensional), RecordStartLength);
    if (oneDimensional)
        codeOneDimensional(sink);
    else
        codeTwoDimensional(sink);
    int whole = 0;
    int partial = 0;
    sink.finish(whole, partial);
    out.insert(out.end(), scratch(), scratch() + whole + (partial > 0 ? 1 : 0));
    advance();
}

bool MrCoder::addMhLine(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                        std::string& problem)
{
    if (!decodeMh(data, size, problem))
        return false;
    addLine(decoded(), out);
    return true;
}

void MrCoder::addEndOfPage(std::vector<std::uint8_t>& out)
{
    std::uint8_t bytes[2 * RtcEols + 8];
    BitSink sink(bytes);
    for (int i = 0; i < RtcEols; ++i)
        sink.put(recordStart(true), RecordStartLength);
    int whole = 0;
    int partial = 0;
    sink.finish(whole, partial);
    out.insert(out.end(), bytes, bytes + whole);
}

MmrCoder::MmrCoder(unsigned width) : TwoDimensionalLines(width) {}

void MmrCoder::startPage()
{
    clearReference();
    pending_ = 0;
    pendingBits_ = 0;
}

void MmrCoder::addLine(const ChangingElements& changes, std::vector<std::uint8_t>& out)
{
    takeLine(changes);
    BitSink sink(scratch());
    sink.acc = pending_;
    sink.count = pendingBits_;
    codeTwoDimensional(sink);
    int whole = 0;
    int partial = 0;
    sink.finish(whole, partial);
    out.insert(out.end(), scratch(), scratch() + whole);
    pending_ = sink.acc;
    pendingBits_ = static_cast<unsigned>(partial);
    advance();
}

bool MmrCoder::addMhLine(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                         std::string& problem)
{
    if (!decodeMh(data, size, problem))
        return false;
    addLine(decoded(), out);
    return true;
}

void MmrCoder::finishPage(std::vector<std::uint8_t>& out)
{
    std::uint8_t bytes[8 + 8];
    BitSink sink(bytes);
    sink.acc = pending_;
    sink.count = pendingBits_;
    sink.put(EolBits, T4Eol.length);
    sink.put(EolBits, T4Eol.length);
    int whole = 0;
    int partial = 0;
    sink.finish(whole, partial);
    out.insert(out.end(), bytes, bytes + whole + (partial > 0 ? 1 : 0));
    startPage();
}
