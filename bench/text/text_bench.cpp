// A page of 60 text lines in the fax font, converted into an APF file; compare with the
// one-bit BMP business page of the convert benchmarks.

#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_text.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

void BM_TextPage60Lines(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string in = dir.filePath("letter.txt").toStdString();
    const std::string out = dir.filePath("letter.APF").toStdString();
    {
        std::ofstream f(in);
        for (int i = 0; i < 60; ++i)
            f << "Line " << i << ": The quick brown fox jumps over the lazy dog, 0123456789 times.\n";
    }
    const bool fine = state.range(0) != 0;
    // Each iteration makes, sets up and frees its own converter, so font loading is timed along
    // with the conversion.
    for (auto _ : state) {
        TAbsFaxCvt* cvt = nullptr;
        fcInitTextConverter(cvt);
        acOptionsOff(cvt, coYield);
        // Matches the 60 lines written above.
        fcSetLinesPerPage(cvt, 60);
        fcLoadFont(cvt, "", fcStandardFont, fine);
        benchmark::DoNotOptimize(acConvertToFile(cvt, in.c_str(), out.c_str()));
        fcDoneTextConverter(cvt);
    }
}
BENCHMARK(BM_TextPage60Lines)->Arg(0)->Arg(1)->ArgName("fine")->Unit(benchmark::kMillisecond);

void BM_RasterizeStandardRow(benchmark::State& state)
{
    TAbsFaxCvt* cvt = nullptr;
    fcInitTextConverter(cvt);
    fcLoadFont(cvt, "", fcStandardFont, false);
    const std::string text(84, 'W');
    // Zeroed once and reused; it is never cleared between calls.
    std::uint8_t line[FaxLineBufferSize] = {};
    int row = 0;
    for (auto _ : state) {
        // The row argument cycles from 1 to 16; for example, row 17 gives 1 + (17 & 15) = 2.
        fcRasterizeText(cvt, text.c_str(), 1 + (row++ & 15), line);
        benchmark::DoNotOptimize(line);
    }
    fcDoneTextConverter(cvt);
}
BENCHMARK(BM_RasterizeStandardRow);

} // namespace

BENCHMARK_MAIN();
