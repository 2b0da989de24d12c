// The PDF renderer copies plain text from the glyph cache itself; every way of painting text must
// still come out exactly as Splash draws it.

#include "documentfixtures.h"
#include "platform/documents/pdfrenderer.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct Scale {
    const char* name;
    double hDpi;
    double vDpi;
};

// Both planes of the drawn page, grey then coverage.
std::vector<std::uint8_t> drawnPlanes(PDFDoc& document, bool directGlyphs, const Scale& scale)
{
    GreyRenderer renderer(directGlyphs);
    renderer.startDoc(&document);
    const int width = static_cast<int>(document.getPageMediaWidth(1) * scale.hDpi / 72 + 0.5);
    const int height = static_cast<int>(document.getPageMediaHeight(1) * scale.vDpi / 72 + 0.5);
    document.displayPageSlice(&renderer, 1, scale.hDpi, scale.vDpi, 0, false, true, false, 0, 0, width, height);
    const SplashBitmap* page = renderer.getBitmap();
    const auto colour = static_cast<std::size_t>(page->getRowSize()) * page->getHeight();
    const auto alpha = static_cast<std::size_t>(page->getWidth()) * page->getHeight();
    std::vector<std::uint8_t> planes(colour + alpha);
    std::memcpy(planes.data(), page->getDataPtr(), colour);
    std::memcpy(planes.data() + colour, page->getAlphaPtr(), alpha);
    return planes;
}

class PdfRenderer : public TempFolderTest, public ::testing::WithParamInterface<Scale>
{
};

} // namespace

TEST_P(PdfRenderer, TextCopiedFromTheGlyphCacheIsWhatSplashDrawsItself)
{
    if (!globalParams)
        globalParams = std::make_unique<GlobalParams>();
    const std::string path = (dir / "text.pdf").string();
    writeTextCasesPdf(path);
    PDFDoc document(std::make_unique<GooString>(path));
    ASSERT_TRUE(document.isOk());
    const std::vector<std::uint8_t> splash = drawnPlanes(document, false, GetParam());
    const std::vector<std::uint8_t> copied = drawnPlanes(document, true, GetParam());
    ASSERT_EQ(copied.size(), splash.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < splash.size(); ++i)
        differing += copied[i] != splash[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(std::count(copied.begin() + copied.size() / 2, copied.end(), 255), 0); // text was drawn
}

// The converter's fine and normal scales (the line right of the margin), and Poppler's usual 72 dpi.
INSTANTIATE_TEST_SUITE_P(Documents, PdfRenderer,
                         ::testing::Values(Scale{"Fine", 197.4, 189.6}, Scale{"Normal", 197.4, 94.8},
                                           Scale{"Square", 72, 72}),
                         [](const auto& info) { return std::string(info.param.name); });
