/*
 * Spoils the ECM FCD frames named in the options, counting per call how often each has been sent.
 */
#include "ecm_spoiler.h"

#include <algorithm>

extern "C" {
#include <spandsp.h>
}

namespace vmodem {

bool EcmSpoiler::spoils(const std::string& f, int page, int block)
{
    if (f.size() < 4 || (static_cast<unsigned char>(f[2]) & 0xfe) != T4_FCD)
        return false;
    const EcmSpoil frame{page, block, static_cast<unsigned char>(f[3])};
    if (std::find(b_.ecmSpoil.begin(), b_.ecmSpoil.end(), frame) == b_.ecmSpoil.end())
        return false;
    // Counts before comparing: with one round, only the first sending is spoilt.
    return sent_[{page, block, frame.frame}]++ < b_.ecmSpoilRounds;
}

} // namespace vmodem
