/*
 * Turns status reports into accepted pages, each told once: a repeated fpPageOK for the same page
 * gives nothing, and any other progress lets the next acceptance be told again.
 */
#include "acceptedpages.h"

#include "fax/messages/adexcept.h"

std::optional<unsigned> AcceptedPages::Take(const TFaxFacts& fax)
{
    if (fax.FaxProgress != fpPageOK) {
        told_ = false;
        return std::nullopt;
    }
    if (told_ && fax.CurrentPage == page_)
        return std::nullopt;
    told_ = true;
    page_ = fax.CurrentPage;
    return page_;
}

std::string PageOfText(unsigned page, unsigned pages)
{
    return (page == 0 ? std::string("cover page") : "page " + std::to_string(page)) + " of " + std::to_string(pages);
}
