// The T.4 one-dimensional line coder. Codes are kept with their bits already in transmission
// order (first bit lowest), a make-up code and its terminating code joined into one entry per
// run length, so that placing a run is one shift and one OR into a bit accumulator.

#include "fax/convert/awfaxcvt.h"
#include "fax/convert/t4codes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

struct RunCode {
    std::uint32_t bits; // first transmitted bit in bit 0
    std::uint8_t length;
};

constexpr std::uint32_t reversed(T4Code code)
{
    std::uint32_t out = 0;
    for (int i = 0; i < code.length; ++i)
        out |= ((code.bits >> (code.length - 1 - i)) & 1u) << i;
    return out;
}

struct RunTable {
    RunCode run[T4MaxRun + 1];
};

constexpr RunTable buildRunTable(bool black)
{
    RunTable table{};
    for (int r = 0; r <= T4MaxRun; ++r) {
        const T4Code term = black ? T4BlackTerminating[r % 64] : T4WhiteTerminating[r % 64];
        std::uint32_t bits = 0;
        int length = 0;
        if (r >= 64) {
            const T4Code makeUp = t4MakeUp(black, r - r % 64);
            bits = reversed(makeUp);
            length = makeUp.length;
        }
        bits |= reversed(term) << length;
        table.run[r] = {bits, static_cast<std::uint8_t>(length + term.length)};
    }
    return table;
}

constexpr RunTable WhiteRuns = buildRunTable(false);
constexpr RunTable BlackRuns = buildRunTable(true);

// Four fill bits, then EOL: the first two bytes of every coded line, 00 80.
constexpr std::uint32_t FillEolBits = reversed(T4Eol) << 4;
constexpr int FillEolLength = 16;
constexpr std::uint32_t EolBits = reversed(T4Eol);

// Collects codes in a 64-bit accumulator and stores them four bytes at a time.
struct BitSink {
    std::uint8_t* start;
    std::uint8_t* out;
    std::uint64_t acc = 0;
    unsigned count = 0; // bits in acc, below 32 between calls

    explicit BitSink(std::uint8_t* buffer) : start(buffer), out(buffer) {}

    void put(std::uint32_t bits, unsigned length)
    {
        acc |= static_cast<std::uint64_t>(bits) << count;
        count += length;
        if (count >= 32) {
            store(4);
            out += 4;
            acc >>= 32;
            count -= 32;
        }
    }

    void store(int bytes) const
    {
        for (int i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(acc >> (8 * i));
    }

    // Writes what is left, zeros after it, and reports whole bytes and the bits of the partial one.
    void finish(int& wholeBytes, int& partialBits) const
    {
        store(8);
        wholeBytes = static_cast<int>(out - start) + static_cast<int>(count / 8);
        partialBits = static_cast<int>(count % 8);
    }
};

void putRun(BitSink& sink, bool black, unsigned run)
{
    const RunCode& code = (black ? BlackRuns : WhiteRuns).run[run];
    sink.put(code.bits, code.length);
}

// Eight raster bytes from `index` as one word, first pixel in the top bit; zeros past `size`.
std::uint64_t loadPixels(const std::uint8_t* line, std::size_t size, std::size_t index)
{
    std::uint64_t word = 0;
    if (index + 8 <= size) {
        std::memcpy(&word, line + index, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }
    for (std::size_t i = 0; i < 8; ++i)
        word = (word << 8) | (index + i < size ? line[index + i] : 0u);
    return word;
}

// The first pixel at or after `pos` (and before `end`) whose colour differs from `black`.
std::size_t runEnd(const std::uint8_t* line, std::size_t pos, std::size_t end, bool black)
{
    const std::size_t size = (end + 7) / 8;
    while (pos < end) {
        std::uint64_t word = loadPixels(line, size, pos / 8);
        if (black)
            word = ~word;
        const unsigned skip = pos % 8;
        word <<= skip;
        const unsigned valid = 64 - skip;
        if (word != 0) {
            const unsigned zeros = static_cast<unsigned>(std::countl_zero(word));
            if (zeros < valid)
                return std::min(pos + zeros, end);
        }
        pos += valid;
    }
    return end;
}

bool allWhite(const std::uint8_t* line, std::size_t bytes)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line + i, 8);
        any |= word;
    }
    for (; i < bytes; ++i)
        any |= line[i];
    return any == 0;
}

bool pixelIsBlack(const std::uint8_t* line, std::size_t pos) { return (line[pos / 8] >> (7 - pos % 8)) & 1u; }

} // namespace

void acInitDataLine(TAbsFaxCvt* cvt)
{
    cvt->CodedLine.fill(0);
    cvt->CodeBytes = 0;
    cvt->CodeBits = 0;
}

void acCompressRasterLine(TAbsFaxCvt* cvt, const std::uint8_t* line)
{
    std::uint8_t* coded = cvt->CodedLine.data();
    std::memset(coded, 0, static_cast<std::size_t>(std::clamp(cvt->CodeBytes, 0, FaxLineBufferSize)));
    BitSink sink(coded);
    sink.put(FillEolBits, FillEolLength);

    // No width beyond the wide line: longer runs have no single code and would not fit the buffer.
    const unsigned width = std::min(cvt->LineWidth, WideWidth);
    if (allWhite(line, width / 8)) {
        putRun(sink, false, width);
    } else {
        // The line as coded: the margin, then the image pixels, each doubled when widening, cut
        // off at the width, so that the runs always add up to exactly the width.
        const unsigned scale = cvt->WidenActive ? 2 : 1;
        const unsigned margin = std::min(cvt->MarginLeft * scale, width);
        const std::size_t pixels = (width - margin) / scale;
        unsigned coded_so_far = 0;
        bool black = false;
        unsigned run = margin;
        std::size_t pos = 0;
        while (pos < pixels) {
            const bool pixel = pixelIsBlack(line, pos);
            if (pixel != black) {
                putRun(sink, black, run);
                coded_so_far += run;
                black = pixel;
                run = 0;
            }
            const std::size_t end = runEnd(line, pos, pixels, black);
            run += static_cast<unsigned>(end - pos) * scale;
            pos = end;
        }
        putRun(sink, black, width - coded_so_far);
    }
    sink.finish(cvt->CodeBytes, cvt->CodeBits);
    // The partial byte, if any, and one more 0 byte (two when the codes ended on a byte boundary).
    cvt->CodeBytes += 2;
}

void acMakeEndOfPage(TAbsFaxCvt* cvt, std::uint8_t* dest, int& len)
{
    acInitDataLine(cvt);
    BitSink sink(cvt->CodedLine.data());
    sink.put(FillEolBits, FillEolLength);
    for (int i = 0; i < 7; ++i)
        sink.put(EolBits, T4Eol.length);
    int partial = 0;
    sink.finish(cvt->CodeBytes, partial);
    // Only whole bytes: the last four bits (the final 1 of the eighth EOL) are left out.
    cvt->CodeBits = 0;
    std::memcpy(dest, cvt->CodedLine.data(), EndOfPageBytes);
    len = EndOfPageBytes;
}
