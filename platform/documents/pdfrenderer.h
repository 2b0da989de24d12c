#pragma once

// Poppler's Splash renderer as the PDF reader draws with it: eight-bit grey over a transparent
// page, without antialiasing, the paper left for the reader to put under while it turns the rows
// into one bit. Text is most of a fax page and Splash sets a glyph's pixels one call at a time;
// plain filled text is copied from Splash's own glyph cache here instead, to the same pixels.

#include <SplashOutputDev.h>

class SplashBitmap;

class GreyRenderer : public SplashOutputDev
{
public:
    // `directGlyphs` false leaves all text to Splash (for comparing the two).
    explicit GreyRenderer(bool directGlyphs = true);

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void endPage() override {}
    void updateFont(GfxState* state) override;
    void restoreState(GfxState* state) override;
    void updateAll(GfxState* state) override;
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override;

private:
    bool plainFill(GfxState* state);
    bool copyGlyph(double x, double y, CharCode code);

    bool directGlyphs_;
    // Splash picks the font for the text state only when it draws a glyph itself; until it has,
    // after every change of font or state, the glyph is left to it.
    bool fontStale_ = true;
    const SplashBitmap* page_ = nullptr;
};
