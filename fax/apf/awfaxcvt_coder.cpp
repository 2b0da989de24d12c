// The T.4 one-dimensional line coder, on the transmission-order code tables of fax/coding.

#include "fax/apf/awfaxcvt_coder.h"
#include "fax/coding/t4bits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Four fill bits, then EOL: the first two bytes of every coded line, 00 80.
constexpr std::uint32_t FillEolBits = t4Reversed(T4Eol) << 4;
constexpr int FillEolLength = 16;
constexpr std::uint32_t EolBits = t4Reversed(T4Eol);

// Sixty-four pixels from pixel 64 × index on, first pixel in the top bit; zeros past `bytes`.
std::uint64_t pixelWord(const std::uint8_t* line, std::size_t bytes, std::size_t index)
{
    std::uint64_t w = 0;
    if (8 * index + 8 <= bytes) {
        std::memcpy(&w, line + 8 * index, 8);
        if constexpr (std::endian::native == std::endian::little)
            w = __builtin_bswap64(w);
        return w;
    }
    for (std::size_t i = 8 * index; i < 8 * index + 8; ++i)
        w = (w << 8) | (i < bytes ? line[i] : 0u);
    return w;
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
    const int previousBytes = std::clamp(cvt->CodeBytes, 0, FaxLineBufferSize);
    BitSink sink(coded);
    sink.put(FillEolBits, FillEolLength);

    // No width beyond the wide line: longer runs have no single code and would not fit the buffer.
    const unsigned width = std::min(cvt->LineWidth, WideWidth);
    if (allWhite(line, width / 8)) {
        sink.putRun(false, width);
    } else {
        // The line as coded: the margin, then the image pixels, each doubled when widening, cut
        // off at the width, so that the runs always add up to exactly the width.
        const unsigned scale = cvt->WidenActive ? 2 : 1;
        const unsigned margin = std::min(cvt->MarginLeft * scale, width);
        const std::size_t pixels = (width - margin) / scale;
        // Colour changes are the set bits of a word XOR itself moved one pixel on; each one
        // ends a run. The pixel before the first is white (the margin).
        const std::size_t bytes = (pixels + 7) / 8;
        const std::size_t words = (pixels + 63) / 64;
        unsigned codedSoFar = 0;
        bool black = false;
        unsigned run = margin;
        std::size_t runStart = 0;
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < words; ++i) {
            const std::uint64_t w = pixelWord(line, bytes, i);
            std::uint64_t changes = w ^ ((w >> 1) | (before << 63));
            before = w & 1u;
            const std::size_t valid = std::min<std::size_t>(64, pixels - 64 * i);
            if (valid < 64)
                changes &= ~std::uint64_t{0} << (64 - valid);
            while (changes != 0) {
                const unsigned z = static_cast<unsigned>(std::countl_zero(changes));
                const std::size_t pos = 64 * i + z;
                run += static_cast<unsigned>(pos - runStart) * scale;
                sink.putRun(black, run);
                codedSoFar += run;
                black = !black;
                run = 0;
                runStart = pos;
                changes ^= (std::uint64_t{1} << 63) >> z;
            }
        }
        sink.putRun(black, width - codedSoFar);
    }
    sink.finish(cvt->CodeBytes, cvt->CodeBits);
    // The partial byte, if any, and one more 0 byte (two when the codes ended on a byte boundary).
    cvt->CodeBytes += 2;
    // What a longer previous line left behind is cleared, so the buffer holds only this line.
    if (previousBytes > cvt->CodeBytes)
        std::memset(coded + cvt->CodeBytes, 0, static_cast<std::size_t>(previousBytes - cvt->CodeBytes));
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

void acSetResolutionMode(TAbsFaxCvt* cvt, bool fine)
{
    cvt->FineMode = fine;
}

void acSetResolutionWidth(TAbsFaxCvt* cvt, unsigned widthCode)
{
    cvt->LineWidth = widthCode == 2 ? WideWidth : StandardWidth;
}
