#include "platform/documents/pdfrenderer.h"

#include <GfxState.h>
#include <goo/gmem.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashFont.h>
#include <splash/SplashGlyphBitmap.h>
#include <splash/SplashMath.h>
#include <splash/SplashPattern.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

namespace {

SplashColor White = {255, 255, 255, 255};

// Splash places a glyph at a quarter of a pixel. Where a position lies within rounding of a
// quarter's edge, a different order of the same arithmetic could place it one step off; such a
// glyph is left to Splash.
bool nearQuarterEdge(SplashCoord position)
{
    const SplashCoord quarters = position * splashFontFraction;
    return std::abs(quarters - std::round(quarters)) < 1e-6;
}

// The glyph's set bits in the fill grey, fully covered: what Splash's plain pipe writes.
void paintGlyph(SplashBitmap& page, const SplashGlyphBitmap& glyph, int left, int top, unsigned char grey)
{
    const int bytesPerRow = (glyph.w + 7) / 8;
    for (int row = 0; row < glyph.h; ++row) {
        const unsigned char* bits = glyph.data + static_cast<std::ptrdiff_t>(row) * bytesPerRow;
        const std::ptrdiff_t y = top + row;
        unsigned char* colour = page.getDataPtr() + y * page.getRowSize() + left;
        unsigned char* alpha = page.getAlphaPtr() + y * page.getWidth() + left;
        for (int byte = 0; byte < bytesPerRow; ++byte) {
            const unsigned eight = bits[byte];
            if (eight == 0)
                continue;
            const int first = byte * 8;
            const int count = std::min(8, glyph.w - first);
            for (int i = 0; i < count; ++i)
                if (eight & (0x80u >> i)) {
                    colour[first + i] = grey;
                    alpha[first + i] = 255;
                }
        }
    }
}

// Splash takes a page's two planes (grey and coverage) from the allocator and clears them when the
// renderer draws its first page: a page fault for every 4 KiB, a large part of a short document's
// time. The same memory is made ready first in one call, in 2 MiB pages where the system offers
// them, and freed: the allocator keeps it (the converter raises its mapping and trim thresholds)
// and gives it to Splash. The huge pages lie inside the block only, so memory stays what the planes
// fill anyway. A block that the allocator maps on its own would go back to the system when freed,
// so it is left alone.
void readyPlanes(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator is not glibc's: there is nothing to make ready, and asking glibc's
    // statistics from a drawing thread ties that thread to a glibc arena it never took, which
    // glibc's check at the thread's end then aborts on.
    (void)bytes;
    return;
#else
    const std::size_t mappedBefore = ::mallinfo2().hblkhd;
    void* block = std::malloc(bytes);
    if (block == nullptr)
        return;
    if (::mallinfo2().hblkhd != mappedBefore) {
        std::free(block);
        return;
    }
    constexpr std::uintptr_t Huge = std::uintptr_t{2} << 20;
    constexpr std::uintptr_t Small = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t hugeStart = (start + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t hugeEnd = (start + bytes) & ~(Huge - 1);
    if (hugeEnd > hugeStart)
        ::madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
    const std::uintptr_t pagesStart = (start + Small - 1) & ~(Small - 1);
    const std::uintptr_t pagesEnd = (start + bytes) & ~(Small - 1);
    if (pagesEnd > pagesStart)
        ::madvise(reinterpret_cast<void*>(pagesStart), pagesEnd - pagesStart, MADV_POPULATE_WRITE);
    std::free(block);
#endif
}

} // namespace

GreyRenderer::GreyRenderer(bool directGlyphs)
    : SplashOutputDev(splashModeMono8, 4, false, White), directGlyphs_(directGlyphs)
{
    // Edges are drawn without antialiasing: on a one-bit page grey edges only add pattern noise
    // to the type, and they double the drawing time.
    setFontAntialias(false);
    setFreeTypeHinting(false, false);
    setVectorAntialias(false);
}

void GreyRenderer::startPage(int pageNum, GfxState* state, XRef* xref)
{
    const SplashBitmap* before = getBitmap();
    if (state != nullptr && (before == nullptr || before->getWidth() * before->getHeight() <= 1)) {
        const auto width = static_cast<std::size_t>(std::max(1.0, state->getPageWidth() + 0.5));
        const auto height = static_cast<std::size_t>(std::max(1.0, state->getPageHeight() + 0.5));
        readyPlanes(2 * (width + 4) * height);
    }
    SplashOutputDev::startPage(pageNum, state, xref);
    page_ = getBitmap();
    fontStale_ = true;
}

void GreyRenderer::updateFont(GfxState* state)
{
    SplashOutputDev::updateFont(state);
    fontStale_ = true;
}

void GreyRenderer::restoreState(GfxState* state)
{
    SplashOutputDev::restoreState(state);
    fontStale_ = true;
}

void GreyRenderer::updateAll(GfxState* state)
{
    SplashOutputDev::updateAll(state);
    fontStale_ = true;
}

void GreyRenderer::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                            CharCode code, int nBytes, const Unicode* u, int uLen)
{
    if (directGlyphs_ && !fontStale_ && plainFill(state) && copyGlyph(x - originX, y - originY, code))
        return;
    SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    if (state->getRender() != 3) // invisible text is passed over before the font is picked
        fontStale_ = false;
}

// Opaque text filled in one grey straight onto the page: no stroke or clip from the text, no
// transparency, blending, soft mask, transfer function, group or pattern tile in the way.
bool GreyRenderer::plainFill(GfxState* state)
{
    Splash* splash = getSplash();
    return state->getRender() == 0 && !state->getFillColorSpace()->isNonMarking() && state->getTransfer()[0] == nullptr
           && splash != nullptr && splash->getBitmap() == page_ && page_->getMode() == splashModeMono8
           && page_->getAlphaPtr() != nullptr && page_->getRowSize() > 0 && splash->getSoftMask() == nullptr
           && !splash->getInNonIsolatedGroup() && splash->getBlendFunc() == nullptr
           && splashRound(splash->getFillAlpha() * 255) == 255 && splash->getFillPattern() != nullptr
           && splash->getFillPattern()->isStatic();
}

// Places the glyph as Splash's fillChar does and copies it when it lies wholly inside the clip;
// false leaves it to Splash. Poppler keeps the type information of its fonts to itself, which the
// sanitizer's check of virtual calls would need.
__attribute__((no_sanitize("vptr"))) bool GreyRenderer::copyGlyph(double x, double y, CharCode code)
{
    Splash* splash = getSplash();
    SplashFont* font = getCurrentFont();
    if (font == nullptr)
        return false;
    const SplashCoord* m = splash->getMatrix();
    const SplashCoord xt = x * m[0] + y * m[2] + m[4];
    const SplashCoord yt = x * m[1] + y * m[3] + m[5];
    if (nearQuarterEdge(xt) || nearQuarterEdge(yt))
        return false;
    const int x0 = splashFloor(xt);
    const int y0 = splashFloor(yt);
    const int xFrac = splashFloor((xt - x0) * splashFontFraction);
    const int yFrac = splashFloor((yt - y0) * splashFontFraction);
    splash->setOverprintMask(0xffffffff, false); // as Splash's text fill sets it without overprint preview
    SplashGlyphBitmap glyph;
    SplashClipResult clip = splashClipAllOutside;
    if (!font->getGlyph(static_cast<int>(code), xFrac, yFrac, &glyph, x0, y0, splash->getClip(), &clip))
        return true; // no glyph: Splash draws nothing either
    const int left = x0 - glyph.x;
    const int top = y0 - glyph.y;
    const bool inside = clip == splashClipAllInside && !glyph.aa && left >= 0 && top >= 0
                        && left + glyph.w <= page_->getWidth() && top + glyph.h <= page_->getHeight();
    if (inside) {
        SplashColor grey;
        splash->getFillPattern()->getColor(left, top, grey);
        paintGlyph(*splash->getBitmap(), glyph, left, top, grey[0]);
    }
    if (glyph.freeData)
        gfree(glyph.data);
    return inside || clip == splashClipAllOutside;
}
