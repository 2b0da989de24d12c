// A page's MH lines coded again as MR (K = 4 at fine, 2 at normal resolution) and as MMR, as the
// engine does at send time: the time per page, and the coded size against the MH lines'.
//
//   coding_bench        the sample letter and a dense page, fine and normal

#include "fax/coding/rowcoders.h"
#include "tests/coding/mhpages.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

enum PageKind { Letter, Dense };

// Pages are converted once per kind and resolution, before any timing.
const MhPage& pageFor(PageKind kind, bool fine)
{
    static std::map<std::pair<int, bool>, MhPage> pages;
    auto& page = pages[{kind, fine}];
    if (page.lines.empty()) {
        const auto dir =
            std::filesystem::temp_directory_path() / ("telvane-coding-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        page = kind == Letter ? letterPage(TELVANE_SAMPLE_LETTER, dir, fine, false) : densePage(dir, fine, false);
        std::filesystem::remove_all(dir);
    }
    return page;
}

std::size_t mhBytes(const MhPage& page)
{
    std::size_t bytes = 0;
    for (const auto& line : page.lines)
        bytes += line.size();
    return bytes;
}

template <class Coder>
void recode(benchmark::State& state, Coder& coder, const MhPage& page, std::vector<std::uint8_t>& out)
{
    std::string problem;
    out.clear();
    coder.startPage();
    for (const auto& line : page.lines)
        if (!coder.addMhLine(line.data(), line.size(), out, problem))
            state.SkipWithError(problem.c_str());
}

void report(benchmark::State& state, const MhPage& page, std::size_t coded)
{
    state.counters["lines"] = static_cast<double>(page.lines.size());
    state.counters["mh_bytes"] = static_cast<double>(mhBytes(page));
    state.counters["coded_bytes"] = static_cast<double>(coded);
    state.counters["size_vs_mh"] = static_cast<double>(coded) / static_cast<double>(mhBytes(page));
}

void BM_MhToMr(benchmark::State& state)
{
    const bool fine = state.range(1) != 0;
    const MhPage& page = pageFor(static_cast<PageKind>(state.range(0)), fine);
    MrCoder coder(page.width, fine ? 4 : 2);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        recode(state, coder, page, out);
        MrCoder::addEndOfPage(out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, page, out.size());
}

void BM_MhToMmr(benchmark::State& state)
{
    const MhPage& page = pageFor(static_cast<PageKind>(state.range(0)), state.range(1) != 0);
    MmrCoder coder(page.width);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        recode(state, coder, page, out);
        coder.finishPage(out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, page, out.size());
}

// Arguments: page kind (0 the letter, 1 dense), fine (1) or normal (0).
BENCHMARK(BM_MhToMr)->ArgsProduct({{Letter, Dense}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MhToMmr)->ArgsProduct({{Letter, Dense}, {1, 0}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
