// Error correction on a Class 1 call (T.30 Annex A). The page is coded into memory first; its
// data goes in numbered frames of 256 (or 64) octets, at most 256 frames a partial page, each
// partial page closed by three RCP frames and a PPS. The receiver answers MCF, or PPR naming the
// frames to send again; after four PPRs the sender continues to correct (CTC, a rate lower) or
// ends the retransmission (EOR); a receiver that is not ready (RNR) is asked again (RR) for at
// most T5.

#include "fax/engine/awfax_class1.h"
#include "fax/engine/awfax_pages.h"

#include <algorithm>
#include <string>

namespace {

// Frames we send (X bit set, as in every frame of ours) and answers we read (X bit cleared).
constexpr std::uint8_t fcfFCD = 0x06, fcfRCP = 0x86, fcfPPS = 0xBF, fcfEOR = 0xCF, fcfCTC = 0x13, fcfRR = 0x6F;
constexpr std::uint8_t fcfMCF = 0x8C, fcfPPR = 0xBC, fcfCTR = 0xC4, fcfERR = 0x1C, fcfRNR = 0xEC;
constexpr std::uint8_t kPpsNull = 0x00; // PPS-NULL: the page goes on in another partial page
constexpr int kRcpFrames = 3;
constexpr int kMaxFrames = 256;
constexpr int kPprsBeforeCtc = 4;
// Spare time on top of a burst's own line time before its end is given up on.
constexpr std::int64_t kBurstSpareMs = 10000;

std::size_t blockEnd(const TEcmSend& e)
{
    return std::min(e.Page.size(), e.BlockStart + static_cast<std::size_t>(e.Frames) * e.FrameSize);
}

bool lastBlockOfPage(const TEcmSend& e)
{
    return blockEnd(e) >= e.Page.size();
}

std::string hdlcBytes(std::uint8_t control, std::uint8_t fcf, const std::uint8_t* data, std::size_t size, int number)
{
    std::string out{'\xFF', static_cast<char>(control), static_cast<char>(fcf)};
    auto put = [&](char ch) {
        out.push_back(ch);
        if (ch == kDLE)
            out.push_back(kDLE);
    };
    if (number >= 0)
        put(static_cast<char>(number));
    for (std::size_t i = 0; i < size; ++i)
        put(static_cast<char>(data[i]));
    out.push_back(kDLE);
    out.push_back(kETX);
    return out;
}

// The next frame of the burst, or an RCP once the frames are out; false when all are written.
bool writeNextFrame(TC12Telvane& T)
{
    TEcmSend& e = T.CData->Ecm;
    while (e.NextFrame < e.Frames && !e.ToSend.test(static_cast<std::size_t>(e.NextFrame)))
        ++e.NextFrame;
    if (e.NextFrame < e.Frames) {
        const std::size_t at = e.BlockStart + static_cast<std::size_t>(e.NextFrame) * e.FrameSize;
        const std::size_t size = std::min(e.FrameSize, e.Page.size() - at);
        WirePut(&T, hdlcBytes(0x03, fcfFCD, e.Page.data() + at, size, e.NextFrame));
        T.CData->LinePage.Bytes = static_cast<std::int32_t>(at + size);
        T.CData->LinePage.Queued = true;
        ++e.NextFrame;
        return true;
    }
    if (e.RcpSent < kRcpFrames) {
        // The last RCP is the burst's final frame: the modem answers OK once it is out.
        ++e.RcpSent;
        WirePut(&T, hdlcBytes(e.RcpSent == kRcpFrames ? 0x13 : 0x03, fcfRCP, nullptr, 0, -1));
        return true;
    }
    return false;
}

// The burst's line time at the session's rate, and some to spare, in ticks: the modem's OK
// comes once what it holds is on the line.
std::int64_t burstTicks(const TC12AbsData& c)
{
    const std::int64_t bytes =
        static_cast<std::int64_t>(c.Ecm.Frames) * (static_cast<std::int64_t>(c.Ecm.FrameSize) + 8);
    const std::int64_t ms = bytes * 8 * 1000 / std::max<std::int32_t>(c.SessionBPS, 2400) + kBurstSpareMs;
    return MsToTicks(ms);
}

void postPage(TC12Telvane& T, std::uint8_t command)
{
    T.CData->Ecm.Command = command;
    T.CData->PostPageTries = 0;
    SetState(T, ::tf1PreparePostPage);
}

// The partial page arrived whole (MCF, or ERR after EOR): the next partial page, or the page's end.
void blockConfirmed(TC12Telvane& T)
{
    TEcmSend& e = T.CData->Ecm;
    e.PprCount = 0;
    e.CtcCount = 0;
    e.ToSend.reset();
    if (!lastBlockOfPage(e)) {
        e.BlockStart = blockEnd(e);
        ++e.Block;
        SetState(T, ::tf1EcmSendBlock);
        return;
    }
    ++e.PageCounter;
    AfterPageConfirmed(T);
}

// PPR: the frames its map names go again; the fourth PPR asks for CTC or EOR instead.
void partialPageRequest(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    TEcmSend& e = c.Ecm;
    e.ToSend.reset();
    for (int i = 0; i < e.Frames && static_cast<std::size_t>(i / 8) < c.LastFif.size(); ++i)
        if ((static_cast<std::uint8_t>(c.LastFif[static_cast<std::size_t>(i / 8)]) >> (i % 8)) & 1)
            e.ToSend.set(static_cast<std::size_t>(i));
    if (e.ToSend.none())
        return blockConfirmed(T); // a map that names no frame asks for nothing
    T.Data->FaxProgress = fpPageError;
    c.ForceStatus = true;
    if (++e.PprCount < kPprsBeforeCtc)
        return SetState(T, ::tf1EcmSendBlock);
    if (e.CtcCount < T.MaxRetries) {
        ++e.CtcCount;
        StepDownSpeed(T);
        return postPage(T, fcfCTC);
    }
    postPage(T, fcfEOR);
}

} // namespace

void StartEcmPage(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    TEcmSend& e = c.Ecm;
    e.Page.clear();
    e.BlockStart = 0;
    e.Block = 0;
    e.ToSend.reset();
    e.PprCount = 0;
    e.CtcCount = 0;
    // The page is coded into memory by the page states; nothing goes on the line meanwhile.
    SetOutFree(T, kPageHeaderRoom);
    SetTimeout(T, c.TransmitWait);
    SetState(T, ::tfWaitFreeHeader);
    c.DataMode = false;
}

void step::tf1EcmSendBlock(TC12Telvane& T, const TFaxEvent& E)
{
    if (E.Kind != FaxInput::Step)
        return Unexpected(T, E);
    TC12AbsData& c = *T.CData;
    TEcmSend& e = c.Ecm;
    if (e.ToSend.none()) {
        const std::size_t left = e.Page.size() - std::min(e.BlockStart, e.Page.size());
        e.Frames = static_cast<int>(std::clamp<std::size_t>((left + e.FrameSize - 1) / e.FrameSize, 1, kMaxFrames));
        for (int i = 0; i < e.Frames; ++i)
            e.ToSend.set(static_cast<std::size_t>(i));
    }
    e.NextFrame = 0;
    e.RcpSent = 0;
    T.Data->FaxProgress = fpSendPage;
    c.ForceStatus = true;
    const Class1Rate& rate = RateInUse(c);
    // After CTC the receiver trains long again; else image data goes with the short train.
    const int code = e.LongTrain ? rate.TrainCode : rate.PageCode;
    e.LongTrain = false;
    WireSchedule(&T, ExtraCommandDelay, {});
    PutFrameCommand(&T, "AT+FTH=" + std::to_string(code));
    SetState(T, ::tf1EcmSendFrames);
}

// T.31: the modem asks for each frame with CONNECT once it has the one before; the final RCP
// is answered with OK once everything is on the line.
void step::tf1EcmSendFrames(TC12Telvane& T, const TFaxEvent& E)
{
    TC12AbsData& c = *T.CData;
    // A modem without HDLC at high speed refuses the burst's command.
    if (E.Is("ERROR") && c.Ecm.NextFrame == 0 && c.Ecm.RcpSent == 0 && c.Ecm.Block == 0 && c.Ecm.PageCounter == 0)
        return EcmUnavailable(T);
    if (!E.Is("CONNECT"))
        return Unexpected(T, E);
    c.DataMode = true;
    if (!writeNextFrame(T))
        return Unexpected(T, E); // a CONNECT after the final frame asks for nothing
    StartReplyWait(&T);
    if (c.Ecm.RcpSent == kRcpFrames) {
        SetTimeout(T, burstTicks(c));
        SetState(T, ::tf1EcmFramesSent);
    }
}

void step::tf1EcmFramesSent(TC12Telvane& T, const TFaxEvent& E)
{
    if (!E.Is("OK"))
        return Unexpected(T, E);
    T.CData->DataMode = false;
    T.Data->FaxProgress = fpSendPageStatus;
    T.CData->LinePage.Bytes = static_cast<std::int32_t>(blockEnd(T.CData->Ecm));
    T.CData->LinePage.Queued = false; // the modem's OK: all of the burst is on the line
    postPage(T, fcfPPS);
}

void SendEcmCommand(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    TEcmSend& e = c.Ecm;
    const std::uint8_t post = lastBlockOfPage(e) ? PostPageFcf(T) : kPpsNull;
    std::string fif;
    switch (e.Command) {
    case fcfPPS:
        fif = {static_cast<char>(post), static_cast<char>(e.PageCounter & 0xFF), static_cast<char>(e.Block & 0xFF),
               static_cast<char>(e.Frames - 1)};
        break;
    case fcfEOR: fif = {static_cast<char>(post)}; break;
    case fcfCTC: {
        // Bits 1-16 of a DCS, its rate field naming the rate to go on at.
        const auto dcs = BuildDcsFif(RateInUse(c).DcsField, false, 0, false, false);
        fif = {static_cast<char>(dcs[0]), static_cast<char>(dcs[1])};
        break;
    }
    default: break; // RR has no information field
    }
    SendHdlcFrame(T, true, e.Command, fif);
}

void EcmAnswer(TC12Telvane& T)
{
    TC12AbsData& c = *T.CData;
    TEcmSend& e = c.Ecm;
    const std::uint8_t fcf = c.LastFCF & 0xFE;
    if (fcf != fcfRNR)
        e.T5EndMs = 0;
    switch (fcf) {
    case fcfMCF: return blockConfirmed(T);
    case fcfPPR: return partialPageRequest(T);
    case fcfCTR:
        // The rate the CTC named is the session's from here on.
        e.PprCount = 0;
        e.LongTrain = true;
        c.SessionBPS = RateInUse(c).Bps;
        c.ForceStatus = true;
        return SetState(T, ::tf1EcmSendBlock);
    case fcfERR:
        // The receiver keeps the partial page with its frames missing.
        ++e.PagesWithErrors;
        T.Data->FaxProgress = fpPageError;
        c.ForceStatus = true;
        return blockConfirmed(T);
    case fcfRNR:
        if (e.T5EndMs == 0)
            e.T5EndMs = T.Data->NowMs + kT5Ms;
        if (T.Data->NowMs >= e.T5EndMs)
            return AbortWith(T, ecTimeout);
        // RR asks again; its answer stands for the command's.
        return postPage(T, fcfRR);
    default:
        // Anything else (CRP, or a frame this exchange has no use for): the command once more.
        return SetState(T, ::tf1PreparePostPage);
    }
}
