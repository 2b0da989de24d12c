// The abstract and send components without a modem: links, settings, port checks, the
// notification window's messages and the TAPI hooks.
#include "fax/components/adfax.h"
#include "fax/components/adfax_log.h"
#include "fax/engine/awabsfax.h"
#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"
#include "fax/window/adfstat.h"
#include "platform/devices/tapidevice.h"
#include "platform/messaging/notifywindow.h"
#include "platform/serial/comport.h"

#include <gtest/gtest.h>

namespace {

// Reaches the notification window, as the engine does.
struct ProbeFax : TApdTelvane {
    using TApdTelvane::TApdTelvane;
    // Sends the message synchronously to the component's handler window, with lParam 0 and a time
    // limit of 1000. It returns the handler's result, or -1 when Send gives no value.
    std::intptr_t post(unsigned msg, std::uintptr_t wParam)
    {
        return HandlerWindow()->Send(msg, wParam, 0, 1000).value_or(-1);
    }
};

// DialAttempt starts at 1, the flags split into four on and four off, and the fax file starts
// empty.
TEST(SendComponent, ANewComponentHasTheSendDefaults)
{
    TApdTelvane fax;
    EXPECT_EQ(fax.DialWait(), 60);
    EXPECT_EQ(fax.DialAttempts(), 3);
    EXPECT_EQ(fax.DialRetryWait(), 60);
    EXPECT_EQ(fax.MaxSendCount(), 50);
    EXPECT_EQ(fax.BufferMinimum(), 1000);
    EXPECT_TRUE(fax.DetectBusy() && fax.ToneDial() && fax.SafeMode() && fax.FastPage());
    EXPECT_FALSE(fax.BlindDial() || fax.AbortNoConnect() || fax.ExitOnError() || fax.SoftwareFlow());
    EXPECT_EQ(fax.DialAttempt(), 1);
    EXPECT_EQ(fax.StatusInterval(), 1);
    EXPECT_EQ(fax.DesiredBPS(), 9600);
    EXPECT_FALSE(fax.DesiredECM());
    EXPECT_EQ(fax.LineCoding(), TLineCoding::Auto);
    EXPECT_EQ(fax.GetFaxFile(), "");
    EXPECT_FALSE(fax.GetInProgress());
}

// The setters take seconds but the session stores ticks: 1 → 18, 60 → 1092 and 90 → 1638. The
// getters must give back exactly the seconds that were set. Dial wait lands in the C12 data's
// CData, and retry wait lands in the shared Data as an unsigned value.
TEST(SendComponent, SecondsAreStoredAsTicks)
{
    TApdTelvane fax;
    const std::pair<std::uint16_t, std::int32_t> cases[] = {{60, 1092}, {1, 18}, {0, 0}, {90, 1638}};
    for (const auto& [seconds, ticks] : cases) {
        fax.SetDialWait(seconds);
        fax.SetDialRetryWait(seconds);
        // The cast assumes that this component's session is a TC12FaxData.
        EXPECT_EQ(static_cast<TC12FaxData*>(fax.Session())->CData->DialWait, ticks);
        EXPECT_EQ(fax.Session()->Data->RetryWait, static_cast<std::uint32_t>(ticks));
        EXPECT_EQ(fax.DialWait(), seconds);
        EXPECT_EQ(fax.DialRetryWait(), seconds);
    }
}

// fGetLineCoding reads the choice from the session, so the setter must write it through rather
// than only keeping it in the component. A requested ECM is stored as the character '1'.
TEST(SendComponent, TheLineChoiceReachesTheEngineAndTheSessionsComesBack)
{
    TApdTelvane fax;
    for (TLineCoding coding : {TLineCoding::MH, TLineCoding::MR, TLineCoding::MMR, TLineCoding::Auto}) {
        fax.SetLineCoding(coding);
        EXPECT_EQ(fGetLineCoding(fax.Session()), coding);
        EXPECT_EQ(fax.LineCoding(), coding);
    }
    fax.SetDesiredECM(true);
    EXPECT_EQ(static_cast<TC12FaxData*>(fax.Session())->CData->ECMChar, '1');
    // What the engine chose for the call is what the displays read.
    TC12AbsData& session = *static_cast<TC12FaxData*>(fax.Session())->CData;
    // These fields are written directly, standing in for what the engine sets during a call.
    session.SessionCoding = TLineCoding::MMR;
    session.SessionECM = true;
    const TFaxFacts facts = FaxFactsOf(fax);
    EXPECT_EQ(facts.SessionCoding, TLineCoding::MMR);
    EXPECT_TRUE(facts.SessionECM);
}

// Setting the list makes its first entry the fax file. Setting the file replaces the whole list
// with that one entry. A name longer than 255 characters is cut to 255.
TEST(SendComponent, FaxFileIsTheListsFirstEntry)
{
    TApdTelvane fax;
    fax.SetFaxFileList({"a.APF", "b.APF"});
    EXPECT_EQ(fax.GetFaxFile(), "a.APF");
    fax.SetFaxFile("c.APF");
    EXPECT_EQ(fax.FaxFileList(), std::vector<std::string>{"c.APF"});
    fax.SetFaxFile(std::string(300, 'x'));
    EXPECT_EQ(fax.GetFaxFile().size(), 255u);
}

// Components created under an owner link to the port, display and log already held by that owner,
// and the display and log link back to the fax. The port's serial settings are checked once the
// link exists: 19200 baud, 8 data bits, no parity, 1 stop bit, 8192-byte queues and RTS/CTS flow.
TEST(AbstractFax, LinksWhatItsOwnerHolds)
{
    TApdBaseComponent owner;
    auto* port = new TApdComPort(&owner);
    auto* status = new TApdFaxStatus(&owner);
    auto* log = new TApdFaxLog(&owner);
    auto* first = new TApdTelvane(&owner);
    EXPECT_EQ(first->ComPort(), port);
    EXPECT_EQ(first->StatusDisplay(), status);
    EXPECT_EQ(first->FaxLog(), log);
    EXPECT_EQ(status->Fax(), first);
    EXPECT_EQ(log->Fax(), first);
    EXPECT_EQ(port->Baud(), 19200);
    EXPECT_EQ(port->DataBits(), 8);
    EXPECT_EQ(port->StopBits(), 1);
    EXPECT_EQ(port->Parity(), pNone);
    EXPECT_EQ(port->InSize(), 8192u);
    EXPECT_EQ(port->OutSize(), 8192u);
    EXPECT_EQ(port->HWFlowOptions(), hwfUseRTS | hwfRequireCTS);
    // A second fax component shares the port but not the display or the log.
    auto* second = new TApdTelvane(&owner);
    EXPECT_EQ(second->ComPort(), port);
    EXPECT_EQ(second->StatusDisplay(), nullptr);
    EXPECT_EQ(second->FaxLog(), nullptr);
    // Freed components are unlinked.
    delete log;
    EXPECT_EQ(first->FaxLog(), nullptr);
    delete first;
    EXPECT_EQ(status->Fax(), nullptr);
}

// A fax with no owner has no port, so CheckPort throws EPortNotAssigned with its text and code.
// With a port whose automatic opening is off and which was never opened, it throws ECommNotOpen
// instead.
TEST(AbstractFax, CheckPortNamesWhatIsWrong)
{
    TApdTelvane lonely;
    try {
        lonely.CheckPort();
        FAIL() << "no exception";
    } catch (const EPortNotAssigned& e) {
        EXPECT_STREQ(e.what(), "ComPort component not assigned");
        EXPECT_EQ(e.ErrorCode(), ecPortNotAssigned);
    }
    TApdBaseComponent owner;
    auto* port = new TApdComPort(&owner);
    port->SetAutoOpen(false);
    TApdTelvane fax(&owner);
    EXPECT_THROW(fax.CheckPort(), ECommNotOpen);
}

// For status messages, wParam 1 means the first notification, 2 the last and 0 neither. Finish and
// error codes travel in wParam narrowed to 16 bits, and the handlers must still receive the
// original codes.
TEST(AbstractFax, StatusAndFinishMessagesReachTheEvents)
{
    ProbeFax fax;
    std::vector<std::pair<bool, bool>> statuses;
    std::vector<std::int32_t> finishes, errors;
    fax.OnFaxStatus = [&](TApdCustomAbstractFax*, bool first, bool last) { statuses.emplace_back(first, last); };
    fax.OnFaxFinish = [&](TApdCustomAbstractFax*, std::int32_t code) { finishes.push_back(code); };
    fax.OnFaxError = [&](TApdCustomAbstractFax*, std::int32_t code) { errors.push_back(code); };
    fax.post(FaxMsgStatus, 1);
    fax.post(FaxMsgStatus, 2);
    fax.post(FaxMsgStatus, 0);
    EXPECT_EQ(statuses, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false}}));
    fax.post(FaxMsgFinish, static_cast<std::uint16_t>(ecFaxBusy));
    fax.post(FaxMsgError, static_cast<std::uint16_t>(ecCancelRequested));
    EXPECT_EQ(finishes, std::vector<std::int32_t>{ecFaxBusy});
    EXPECT_EQ(errors, std::vector<std::int32_t>{ecCancelRequested});
    EXPECT_NO_THROW(fax.CancelFax()); // nothing runs
}

// With no OnFaxNext handler, the first request answers 1 and copies the phone number, fax file and
// cover file into the session data.
TEST(AbstractFax, NextFaxRequestsWithAndWithoutAHandler)
{
    ProbeFax fax;
    fax.SetPhoneNumber("123");
    fax.SetFaxFile("FAX.APF");
    fax.SetCoverFile("COVER.TXT");
    EXPECT_EQ(fax.post(FaxMsgNextFax, 0), 1);
    EXPECT_EQ(fax.Session()->Data->PhoneNum.str(), "123");
    EXPECT_EQ(fax.Session()->Data->FaxFileName.str(), "FAX.APF");
    EXPECT_EQ(fax.Session()->Data->CoverFile.str(), "COVER.TXT");
    EXPECT_EQ(fax.post(FaxMsgNextFax, 0), 0); // one fax per run

    // A handler that empties the phone number ends the run, answering 0. Afterwards both the phone
    // number and the fax file read empty in the component.
    fax.OnFaxNext = [](TApdCustomAbstractFax*, std::string& phone, std::string&, std::string&) { phone.clear(); };
    EXPECT_EQ(fax.post(FaxMsgNextFax, 0), 0);
    EXPECT_EQ(fax.PhoneNumber(), "");
    EXPECT_EQ(fax.GetFaxFile(), "");
}

// Each pass uses a fresh owner. During loading, a StatusInterval of 5 survives EndLoading only if
// the FakeProperty marker was also set. Without the marker the interval becomes 1.
TEST(AbstractFax, AStoredFormWithoutTheMarkerGetsStatusIntervalOne)
{
    for (const bool marker : {false, true}) {
        TApdBaseComponent owner;
        auto* fax = new TApdTelvane(&owner);
        owner.BeginLoading();
        fax->SetStatusInterval(5);
        if (marker)
            fax->SetFakeProperty(fax->FakeProperty());
        owner.EndLoading();
        EXPECT_EQ(fax->StatusInterval(), marker ? 5 : 1) << marker;
    }
}

// PrepareTapi sets TapiMode and points the device's port events at the fax component, so the close
// event reaches the fax. The original open handler is not called while the hooks are in place.
// UnprepareTapi clears TapiMode and gives that handler back, so the next open event counts.
TEST(AbstractFax, PrepareTapiHooksTheDevicesPortEventsAndGivesThemBack)
{
    TApdBaseComponent owner;
    auto* device = new TApdTapiDevice(&owner);
    int opened = 0;
    device->OnTapiPortOpen = [&](TApdTapiDevice*) { ++opened; };
    auto* fax = new TApdTelvane(&owner);
    fax->SetTapiDevice(device);
    fax->PrepareTapi();
    EXPECT_TRUE(fax->Session()->Data->TapiMode);
    device->OnTapiPortClose(device); // goes to the fax component, which has no close handler saved
    EXPECT_EQ(opened, 0);
    fax->UnprepareTapi();
    EXPECT_FALSE(fax->Session()->Data->TapiMode);
    device->OnTapiPortOpen(device);
    EXPECT_EQ(opened, 1);
}

// With no phone number, StartManualTransmit sets the number to "Manual" and sets the
// ManualTransmit flag before the port check throws.
TEST(SendComponent, ManualTransmitWithoutANumberDialsManual)
{
    TApdTelvane fax;
    EXPECT_THROW(fax.StartManualTransmit(), EPortNotAssigned);
    EXPECT_EQ(fax.PhoneNumber(), "Manual");
    EXPECT_TRUE(fax.Session()->Data->ManualTransmit);
}

} // namespace
