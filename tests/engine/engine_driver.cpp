/*
 * Runs one fax send of the engine on a serial device and records how it ended. run opens the port
 * and hands its dispatcher to the engine as the link. Engine messages go to Window::handle, which
 * answers next-fax requests from the recipient list, gathers log, error and finish codes, and
 * cancels at a chosen page. The Qt event loop is pumped until the finish message or the time
 * limit, and the header clock is sampled on each wake. The port's handler and lock file are
 * checked last, and then the engine is freed.
 */
#include "engine_driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <memory>

#include "fax/engine/awfax.h"
#include "fax/link/faxport.h"
#include "platform/messaging/notifywindow.h"
#include "platform/serial/comport.h"
#include "platform/serial/dispatcher.h"
#include "platform/serial/portlock.h"

namespace enginedrv {

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "engine_e2e";
    static char* argv[] = {name, nullptr};
    // The application is created once, and only when none exists yet; later calls, or a process
    // that already has an application, reuse QCoreApplication::instance().
    static QCoreApplication* instance = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return instance ? *instance : *QCoreApplication::instance();
}

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The window side of the session, on the GUI thread.
struct Window {
    TFaxRec* fax = nullptr;
    const Setup* setup = nullptr;
    std::vector<Recipient> recipients;
    std::size_t next = 0;
    int portHandle = 0;
    Result result;

    // FaxMsgNextFax returns 1 after handing over the next recipient and 0 once the list is used
    // up. With one recipient, the first request gets 1 and the second gets 0. Every request is
    // counted, answered or not.
    std::intptr_t handle(unsigned msg, std::uintptr_t wParam)
    {
        switch (msg) {
        case FaxMsgNextFax:
            ++result.requests;
            if (next >= recipients.size())
                return 0;
            afSetNextFax(fax, recipients[next].number, recipients[next].faxFile, recipients[next].coverFile);
            ++next;
            return 1;
        case FaxMsgStatus: maybeCancel(); return 0;
        case FaxMsgLog: result.logCodes.push_back(static_cast<int>(wParam)); return 0;
        case FaxMsgError: result.errors.push_back(static_cast<std::int16_t>(wParam)); return 0;
        case FaxMsgFinish:
            result.finished = true;
            result.code = static_cast<std::int16_t>(wParam);
            return 0;
        default: return 0;
        }
    }

    void maybeCancel()
    {
        // Only a positive page number arms the cancel. It fires at most once, and only while page
        // data is going out.
        if (setup->cancelOnPage <= 0 || result.cancelled || afGetFaxProgress(fax) != fpSendPage)
            return;
        std::int32_t pages = 0, page = 0, sent = 0, length = 0;
        fGetPageInfoC12(fax, pages, page, sent, length);
        if (page >= setup->cancelOnPage) {
            result.cancelled = true;
            // The port handle goes in the upper 16 bits of the parameter; handle 3, for example,
            // gives 0x30000.
            fFaxTransmit(FaxMsgCancel, 0, static_cast<std::int32_t>(static_cast<std::uint32_t>(portHandle) << 16));
        }
    }
};

void configure(TFaxRec* fax, const Setup& setup)
{
    fSetClassType(fax, setup.faxClass);
    fSetHeaderText(fax, setup.header);
    afSetConnectAttempts(fax, setup.connectAttempts, setup.retryWaitTicks);
    afOptionsOn(fax, setup.options);
    // The optional hook runs last, so it can override any setting made above.
    if (setup.configure)
        setup.configure(fax);
}

} // namespace

Result run(const std::string& device, const Setup& setup, std::vector<Recipient> recipients, std::chrono::seconds limit)
{
    app();
    Window w;
    w.setup = &setup;
    w.recipients = std::move(recipients);
    NotifyWindow window([&](unsigned msg, std::uintptr_t wParam, std::intptr_t) { return w.handle(msg, wParam); });
    NotifyFaxWindow faxWindow(window);

    TApdComPort com;
    com.SetDeviceName(device);
    if (!setup.dispatchLog.empty()) {
        com.SetLogName(setup.dispatchLog);
        com.SetLogging(tlOn);
    }
    com.SetOpen(true);
    DispatcherFaxLink link(*com.GetDispatcher());
    w.portHandle = link.Handle();

    TFaxRec* fax = nullptr;
    if (fInitC12Telvane(fax, Str20(setup.stationId), &link, &faxWindow) != 0)
        return w.result;
    w.fax = fax;
    configure(fax, setup);

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuNow();
    auto sampleClock = [&] {
        std::string now = afConvertHeaderString(fax, "$D $T");
        // Only a changed expansion is stored, so clocks holds each distinct time once, in the
        // order seen.
        if (w.result.clocks.empty() || w.result.clocks.back() != now)
            w.result.clocks.push_back(std::move(now));
    };
    sampleClock();
    afStartFax(fax, fPrepareFaxTransmit, fFaxTransmit);
    // The GUI thread sleeps until an event comes; the timer wakes it for the clock and the limit.
    QTimer tick;
    // The 100 ms interval bounds how far past the limit the loop can run while no engine event
    // arrives.
    tick.start(100);
    while (!w.result.finished && wall.elapsed() < std::chrono::milliseconds(limit).count()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sampleClock();
    }
    w.result.cpuSeconds = cpuNow() - cpu0;
    w.result.wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
    if (!w.result.finished)
        afStopFax(fax); // the run hung: leave nothing behind for the next test
    // This is read before fDoneC12Telvane, because that call releases the engine record.
    w.result.handlerLeft = !fax->Data->HandlerRegistered;
    w.result.remoteId = fGetRemoteID(fax);

    // The lock path is built while the port is still open, so the check after SetOpen(false) tests
    // whether closing removed the file.
    const std::filesystem::path lock = PortLock::LockDirectory() / PortLock::LockName(device);
    com.SetOpen(false);
    w.result.lockReleased = !std::filesystem::exists(lock);
    fDoneC12Telvane(fax);
    return w.result;
}

} // namespace enginedrv
