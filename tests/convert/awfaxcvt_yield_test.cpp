/*
 * Checks that with coYield set, a quit request made during a conversion ends acConvert with
 * ecGotQuitMsg. The conversion runs inside the event loop from a zero-delay timer; the status
 * callback requests quit on the first progress message. The output callback counts page ends in a
 * static, because a capture-less lambda is needed for the function pointer.
 */
#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt.h"
#include "testpages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

TEST(PageLoop, QuitRequestedDuringAConversionEndsItWithGotQuitMsg)
{
    int argc = 1;
    char name[] = "awfaxcvt_yield_test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);

    TestPages pages{.pages = {{rasterRow(1728)}, {rasterRow(1728)}, {rasterRow(1728)}}};
    static int pageEnds;
    pageEnds = 0;
    int result = 1;
    QTimer::singleShot(0, [&] {
        TAbsFaxCvt* cvt = newTestConverter(pages);
        acOptionsOn(cvt, coYield);
        acSetStatusCallback(cvt, [](TAbsFaxCvt*, std::uint16_t flag, int, int) {
            if (flag == FaxCvtProgress)
                QCoreApplication::quit();
            return false;
        });
        result = acConvert(cvt, "in", [](TAbsFaxCvt*, const std::uint8_t*, int, bool endOfPage, bool) {
            pageEnds += endOfPage ? 1 : 0;
            return 0;
        });
        acDoneFaxConverter(cvt);
    });
    EXPECT_EQ(app.exec(), 0); // the quit request still ends the event loop
    EXPECT_EQ(result, ecGotQuitMsg);
    EXPECT_EQ(pageEnds, 1); // the first page is finished, then the yield sees the request
    EXPECT_EQ(pages.closed, 1);
}
