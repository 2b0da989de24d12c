// The line coder against libtiff's Group 3 one-dimensional encoder on the same rows, and whole
// page conversions of a 1-bit and a 24-bit A4 page.
//
//   convert_bench                                   all of it
//   convert_bench --benchmark_filter=ConvertColour  alone, for its peak-memory counter

#include "fax/convert/awfaxcvt.h"
#include "tests/g3tiff.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Lines are a fixed 1728 pixels, so a row packs into exactly RowBytes = 216 bytes with no padding.
// The page builders and both BMP writers depend on that.
constexpr int PageWidth = 1728;
constexpr int PageRows = 2286; // A4 at fine resolution
constexpr int RowBytes = PageWidth / 8;

using Page = std::vector<std::uint8_t>; // PageRows rows of RowBytes, 1 = black

// Sets one pixel, most significant bit first. For example, x = 9 lands in byte 1 of row y under
// mask 0x80 >> 1 = 0x40. Nothing is bounds-checked, so callers must keep x below PageWidth and y
// below PageRows.
void setBlack(Page& page, int x, int y)
{
    page[static_cast<std::size_t>(y) * RowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// A business letter: lines of text whose letters are strokes and bowls, about 7 % black.
Page businessPage()
{
    // The page starts all white. The fixed seed gives the same page on every run, so coded sizes
    // compare between runs and against libtiff.
    Page page(static_cast<std::size_t>(RowBytes) * PageRows, 0);
    std::mt19937 random(42);
    for (int line = 0; line < 52; ++line) {
        const int top = 150 + line * 40;
        int x = 150;
        // Each line stops at a random right edge between 1379 and 1578. A letter started just
        // before that edge still ends by x = 1577 + 15 = 1592.
        const int end = PageWidth - 150 - static_cast<int>(random() % 200);
        while (x < end) {
            // A word is 2 to 10 letters on a 20-pixel pitch. Each letter is 16 pixels wide and 28
            // rows tall.
            const int letters = 2 + static_cast<int>(random() % 9);
            for (int l = 0; l < letters && x < end; ++l, x += 20) {
                const int kind = static_cast<int>(random() % 4);
                for (int y = 0; y < 28; ++y)
                    for (int dx = 0; dx < 16; ++dx) {
                        // Every letter has a two-pixel left stem, and kind 1 also gets a right
                        // stem.
                        const bool stem = dx < 2 || (kind == 1 && dx > 13);
                        // Kinds 2 and 3 add full-width bars over the top two and bottom two rows.
                        // Kind 3 also adds a middle bar on rows 13 and 14.
                        const bool bar = (kind >= 2 && (y < 2 || y > 25 || (kind == 3 && y > 12 && y < 15)));
                        if (stem || bar)
                            setBlack(page, x + dx, top + y);
                    }
            }
            // The next word begins 42 pixels after the last letter's start, which leaves 26 white
            // pixels between words.
            x += 22;
        }
    }
    return page;
}

// A dense page: a grey ramp under an ordered dither, runs of a few pixels everywhere.
Page densePage()
{
    Page page(static_cast<std::size_t>(RowBytes) * PageRows, 0);
    // The ramp x * 765 / PageWidth climbs from 0 at the left edge to 764 at the right. A pixel is
    // black while the ramp is below bcDitherThreshold(x, y) plus y % 97. That offset raises the
    // cut-off by up to 96 and varies from row to row.
    for (int y = 0; y < PageRows; ++y)
        for (int x = 0; x < PageWidth; ++x)
            if ((x * 765 / PageWidth) < bcDitherThreshold(x, y) + (y % 97))
                setBlack(page, x, y);
    return page;
}

double blackShare(const Page& page)
{
    // Counts set bits over every byte and divides by the page's bit count, giving black as a
    // fraction between 0 and 1.
    std::size_t ones = 0;
    for (std::uint8_t b : page)
        ones += static_cast<std::size_t>(__builtin_popcount(b));
    return static_cast<double>(ones) / (static_cast<double>(page.size()) * 8);
}

void codeRows(benchmark::State& state, const Page& page)
{
    // One converter is made before the timing loop and reused for every row of every iteration, so
    // its set-up is not timed.
    TAbsFaxCvt* cvt = nullptr;
    acInitFaxConverter(cvt, nullptr, nullptr, nullptr, nullptr, "");
    acSetMargins(cvt, 0, 0); // the same pixels libtiff codes
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset each iteration, so coded_bytes ends up as the size of one page: the last one
        // coded.
        bytes = 0;
        for (int y = 0; y < PageRows; ++y) {
            acCompressRasterLine(cvt, &page[static_cast<std::size_t>(y) * RowBytes]);
            // CodeBytes is read after each acCompressRasterLine call and summed as that row's
            // coded length.
            bytes += static_cast<std::size_t>(cvt->CodeBytes);
        }
        // Keeps the sum observable so the coding loop cannot be optimised away.
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["coded_bytes"] = static_cast<double>(bytes);
    state.counters["black_share"] = blackShare(page);
    acDoneFaxConverter(cvt);
}

// libtiff writing one strip into memory.
struct MemoryFile {
    // data is the file image and pos is the cursor shared by the callbacks below. Writes land at
    // pos, so a seek back lets earlier bytes be rewritten.
    std::vector<std::uint8_t> data;
    toff_t pos = 0;
};

// Every read returns zero bytes; this file is opened only for writing.
tsize_t memRead(thandle_t, tdata_t, tsize_t)
{
    return 0;
}
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* f = static_cast<MemoryFile*>(h);
    // Grows the image when a write runs past its end. For example, pos 8 with size 100 on a
    // 50-byte image resizes it to 108, and resize zero-fills the gap.
    if (f->pos + static_cast<toff_t>(size) > f->data.size())
        f->data.resize(f->pos + static_cast<toff_t>(size));
    std::memcpy(f->data.data() + f->pos, buf, static_cast<std::size_t>(size));
    f->pos += static_cast<toff_t>(size);
    return size;
}
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    // SEEK_END counts from the current size. A seek never resizes; only a later write past the end
    // does.
    f->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->pos + off : f->data.size() + off;
    return f->pos;
}
int memClose(thandle_t)
{
    return 0;
}
toff_t memSize(thandle_t h)
{
    return static_cast<MemoryFile*>(h)->data.size();
}
// Reports no mapping of the file.
int memMap(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}

void libtiffRows(benchmark::State& state, const Page& page)
{
    Page copy = page; // libtiff may scribble on the input buffer
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Opening, setting the G3 fields, restoring copy and closing are all done while paused, so
        // only the strip encode and flush are timed.
        state.PauseTiming();
        MemoryFile file;
        // Reserved while paused, so for output under 1 MiB the encode does not reallocate the
        // image.
        file.data.reserve(1 << 20);
        TIFF* tif = TIFFClientOpen("mem", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
        setG3PageFields(tif, PageWidth, PageRows);
        // Restored from page every iteration, because the previous encode may have changed copy.
        copy = page;
        state.ResumeTiming();
        TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
        TIFFFlushData(tif);
        state.PauseTiming();
        TIFFClose(tif);
        // Taken after TIFFClose, so file_bytes includes what close writes, such as the directory.
        bytes = file.data.size();
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

const Page& business()
{
    // Built once on first use and shared by the coder and libtiff runs, so both code identical
    // pixels. The first call comes before a benchmark's timing loop.
    static const Page page = businessPage();
    return page;
}

const Page& dense()
{
    static const Page page = densePage();
    return page;
}

void BM_CoderBusinessPage(benchmark::State& state)
{
    codeRows(state, business());
}
void BM_LibtiffBusinessPage(benchmark::State& state)
{
    libtiffRows(state, business());
}
void BM_CoderDensePage(benchmark::State& state)
{
    codeRows(state, dense());
}
void BM_LibtiffDensePage(benchmark::State& state)
{
    libtiffRows(state, dense());
}

// ---------------------------------------------------------------------------------------------
// Whole conversions: the business page as a 1-bit and as a 24-bit BMP file (dark text on white),
// loaded, thresholded and coded, output counted.

std::string benchFile(const char* name)
{
    // The process id in the name keeps concurrent runs apart. main rebuilds the same names to
    // delete the files.
    return (std::filesystem::temp_directory_path() / ("telvane-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

void writeBmpHeader(std::ofstream& out, int bits, std::uint32_t imageBytes, std::uint32_t paletteEntries)
{
    // Writes the low n bytes of v, least significant first, as BMP fields are stored.
    auto le = [&out](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.put(static_cast<char>(v >> (8 * i)));
    };
    // Pixel data follows the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry. That gives 62 for the two-entry mono file and 54 for the colour file.
    const std::uint32_t offset = 14 + 40 + 4 * paletteEntries;
    out.put('B');
    out.put('M');
    le(offset + imageBytes, 4);
    le(0, 4);
    le(offset, 4);
    le(40, 4);
    le(PageWidth, 4);
    // A positive height marks the rows as stored bottom-up. That is why both writers run y from
    // PageRows - 1 down to 0.
    le(PageRows, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(bits), 2);
    // No compression, followed by the size of the pixel data.
    le(0, 4);
    le(imageBytes, 4);
    // Horizontal and vertical resolution, in pixels per metre.
    le(7874, 4);
    le(7874, 4);
    // Colours used, then colours important, left at 0.
    le(paletteEntries, 4);
    le(0, 4);
    if (paletteEntries == 2) {
        // Palette index 0 is black and index 1 is white, each stored as blue, green, red and a
        // zero byte.
        le(0x000000, 4);
        le(0xFFFFFF, 4);
    }
}

// Written row by row, so that making the files leaves nothing large in memory.
const std::string& monoFile()
{
    static const std::string path = [] {
        const std::string p = benchFile("mono.bmp");
        std::ofstream out(p, std::ios::binary);
        // RowBytes = 216 is already a multiple of 4, so the rows need no BMP padding. Each byte is
        // inverted because the page uses 1 for black while palette index 1 here is white.
        writeBmpHeader(out, 1, RowBytes * PageRows, 2);
        for (int y = PageRows - 1; y >= 0; --y)
            for (int i = 0; i < RowBytes; ++i)
                out.put(static_cast<char>(~business()[static_cast<std::size_t>(y) * RowBytes + i]));
        return p;
    }();
    return path;
}

const std::string& colourFile()
{
    static const std::string path = [] {
        const std::string p = benchFile("colour.bmp");
        std::ofstream out(p, std::ios::binary);
        writeBmpHeader(out, 24, PageWidth * 3 * PageRows, 0);
        // One 5184-byte row is reused for every line; 5184 is a multiple of 4, so no padding is
        // needed.
        std::vector<char> row(PageWidth * 3);
        for (int y = PageRows - 1; y >= 0; --y) {
            for (int x = 0; x < PageWidth; ++x) {
                // Reads the page bit for x most significant bit first, the same order setBlack
                // writes.
                const bool ink = (business()[static_cast<std::size_t>(y) * RowBytes + x / 8] >> (7 - x % 8)) & 1;
                // Ink channels sum to 70 and paper to 730, far on either side of the 384 cut-off
                // that tiff_fax_convert applies.
                row[3 * x] = static_cast<char>(ink ? 40 : 235);     // blue
                row[3 * x + 1] = static_cast<char>(ink ? 20 : 245); // green
                row[3 * x + 2] = static_cast<char>(ink ? 10 : 250); // red
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        return p;
    }();
    return path;
}

// Bumps the int that OwnerObject points at and returns 0. convertFile reads its lines counter from
// the int it passes to acSetOtherData, so the two must be the same object.
int countLine(TAbsFaxCvt* cvt, const std::uint8_t*, int, bool, bool)
{
    ++*static_cast<int*>(cvt->OwnerObject);
    return 0;
}

long maxRssKb()
{
    // ru_maxrss is the process's peak resident size, in kilobytes on Linux. It never falls, so
    // only growth since a baseline means anything.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void convertFile(benchmark::State& state, const std::string& file)
{
    // The high-water mark before the first conversion of the run: the benchmark is called
    // several times, and only the first call sees the memory a conversion adds.
    static const long before = maxRssKb();
    int lines = 0;
    for (auto _ : state) {
        TAbsFaxCvt* cvt = nullptr;
        bcInitBmpConverter(cvt);
        acOptionsOff(cvt, coYield);
        acSetResolutionMode(cvt, true);
        // lines lives outside the loop so its last count reaches the counter. It is zeroed after
        // being handed over, before each conversion.
        acSetOtherData(cvt, &lines);
        lines = 0;
        // A nonzero return marks the benchmark as failed instead of reporting a time.
        if (acConvert(cvt, file.c_str(), countLine) != 0)
            state.SkipWithError("conversion failed");
        bcDoneBmpConverter(cvt);
    }
    state.counters["lines"] = lines;
    // Converts kilobytes to MiB; for example, a rise of 20480 KB shows as 20.
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(maxRssKb() - before) / 1024.0;
}

void BM_ConvertMonoPage(benchmark::State& state)
{
    convertFile(state, monoFile());
}

// The floor for the colour page: its bytes read once, nothing else. A conversion cannot be faster
// than this, so it tells a slow machine from a slow converter.
void BM_ReadColourFileOnce(benchmark::State& state)
{
    // colourFile builds the file here if no earlier benchmark has, which is before the timing
    // loop.
    const int fd = ::open(colourFile().c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {
    };
    ::fstat(fd, &st);
    const auto length = static_cast<std::size_t>(st.st_size);
    for (auto _ : state) {
        // A fresh buffer each iteration, so the time includes allocating the file's size as well
        // as one pread of the whole file from offset 0.
        std::vector<std::uint8_t> bytes(length);
        benchmark::DoNotOptimize(::pread(fd, bytes.data(), length, 0));
        benchmark::DoNotOptimize(bytes.data());
    }
    ::close(fd);
}
void BM_ConvertColourPage(benchmark::State& state)
{
    convertFile(state, colourFile());
    // The page at 4 bytes a pixel: 1728 × 4 × 2286 = 15,800,832 bytes, about 15.07 MiB, to set
    // beside peak_rss_growth_MiB.
    state.counters["decoded_image_MiB"] = PageWidth * 4.0 * PageRows / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_CoderBusinessPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffBusinessPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoderDensePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffDensePage)->Unit(benchmark::kMillisecond);
// Registered before the mono conversion. In a full run the colour page therefore makes the first
// convertFile call, and its peak growth is measured from a baseline no conversion has raised.
BENCHMARK(BM_ConvertColourPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMonoPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadColourFileOnce)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Parses and removes the benchmark flags, such as --benchmark_filter, from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deletes the temporary BMPs after all runs. If a filter meant a file was never made, the
    // remove just fails and is ignored.
    std::remove(benchFile("mono.bmp").c_str());
    std::remove(benchFile("colour.bmp").c_str());
    return 0;
}
