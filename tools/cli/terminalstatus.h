#pragma once

#include "acceptedpages.h"

#include "fax/components/adfax_status.h"

#include <cstdio>
#include <string>

// The status display of `telvane-cli send`: on a terminal, a line per step and a bar with bytes
// for each page, redrawn in place; elsewhere (a pipe, a log file) one line per state change.
class TTerminalFaxStatus : public TApdAbstractFaxStatus
{
public:
    enum class Style { Bar, Lines };

    TTerminalFaxStatus(TApdBaseComponent* owner, std::FILE* out, Style style);

    void UpdateDisplay(bool First, bool Last) override;

protected:
    void applyLook(const TFaxDisplayLook&) override {}

private:
    void stateLine(const TFaxFacts& fax, std::optional<unsigned> accepted);
    void drawBar(const TFaxFacts& fax);
    void endBar();

    std::FILE* out_;
    Style style_;
    int lastProgress_ = -1;
    unsigned lastPage_ = 0;
    bool barShown_ = false;
    bool finishingShown_ = false; // the current page's "finishing" line is out
    AcceptedPages accepted_;
};

// The words for a fax session's parameters: "9600 bps, fine, 1728 pixels, MR, ECM off".
std::string SessionText(const TFaxFacts& fax);
