#include "reception_progress.h"

extern "C" {
#include <spandsp.h>
}

namespace vmodem {

bool isEndOfPage(int fcf)
{
    switch (fcf) {
    case T30_MPS:
    case T30_EOP:
    case T30_EOM:
    case T30_PRI_MPS:
    case T30_PRI_EOP:
    case T30_PRI_EOM: return true;
    default: return false;
    }
}

void ReceptionProgress::newCall()
{
    *this = ReceptionProgress{};
}

ReceptionProgress::Step ReceptionProgress::frame(bool incoming, const std::uint8_t* msg, int len)
{
    if (len < 3)
        return Step::None;
    const int fcf = msg[2] & 0xfe;
    if (incoming) {
        // PPS and EOR carry the post-page command in their first FIF octet (NULL within a page).
        const bool ecm = fcf == T30_PPS || fcf == T30_EOR;
        if (ecm ? len < 4 : !isEndOfPage(fcf))
            return Step::None;
        ecm_ = ecm;
        endsPage_ = !ecm || isEndOfPage(msg[3] & 0xfe);
        pending_ = true;
        return Step::PostPage;
    }
    if (!pending_)
        return Step::None;
    if (fcf == T30_RTN) {
        pending_ = false;
        return Step::PageRefused;
    }
    if (fcf != T30_MCF && fcf != T30_ERR)
        return Step::None; // PPR, RNR, CTR...: the same block goes on
    pending_ = false;
    if (!endsPage_) {
        ++block_;
        return Step::BlockDone;
    }
    ++page_;
    block_ = 1;
    return Step::PageDone;
}

} // namespace vmodem
