// Where the remote's reception stands, read from the T.30 frames it hears and sends: the page
// and the partial page (ECM block) being received, and the moment a page is done.
#pragma once

#include <cstdint>

namespace vmodem {

class ReceptionProgress
{
public:
    enum class Step {
        None,
        PostPage,   // the remote heard a post-page command (MPS/EOP/EOM, PPS-x, EOR-x, PRI-x)
        PageDone,   // its answer (MCF, or ERR to an EOR) closes the page
        BlockDone,  // its MCF or ERR closes a partial page and the page goes on
        PageRefused // its RTN: the page will come again or be skipped
    };

    void newCall();
    // A whole frame (address, control, FCF, FIF) the remote heard (incoming) or sent.
    Step frame(bool incoming, const std::uint8_t* msg, int len);

    int page() const { return page_; }   // 1-based, the page being received
    int block() const { return block_; } // 1-based partial page within it
    // The last post-page command ends a page (not PPS-NULL or EOR-NULL).
    bool atPageEnd() const { return endsPage_; }
    bool inEcm() const { return ecm_; } // the last post-page command was a PPS or an EOR

private:
    int page_ = 1;
    int block_ = 1;
    bool pending_ = false; // a post-page command waits for its answer
    bool endsPage_ = false;
    bool ecm_ = false;
};

// True for MPS, EOP, EOM and their procedure-interrupt forms (FCF without the X bit).
bool isEndOfPage(int fcf);

} // namespace vmodem
