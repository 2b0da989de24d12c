// Whole calls through telvane-vmodem: the engine on a real port (its dispatch thread), the
// remote fax machine behind the virtual modem, and the received image compared pixel for pixel.

#include "apf_fixture.h"
#include "vmodem_harness.h"

#include "fax/engine/awfax.h"
#include "fax/link/faxport.h"
#include "platform/dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

using namespace vmtest;

namespace {

// The component's window as a test plays it: answers on the calling thread, one message at a
// time, hands out the recipients and waits for the finish.
class TestWindow final : public TFaxWindow {
public:
    struct Recipient {
        std::string Number, FaxFile, CoverFile;
    };
    std::vector<Recipient> Recipients;

    std::optional<std::intptr_t> Send(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, int) override
    {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(msg, wParam);
        if (msg != FaxMsgNextFax)
            return 0;
        if (next_ >= Recipients.size())
            return 0;
        const auto& r = Recipients[next_++];
        afSetNextFax(reinterpret_cast<TFaxRec*>(lParam), r.Number, r.FaxFile, r.CoverFile);
        return 1;
    }
    void Post(unsigned msg, std::uintptr_t wParam, std::intptr_t) override
    {
        std::lock_guard lock(mutex_);
        if (msg == FaxMsgFinish) {
            finished_ = true;
            code_ = static_cast<std::int16_t>(wParam);
            cv_.notify_all();
        }
    }
    // The run's code, or nothing when it did not finish in time.
    std::optional<int> WaitFinish(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, limit, [&] { return finished_; }))
            return std::nullopt;
        return code_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<unsigned, std::uintptr_t>> messages_;
    std::size_t next_ = 0;
    bool finished_ = false;
    int code_ = 0;
};

// Codes a bitmap's rows with the engine's own line coder, margin 0, and ends the page.
std::string codePage(const Bitmap& page)
{
    TAbsFaxCvt* cvt = nullptr;
    acInitFaxConverter(cvt, nullptr, nullptr, nullptr, nullptr, "");
    acSetMargins(cvt, 0, 0);
    std::string data;
    std::vector<std::uint8_t> row(FaxLineBufferSize);
    for (int y = 0; y < page.rows; ++y) {
        std::fill(row.begin(), row.end(), 0);
        std::copy_n(page.bits.begin() + y * (page.width / 8), page.width / 8, row.begin());
        acCompressRasterLine(cvt, row.data());
        data.append(reinterpret_cast<const char*>(cvt->CodedLine.data()), cvt->CodeBytes);
    }
    std::uint8_t end[EndOfPageBytes];
    int len = 0;
    acMakeEndOfPage(cvt, end, len);
    data.append(reinterpret_cast<const char*>(end), len);
    acDoneFaxConverter(cvt);
    return data;
}

struct Call {
    int Code = 1;
    std::vector<TiffPage> Pages;
};

Call runCall(const vmtest::TempDir& dir, const std::vector<std::string>& vmodemArgs, const std::vector<Bitmap>& pages, ClassType cls)
{
    Call call;
    const std::string link = dir.path("modem"), tiff = dir.path("received.tif"), apf = dir.path("FAX.APF");
    std::vector<ApfPage> apfPages;
    for (const auto& page : pages)
        apfPages.push_back({apfFine, codePage(page)});
    WriteApf(apf, apfPages);

    VmodemProcess vmodem;
    std::vector<std::string> args{"--tiff", tiff, "--report", dir.path("report.json"), "--calls", "1"};
    args.insert(args.end(), vmodemArgs.begin(), vmodemArgs.end());
    EXPECT_TRUE(vmodem.start(link, args));

    TApdBaseDispatcher::Options options;
    options.Device = link;
    auto port = std::make_unique<TApdBaseDispatcher>(options);
    DispatcherFaxLink faxLink(*port);
    TestWindow window;
    window.Recipients = {{"5551234", apf, ""}};
    TFaxRec* fax = nullptr;
    fInitC12Telvane(fax, Str20("TELVANE TEST"), &faxLink, &window);
    fax->Data->ClassInUse = cls;
    afStartFax(fax, fPrepareFaxTransmit, fFaxTransmit);
    auto code = window.WaitFinish(std::chrono::seconds(180));
    EXPECT_TRUE(code.has_value()) << "the run did not finish";
    call.Code = code.value_or(1);
    port->WaitForDeliveries();
    fDoneC12Telvane(fax);
    port.reset();
    vmodem.wait(std::chrono::seconds(30));
    call.Pages = readTiff(tiff);
    return call;
}

// The received page: the engine's 8 blank rows, then exactly the page's rows.
void expectPage(const TiffPage& received, const Bitmap& sent)
{
    Bitmap expected = sent;
    expected.rows = sent.rows + PhysicalTopMargin;
    expected.bits.assign(PhysicalTopMargin * (sent.width / 8), 0);
    expected.bits.insert(expected.bits.end(), sent.bits.begin(), sent.bits.end());
    EXPECT_EQ(received.image.rows, expected.rows);
    EXPECT_TRUE(received.image.bits == expected.bits) << describeDifference(received.image, expected);
}

}  // namespace

TEST(EngineVmodem, Class1OnePage)
{
    vmtest::TempDir dir;
    Bitmap page = makeTestPage(200, 1);
    Call call = runCall(dir, {"--class", "1"}, {page}, ctDetect);
    EXPECT_EQ(call.Code, 0);
    ASSERT_EQ(call.Pages.size(), 1u);
    expectPage(call.Pages[0], page);
}
