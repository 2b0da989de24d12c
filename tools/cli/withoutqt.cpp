// telvane-cli is linked without Qt. The fax path it shares with the program asks the platform for
// two things that Qt provides there: an event loop to yield to and system fonts to draw text in.
// Here there is neither: these definitions stand in for the platform's, so the linker never
// takes in the Qt-backed ones. Commands that need system fonts run in telvane-cli-qt instead.

#include "platform/images/textdraw.h"
#include "platform/messaging/eventpump.h"

bool pumpPendingEvents()
{
    return true;
} // no event loop, so never a quit request
void watchForQuitRequest() {}

struct TMonoTextBitmap::Impl {
};

TMonoTextBitmap::TMonoTextBitmap() = default;
TMonoTextBitmap::~TMonoTextBitmap() = default;
bool TMonoTextBitmap::Available()
{
    return false;
}
void TMonoTextBitmap::SetFont(const TFont&) {}
int TMonoTextBitmap::FontSize() const
{
    return 0;
}
void TMonoTextBitmap::SetFontSize(int) {}
int TMonoTextBitmap::TextHeight(std::string_view) const
{
    return 0;
}
void TMonoTextBitmap::SetSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
}
void TMonoTextBitmap::DrawText(std::string_view) {}
void TMonoTextBitmap::CopyRows(uint8_t*) const {}
bool DrawSystemGlyph(char32_t, int, TGlyphImage&)
{
    return false;
}
