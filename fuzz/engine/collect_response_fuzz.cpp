// Modem input of any kind, read by the transmit machine in a line state: CollectResponse with
// its two matchers, HDLC frame processing (DIS negotiation, CSI, FTT step-down) and the state
// step that acts on the line. Nothing may crash, hang or read past a buffer.

#include "base/triggerkinds.h"
#include "fax/engine/awfax.h"
#include "fax/engine/awfax_pages.h"
#include "fax/engine/awfax_parse.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace {

// Draws nothing: a page the fuzzed states reach has no text rows.
class BlankDrawer final : public TFaxTextDrawer
{
public:
    int SelectFont(const TFont&, bool, bool, unsigned) override { return 0; }
    int CharHeight() const override { return 0; }
    void DrawRow(std::string_view, int, std::uint8_t*) override {}
};

// A link with no hardware. Input comes only from In, output is discarded, the output buffer always
// reports all 8192 bytes free, and NowMs always reports 0.
class FuzzLink final : public TFaxLink
{
public:
    std::deque<char> In;
    // No files and no clock: the fuzzed states send no page.
    std::FILE* OpenFaxFile(const std::string&, int& code) override
    {
        // Every file open fails, returning null with code -2.
        code = -2;
        return nullptr;
    }
    std::unique_ptr<TFaxTextFile> OpenTextFile(const std::string&, int& code) override
    {
        code = -2;
        return nullptr;
    }
    std::tm LocalTime() const override { return {}; }
    std::unique_ptr<TFaxTextDrawer> NewTextDrawer(bool) override { return std::make_unique<BlankDrawer>(); }
    int PutBlock(const void*, std::size_t) override { return 0; }
    std::size_t OutBuffUsed() const override { return 0; }
    std::size_t OutBuffFree() const override { return 8192; }
    std::size_t OutBuffSize() const override { return 8192; }
    int FlushOutBuffer() override { return 0; }
    int LineError() const override { return 0; }
    bool CharReady() const override { return !In.empty(); }
    // Characters are handed out front first, one per call; an empty queue returns -1 and leaves c
    // untouched.
    int GetChar(char& c) override
    {
        if (In.empty())
            return -1;
        c = In.front();
        In.pop_front();
        return 0;
    }
    int FlushInBuffer() override
    {
        In.clear();
        return 0;
    }
    // Handles count up from 1, so every trigger added during a run gets a distinct nonzero number;
    // removing a trigger never frees its number.
    int AddTimerTrigger() override { return ++triggers_; }
    int AddStatusTrigger(int) override { return ++triggers_; }
    int RemoveTrigger(int) override { return 0; }
    void RemoveAllTriggers() override {}
    int SetTimerTrigger(int, std::int64_t, bool) override { return 0; }
    int SetTimerTriggerMs(int, std::int64_t) override { return 0; }
    int SetStatusTrigger(int, std::uint32_t, bool) override { return 0; }
    int ChangeLengthTrigger(std::size_t) override { return 0; }
    int RegisterProcTriggerHandler(TFaxTriggerProc) override { return 0; }
    int DeregisterProcTriggerHandler(TFaxTriggerProc) override { return 0; }
    void SetDataPointer(void*, int) override {}
    int Handle() const override { return 1; }
    int SetDtr(bool) override { return 0; }
    int SetRts(bool) override { return 0; }
    bool CheckDCD() const override { return false; }
    int SetBaud(std::int32_t) override { return 0; }
    std::int32_t GetBaud() const override { return 19200; }
    int SWFlowEnable() override { return 0; }
    int SWFlowDisable() override { return 0; }
    // Reports that event handling was not busy before the call.
    void SetEventBusy(bool& wasOn, bool) override { wasOn = false; }
    bool DLoggingOn() const override { return false; }
    void AddDispatchEntry(int, int, std::uint32_t, const void*, std::size_t) override {}
    std::int64_t NowMs() const override { return 0; }
    void Idle() override {}

private:
    int triggers_ = 0;
};

// data[0] modulo these 23 entries picks the starting state, covering Class 1, Class 2 and Class
// 2.0 line states.
constexpr SendStates kLineStates[] = {
    tf1Init1,       tf1Connect,  tf1SendTSI,         tf1TSIResponse, tf1DCSResponse,  tf1TrainStart,
    tf1TrainFinish, tf1WaitCFR,  tf1WaitPageConnect, tf1PageEnd,     tf1SendPostPage, tf1PostPageSent,
    tf1WaitMCF,     tf1SendDCN,  tf1Hangup,          tf1WaitHangup,  tf2Init1,        tf2Connect,
    tf2GetParams,   tf2WaitFPTS, tf2WaitFET,         tf2WaitPageOK,  tf20CheckPage};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the state and the second picks the class; the rest is the modem's
    // input.
    if (size < 2)
        return 0;
    FuzzLink link;
    TFaxRec* fax = nullptr;
    if (fInitC12Telvane(fax, Str20("FUZZ"), &link, nullptr) != 0)
        return 0;
    TC12Telvane& T = Tx(fax);
    PrepareHeaderConverter(T);
    // Both trigger handles come from AddTimerTrigger, giving 1 and 2; FuzzLink treats every
    // trigger alike.
    T.Data->TimeoutTrigger = link.AddTimerTrigger();
    T.Data->StatusTrigger = link.AddTimerTrigger();
    // data[1] % 3 selects ctClass1 or one of the two values after it. Any class other than
    // ctClass1 also gets its class strings, with the Class 2.0 set when the value is ctClass2_0.
    T.Data->ClassInUse = static_cast<ClassType>(ctClass1 + data[1] % 3);
    if (T.Data->ClassInUse != ctClass1)
        SetClassStrings(fax, T.Data->ClassInUse == ctClass2_0);
    // A speed list and a code list are set up front so that states reading DIS or FTT frames have
    // speeds to negotiate and step down from. SpeedIndex 6 is the last of the seven ModemSpeeds
    // flags.
    T.CData->ModemSpeeds = {false, true, true, true, true, true, true};
    T.CData->ModemCodes = ParseClass1Codes("24,48,72,73,74,96,97,98,121,122,145,146");
    T.CData->SpeedIndex = 6;
    SetState(T, kLineStates[data[0] % std::size(kLineStates)]);
    link.In.assign(data + 2, data + size);
    // Events until the input is used up (each event reads at least one character).
    for (int i = 0; i < 100000 && link.CharReady() && T.State != tfDone; ++i)
        fFaxTransmitEvent(fax, ttAvail, 0, std::int64_t{i} * 1000);
    // Releases the engine made by fInitC12Telvane; every path that got past its success reaches
    // this call.
    fDoneC12Telvane(fax);
    return 0;
}
