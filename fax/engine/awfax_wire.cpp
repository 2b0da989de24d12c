// Scheduled output: what the protocol asks to send after a pause waits here with its due time,
// and the DelayTrigger brings the dispatch thread back when it is due. Nothing ever sleeps.

#include "fax/engine/awfax.h"

#include <algorithm>

namespace {

// Puts as much of `bytes` as fits now; answers how many went.
std::size_t putSome(TFaxRec* fax, std::string_view bytes)
{
    std::size_t room = std::min(bytes.size(), port(fax).OutBuffFree());
    if (room == 0 || port(fax).PutBlock(bytes.data(), room) != 0)
        return 0;
    return room;
}

// Runs one due item; false when its bytes did not all fit (the rest stays queued).
bool runItem(TFaxRec* fax, TWireItem& item)
{
    TFaxLink& p = port(fax);
    switch (item.What) {
    case TWireItem::Kind::Bytes: {
        std::size_t sent = putSome(fax, item.Bytes);
        item.Bytes.erase(0, sent);
        return item.Bytes.empty();
    }
    case TWireItem::Kind::FlushIn: p.FlushInBuffer(); return true;
    case TWireItem::Kind::FlushBoth:
        p.FlushInBuffer();
        p.FlushOutBuffer();
        return true;
    case TWireItem::Kind::Dtr: p.SetDtr(item.Value != 0); return true;
    case TWireItem::Kind::Rts: p.SetRts(item.Value != 0); return true;
    case TWireItem::Kind::Baud: p.SetBaud(item.Value); return true;
    case TWireItem::Kind::SWFlowOn: p.SWFlowEnable(); return true;
    case TWireItem::Kind::SWFlowOff: p.SWFlowDisable(); return true;
    case TWireItem::Kind::ResetLinesIfCarrier:
        if (p.CheckDCD())
            ResetModemLines(fax);
        return true;
    }
    return true;
}

void countQueued(TFaxRec* fax)
{
    std::size_t bytes = 0;
    for (const TWireItem& item : Cd(fax).Wire)
        bytes += item.Bytes.size();
    Cd(fax).WireBytes = bytes;
}

// Runs the items that are due, as far as the output buffer takes them.
void runDue(TFaxRec* fax)
{
    auto& wire = Cd(fax).Wire;
    TFaxData& d = *fax->Data;
    if (!wire.empty() && port(fax).LineError() != 0) {
        // The device is gone: nothing scheduled can go out, and waiting for it would hold the
        // end of the run up for ever.
        wire.clear();
        return;
    }
    while (!wire.empty() && wire.front().DueMs <= d.NowMs) {
        TWireItem item = std::move(wire.front());
        wire.pop_front();
        if (!runItem(fax, item)) {
            // The output buffer is full: come back when some of it has gone.
            wire.push_front(std::move(item));
            if (d.DelayTrigger > 0)
                port(fax).SetTimerTriggerMs(d.DelayTrigger, 20);
            return;
        }
    }
    if (!wire.empty() && d.DelayTrigger > 0)
        port(fax).SetTimerTriggerMs(d.DelayTrigger, wire.front().DueMs - d.NowMs);
}

std::int64_t lastDue(TFaxRec* fax)
{
    const auto& wire = Cd(fax).Wire;
    return wire.empty() ? fax->Data->NowMs : std::max(fax->Data->NowMs, wire.back().DueMs);
}

} // namespace

void WireSchedule(TFaxRec* fax, std::int64_t delayMs, TWireItem item)
{
    item.DueMs = lastDue(fax) + std::max<std::int64_t>(delayMs, 0);
    Cd(fax).Wire.push_back(std::move(item));
    WireRun(fax);
}

void WirePut(TFaxRec* fax, std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (Cd(fax).Wire.empty()) {
        std::size_t sent = putSome(fax, bytes);
        bytes.remove_prefix(sent);
        if (bytes.empty())
            return;
    }
    WireSchedule(fax, 0, TWireItem{0, TWireItem::Kind::Bytes, std::string(bytes), 0});
}

void WireRun(TFaxRec* fax)
{
    runDue(fax);
    countQueued(fax);
}

void WireClear(TFaxRec* fax)
{
    Cd(fax).Wire.clear();
    Cd(fax).WireBytes = 0;
}

bool CommandPending(TFaxRec* fax)
{
    const auto& wire = Cd(fax).Wire;
    return std::any_of(wire.begin(), wire.end(), [](const TWireItem& item) { return item.Command; });
}

void HangUp(TFaxRec* fax)
{
    using K = TWireItem::Kind;
    if (port(fax).CheckDCD()) {
        WireSchedule(fax, AbortDelay, {0, K::Bytes, "+++", 0});
        WireSchedule(fax, AbortDelay, {});
        PutFaxCommand(fax, "ATH0");
        WireSchedule(fax, AbortDelay, {0, K::FlushIn, {}, 0});
        WireSchedule(fax, 0, {0, K::ResetLinesIfCarrier, {}, 0});
    } else {
        PutFaxCommand(fax, "ATH0");
        WireSchedule(fax, AbortDelay, {0, K::FlushIn, {}, 0});
    }
}

void ResetModemLines(TFaxRec* fax)
{
    using K = TWireItem::Kind;
    WireSchedule(fax, 0, {0, K::FlushBoth, {}, 0});
    WireSchedule(fax, 0, {0, K::Dtr, {}, 0});
    WireSchedule(fax, 0, {0, K::Rts, {}, 0});
    WireSchedule(fax, FlushWait, {0, K::Dtr, {}, 1});
    WireSchedule(fax, 0, {0, K::Rts, {}, 1});
    WireSchedule(fax, FlushWait, {0, K::Bytes, {}, 0});
}
