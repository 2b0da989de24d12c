// Documents through the converter component: every page converted, pixels checked against an
// independent rendering of the same page, page counts and flags.

#include "documentfixtures.h"
#include "fax/convert/adfaxcvt.h"
#include "platform/documents/documentreaders.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <tiffio.h>

#include <cmath>
#include <memory>

namespace {

// One converter setting: name labels the test instance, fine picks 196 lines per inch over 98,
// wide a 2048-pixel line over 1728.
struct Geometry {
    const char* name;
    bool fine;
    bool wide;
};

// Every conversion writes out.APF in the test's folder, so each convert call replaces the previous
// output, which convert decodes before returning.
class DocumentConversion : public TempFolderTest
{
protected:
    std::string file(const char* name) const { return (dir / name).string(); }

    // Converts `input` and gives back the decoded pages.
    std::vector<DecodedPage> convert(const std::string& input, TFaxInputDocumentType type, const Geometry& g,
                                     std::vector<PageRange> pages = {})
    {
        // Pages are read through openDocumentPages, restricted to the given ranges (all pages when
        // empty), written to out.APF and decoded; a failed conversion shows up as a short or empty
        // page list.
        TApdFaxConverter converter;
        converter.InputDocumentType = type;
        converter.DocumentReaders = openDocumentPages;
        converter.DocumentPages = std::move(pages);
        converter.Resolution = g.fine ? frHigh : frNormal;
        converter.Width = g.wide ? fwWide : fwNormal;
        converter.SetOptions(converter.Options() & ~coYield);
        converter.SetDocumentFile(input);
        converter.OutFileName = file("out.APF");
        converter.ConvertToFile();
        return decodeApf(file("out.APF"));
    }
};

// Poppler's own grey image of the page at the resolution that fills the room right of the
// margin, turned to black and white by the converter's threshold pattern: the page as it must
// be sent.
std::vector<std::vector<bool>> expectedPdfPage(const std::string& pdf, int index, const Geometry& g)
{
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf));
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    const poppler::rectf box = page->page_rect();
    // The picture fills the line less the 50-pixel margin, 1678 or 1998 pixels. Height keeps the
    // page's aspect, scaled by vertical lines per inch against 204 horizontal: an A4 page at
    // normal is about 1678 × 1.414 × 98 / 204, roughly 1140 rows.
    const int width = (g.wide ? 2048 : 1728) - 50;
    const int height =
        static_cast<int>(std::lround(box.height() / box.width() * width * (g.fine ? 196.0 : 98.0) / 204));
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image image =
        renderer.render_page(page.get(), width * 72.0 / box.width(), height * 72.0 / box.height(), 0, 0, width, height);
    std::vector<std::vector<bool>> rows(height, std::vector<bool>(width));
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytes_per_row, since Poppler may pad a row beyond width bytes.
        const auto* grey = reinterpret_cast<const std::uint8_t*>(image.const_data()) + y * image.bytes_per_row();
        for (int x = 0; x < width; ++x)
            rows[y][x] = 3 * grey[x] < bcDitherThreshold(x, y);
    }
    return rows;
}

// Rows must match the expected picture placed after the 50-pixel margin; all else white.
void expectPage(const DecodedPage& page, const std::vector<std::vector<bool>>& expected, int margin)
{
    // Each row is compared over the full line width, with margin pixels and those past the
    // expected picture wanted white; more than 1000 wanted black pixels are required, so a blank
    // output cannot pass against a blank expectation.
    ASSERT_EQ(page.rows.size(), expected.size());
    int wrong = 0, blackSeen = 0;
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (int x = 0; x < static_cast<int>(page.width); ++x) {
            const int ix = x - margin;
            const bool want = ix >= 0 && ix < static_cast<int>(expected[y].size()) && expected[y][ix];
            wrong += black(page.rows[y], x) != want;
            blackSeen += want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(blackSeen, 1000); // the page is not blank
}

// Fraction of black pixels in [from, to); from must be less than to.
double blackShare(const std::vector<std::uint8_t>& row, int from, int to)
{
    int count = 0;
    for (int x = from; x < to; ++x)
        count += black(row, x);
    return static_cast<double>(count) / (to - from);
}

} // namespace

// Fixture for the tests run once per Geometry value listed below.
class PdfGeometry : public DocumentConversion, public ::testing::WithParamInterface<Geometry>
{
};

TEST_P(PdfGeometry, EveryPageMatchesPopplersOwnImageThresholdedTheConvertersWay)
{
    const Geometry g = GetParam();
    writeSamplePdf(file("letter.pdf"), 2);
    const auto pages = convert(file("letter.pdf"), idPdf, g);
    ASSERT_EQ(pages.size(), 2u);
    // Each page carries apfLengthPrefixed, plus apfFine and apfWide exactly when the geometry
    // asks; FineWide expects all three bits.
    const std::uint16_t flags = apfLengthPrefixed | (g.fine ? apfFine : 0) | (g.wide ? apfWide : 0);
    EXPECT_EQ(pageFlags(file("out.APF")), (std::vector<std::uint16_t>{flags, flags}));
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(pages[p].width, g.wide ? 2048u : 1728u);
        expectPage(pages[p], expectedPdfPage(file("letter.pdf"), p, g), 50);
    }
}

// Instances are named by Geometry::name, ending in /Normal, /Fine and /FineWide; wide at normal
// resolution is not among them.
INSTANTIATE_TEST_SUITE_P(Documents, PdfGeometry,
                         ::testing::Values(Geometry{"Normal", false, false}, Geometry{"Fine", true, false},
                                           Geometry{"FineWide", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ranges are applied in the order given, not page order: 3-3 then 1-2 yield pages 3, 1, 2. The
// last check ensures pages really differ, which writeSamplePdf's per-page line slope provides.
TEST_F(DocumentConversion, ChosenPagesComeInTheOrderAsked)
{
    writeSamplePdf(file("letter.pdf"), 3);
    const Geometry normal{"Normal", false, false};
    const auto all = convert(file("letter.pdf"), idPdf, normal);
    ASSERT_EQ(all.size(), 3u);
    const auto chosen = convert(file("letter.pdf"), idPdf, normal, {PageRange{3, 3}, PageRange{1, 2}});
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0].rows, all[2].rows);
    EXPECT_EQ(chosen[1].rows, all[0].rows);
    EXPECT_EQ(chosen[2].rows, all[1].rows);
    EXPECT_NE(all[0].rows, all[1].rows);
}

TEST_F(DocumentConversion, TiffPagesKeepTheirResolutionAndFaxPagesTheirPixels)
{
    const QImage fineFax = faxPicture(1728, 300, 1);
    const QImage wideFax = faxPicture(2048, 120, 2);
    QImage grey(600, 450, QImage::Format_Grayscale8); // 2 x 1.5 inches at 300 dpi
    grey.fill(255);
    for (int y = 100; y < 200; ++y)
        std::memset(grey.scanLine(y) + 100, 0, 400);
    QImage colour(400, 100, QImage::Format_RGB32); // no resolution: 200 dpi
    colour.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 400; ++x)
        colour.setPixel(x, 50, qRgb(0, 0, 80));
    // The fax pages are at fax resolutions, 204 by 196 and 204 by 98; the grey page at 300 dpi and
    // the untagged colour page must be scaled.
    ASSERT_TRUE(writeTiff(file("scan.tif"), {{fineFax, COMPRESSION_CCITTFAX4, 204, 196},
                                             {wideFax, COMPRESSION_CCITTFAX3, 204, 98},
                                             {grey, COMPRESSION_LZW, 300, 300},
                                             {colour, COMPRESSION_NONE, 0, 0}}));

    const auto pages = convert(file("scan.tif"), idTiff, Geometry{"Normal", false, false});
    ASSERT_EQ(pages.size(), 4u);
    // Flags follow each page's own resolution and width, not the Normal geometry asked for: page 1
    // fine, page 2 wide, the others neither.
    EXPECT_EQ(pageFlags(file("out.APF")),
              (std::vector<std::uint16_t>{apfLengthPrefixed | apfFine, apfLengthPrefixed | apfWide, apfLengthPrefixed,
                                          apfLengthPrefixed}));
    // Fax pages: not scaled again, no margin, the same pixels.
    for (const auto& [page, image] : {std::pair{0, &fineFax}, std::pair{1, &wideFax}}) {
        ASSERT_EQ(pages[page].rows.size(), static_cast<std::size_t>(image->height()));
        int wrong = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                wrong += black(pages[page].rows[y], x) != (image->pixelIndex(x, y) == 1);
        EXPECT_EQ(wrong, 0) << "page " << page + 1;
    }
    // 1.5 inches at 98 lines per inch; the black band (a third of the height) stays black.
    EXPECT_EQ(pages[2].rows.size(), 147u);
    // (1728 - 408 - 50) / 16 is 79 by integer division, times 8 gives 632, plus the margin 682;
    // column 782 maps back to about column 147 of 600, inside the band's 100 to 499.
    const int left = 50 + 8 * ((1728 - 408 - 50) / 16); // centred: 2 inches are 408 pixels
    // Row 50 of 147 maps to about row 153 of 450, inside the black band 100 to 199; row 20 maps to
    // about 61, above it.
    EXPECT_TRUE(black(pages[2].rows[50], left + 100));
    EXPECT_FALSE(black(pages[2].rows[20], left + 100));
    EXPECT_EQ(pages[3].rows.size(), 49u); // 100 rows at 200 dpi, half an inch
}

TEST_F(DocumentConversion, PicturesAreOnePageAtTheResolutionTheyState)
{
    QImage picture(300, 600, QImage::Format_RGB32);
    picture.fill(qRgb(255, 255, 255));
    for (int y = 200; y < 400; ++y)
        for (int x = 0; x < 300; ++x)
            picture.setPixel(x, y, qRgb(10, 10, 10));
    // 150 dpi as dots per metre, 150 / 0.0254 ≈ 5906; 600 rows are 4 inches and the 300 columns 2
    // inches, 408 pixels at 204 per inch, centred as in the TIFF test.
    picture.setDotsPerMeterX(static_cast<int>(std::lround(150 / 0.0254)));
    picture.setDotsPerMeterY(static_cast<int>(std::lround(150 / 0.0254)));
    ASSERT_TRUE(picture.save(QString::fromStdString(file("photo.png")), "PNG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(file("photo.jpg")), "JPEG", 95));

    const auto png = convert(file("photo.png"), idImage, Geometry{"Fine", true, false});
    ASSERT_EQ(png.size(), 1u);
    EXPECT_EQ(png[0].rows.size(), 784u); // 4 inches at 196 lines per inch
    const auto jpeg = convert(file("photo.jpg"), idImage, Geometry{"Fine", true, false});
    ASSERT_EQ(jpeg.size(), 1u);
    EXPECT_EQ(jpeg[0].rows.size(), 784u);
    const int left = 50 + 8 * ((1728 - 408 - 50) / 16);
    // Row 400 of 784 maps to about row 306 of 600, inside the dark band 200 to 399; row 100 maps
    // to about 77, on white paper.
    for (const auto* page : {&png[0], &jpeg[0]}) {
        // Near-black is black but where the pattern's lowest thresholds sit; paper stays white.
        EXPECT_GT(blackShare(page->rows[400], left, left + 408), 0.8);
        EXPECT_EQ(blackShare(page->rows[100], 0, 1728), 0.0);
    }
}
