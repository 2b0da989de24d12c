#pragma once

#include "fax/components/adfax_types.h"

#include <optional>
#include <string>

// The pages the remote accepted, each told once, from a run's status notifications: the engine
// reports "page accepted" with the page it answered, and the report may come more than once.
class AcceptedPages
{
public:
    // The page just accepted (0: the cover), or nothing.
    std::optional<unsigned> Take(const TFaxFacts& fax);

private:
    bool told_ = false; // the acceptance on show was told
    unsigned page_ = 0;
};

// "page 2 of 3", "cover page of 3".
std::string PageOfText(unsigned page, unsigned pages);
