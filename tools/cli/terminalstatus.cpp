/*
 * Prints a fax send's progress to a stdio stream as UpdateDisplay is called for each status. A
 * call with First set resets the per-fax state, and one with Last ends any open bar. Every other
 * call compares the fax's facts with the step and page last printed, so repeated notifications
 * print nothing new. In Bar style a byte bar is redrawn in place with a carriage return, and
 * endBar closes that line before any other text is printed. accepted_ carries the count of pages
 * the remote accepted from one call to the next.
 */
#include "terminalstatus.h"

#include "fax/components/adfax.h"
#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"

#include <algorithm>

namespace {

// Station IDs travel padded with blanks.
std::string trimmed(const std::string& text)
{
    // "  ABC  " gives "ABC"; an ID of blanks only gives an empty text.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

TTerminalFaxStatus::TTerminalFaxStatus(TApdBaseComponent* owner, std::FILE* out, Style style)
    : TApdAbstractFaxStatus(owner), out_(out), style_(style)
{
    adoptDisplayLook({});
}

std::string SessionText(const TFaxFacts& fax)
{
    return std::to_string(fax.SessionBPS) + " bps, " + (fax.SessionFine ? "fine" : "standard") + ", "
           + (fax.SessionWide ? "2048" : "1728") + " pixels, " + std::string(LineCodingName(fax.SessionCoding))
           + ", ECM " + (fax.SessionECM ? "on" : "off");
}

void TTerminalFaxStatus::UpdateDisplay(bool First, bool Last)
{
    if (First) {
        lastProgress_ = -1;
        lastPage_ = 0;
        finishingShown_ = false;
        accepted_ = AcceptedPages{};
    }
    if (Last) {
        endBar();
        return;
    }
    // The First call only resets state. Nothing prints until a later call finds a fax.
    if (First || !Fax())
        return;
    const TFaxFacts fax = FaxFactsOf(*Fax());
    // A page change counts only while sending, so a step between pages cannot trigger it.
    const bool pageChanged = fax.FaxProgress == fpSendPage && fax.CurrentPage != lastPage_;
    const std::optional<unsigned> accepted = accepted_.Take(fax);
    if (fax.FaxProgress != fpSendPage || pageChanged)
        finishingShown_ = false;
    // Status notifications come every second; only a new step gets a line (a busy wait's
    // countdown would otherwise print one a second).
    if (fax.FaxProgress != lastProgress_ || pageChanged || accepted) {
        stateLine(fax, accepted);
        lastProgress_ = fax.FaxProgress;
        // The page is remembered only while sending, so non-sending steps keep the last page sent.
        lastPage_ = fax.FaxProgress == fpSendPage ? fax.CurrentPage : lastPage_;
    }
    if (style_ == Style::Bar && fax.FaxProgress == fpSendPage)
        drawBar(fax);
    // The modem can take many seconds to send what it holds and hear the receiver confirm it.
    if (fax.FaxProgress == fpSendPage && FaxPageFinishing(fax) && !finishingShown_) {
        endBar();
        std::fprintf(out_, "%s: %s\n", fax.PhoneNumber.c_str(), FaxPageFinishingText().c_str());
        std::fflush(out_);
        finishingShown_ = true;
    }
}

void TTerminalFaxStatus::stateLine(const TFaxFacts& fax, std::optional<unsigned> accepted)
{
    // Closing the bar first keeps the state line from being printed over it.
    endBar();
    char text[256];
    std::string line = fax.PhoneNumber + ": " + afStatusMsg(text, static_cast<std::uint16_t>(fax.FaxProgress));
    switch (fax.FaxProgress) {
    case fpDialing: line += " (attempt " + std::to_string(fax.DialAttempt) + ")"; break;
    case fpBusyWait: line += " " + std::to_string(fax.DialRetryWait) + " s"; break;
    case fpGotRemoteID: line += ": \"" + trimmed(fax.RemoteID) + "\""; break;
    case fpSessionParams: line += ": " + SessionText(fax); break;
    case fpSendPage: line += ": " + PageOfText(fax.CurrentPage, fax.TotalPages); break;
    case fpPageOK:
        // A long fax shows how far it got.
        if (accepted)
            line += ": " + PageOfText(*accepted, fax.TotalPages) + " accepted";
        break;
    default: break;
    }
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void TTerminalFaxStatus::drawBar(const TFaxFacts& fax)
{
    constexpr int width = 30;
    // With width 30 and 45%, 45*30/100 gives 13 '#'. filled and the shown percent are both capped,
    // so a count past the page length cannot overflow the bar.
    const int percent = FaxPageProgress(fax.BytesTransferred, fax.PageLength);
    const int filled = std::min(width, percent * width / 100);
    std::fprintf(out_, "\r  [%s%s] %3d%%  %d/%d bytes ", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), std::min(percent, 100), fax.BytesTransferred,
                 fax.PageLength);
    std::fflush(out_);
    barShown_ = true;
}

// Adds a newline only when a bar is on the line, so repeated calls add no blank lines.
void TTerminalFaxStatus::endBar()
{
    if (!barShown_)
        return;
    std::fputc('\n', out_);
    barShown_ = false;
}
