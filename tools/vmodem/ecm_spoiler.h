// ECM frames spoilt on their way to the remote, as a noisy line spoils them: a chosen frame
// (FCD) leaves the modem with a bad frame check sequence, so the remote's PPR asks for it again,
// and again while it stays spoilt, until the sender continues to correct (CTC) or gives up (EOR).
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "options.h"

namespace vmodem {

class EcmSpoiler
{
public:
    explicit EcmSpoiler(const RemoteBehaviour& b) : b_(b) {}

    void newCall() { sent_.clear(); }
    // A frame the DTE handed to the modem (address to FIF), while the remote receives partial
    // page `block` of page `page`. True when it must arrive spoilt.
    bool spoils(const std::string& frame, int page, int block);

private:
    const RemoteBehaviour& b_;
    std::map<std::tuple<int, int, int>, int> sent_; // transmissions of each listed frame so far
};

} // namespace vmodem
