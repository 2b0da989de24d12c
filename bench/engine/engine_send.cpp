// The engine's side of the send benchmark, and the pages efax sends in the same run.
//   engine_send send DEVICE CLASS LOG FILE.APF [mh|mr|ecm-mmr]
//                                                one call (MH by default); prints wall and CPU
//                                                seconds and the code
//   engine_send tiff FILE.APF PREFIX             each page as PREFIX-N.tif (G3, for efax)

#include <cstdio>
#include <string>

#include <tiffio.h>

#include "engine_driver.h"
#include "fax/convert/apfdecoder.h"
#include "fax/engine/awfax.h"

namespace {

int send(const std::string& device, const std::string& cls, const std::string& log, const std::string& apf,
         const std::string& coding)
{
    enginedrv::Setup setup;
    // "1" gives class 1, "2" gives class 2, and any other value gives class 2.0.
    setup.faxClass = cls == "1" ? ctClass1 : cls == "2" ? ctClass2 : ctClass2_0;
    setup.dispatchLog = log;
    // coding is captured by value, so the lambda holds its own copy whenever enginedrv::run calls
    // it.
    setup.configure = [coding](TFaxRec* fax) {
        // Only ecm-mmr sets the '1' feature flag and MMR. mr selects MR, and mh or any other word
        // falls back to MH.
        const bool ecm = coding == "ecm-mmr";
        fSetModemFeatures(fax, 14400, ecm ? '1' : '0');
        fSetLineCoding(fax, ecm ? TLineCoding::MMR : coding == "mr" ? TLineCoding::MR : TLineCoding::MH);
    };
    // One job, to number 5551234 with the APF file and no third value, capped at 600 seconds.
    const auto r = enginedrv::run(device, setup, {{"5551234", apf, ""}}, std::chrono::seconds(600));
    std::printf("wall %.3f cpu %.3f code %d\n", r.wallSeconds, r.cpuSeconds, r.code);
    // Exits with 0 only when the run finished and the code was 0; the printed line carries the
    // numbers either way.
    return r.finished && r.code == 0 ? 0 : 1;
}

int writeTiffPages(const std::string& apf, const std::string& prefix)
{
    ApfDocument doc;
    std::string problem;
    // The document is read once, then each page is decoded from the file by its index.
    if (apfReadDocument(apf, doc, problem) != 0) {
        std::fprintf(stderr, "%s: %s\n", apf.c_str(), problem.c_str());
        return 1;
    }
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        DecodedPage page;
        if (apfDecodePage(apf, doc, p, page, problem) != 0) {
            std::fprintf(stderr, "%s page %zu: %s\n", apf.c_str(), p + 1, problem.c_str());
            return 1;
        }
        // Pages are numbered from 1 in file names and messages, so index 0 with prefix out becomes
        // out-1.tif.
        const std::string path = prefix + "-" + std::to_string(p + 1) + ".tif";
        TIFF* t = TIFFOpen(path.c_str(), "w");
        // A page file that cannot be opened stops the loop with status 1; pages already written
        // stay on disk.
        if (!t)
            return 1;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.rows.size()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
        // Fine pages get 196 lines per inch and the rest get 98.
        TIFFSetField(t, TIFFTAG_YRESOLUTION, page.fine ? 196.0f : 98.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // The whole page goes in one strip, so rows are written in order from 0.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.rows.size()));
        for (std::size_t y = 0; y < page.rows.size(); ++y)
            TIFFWriteScanline(t, page.rows[y].data(), static_cast<std::uint32_t>(y), 0);
        TIFFClose(t);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // The coding argument is optional; without it the call sends MH.
    if (command == "send" && (argc == 6 || argc == 7))
        return send(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : "mh");
    if (command == "tiff" && argc == 4)
        return writeTiffPages(argv[2], argv[3]);
    std::fprintf(stderr, "usage: engine_send send DEVICE CLASS LOG FILE.APF [mh|mr|ecm-mmr] | tiff FILE.APF PREFIX\n");
    return 2;
}
