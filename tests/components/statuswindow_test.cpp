/*
 * Tests the standard fax status window and the status component that owns it, in both editions.
 * captionsOf reads a panel's left-aligned caption labels, and ShowTexts fills the right-aligned
 * value fields and the page progress bar. UpdateDisplay on the component shows the window on a
 * run's first notification, clearing every field first, and hides it on the last. The edition
 * language is a global setting, so tests that switch it set English back before they end, because
 * other tests compare English texts.
 */
#include "fax/window/adfstat.h"

#include "base/edition.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The caption labels of a panel, top to bottom.
QStringList captionsOf(const QGroupBox* panel)
{
    // Value fields are right-aligned labels in the same panel, so skipping AlignRight leaves only
    // the captions. The order relies on findChildren returning the labels in the order they were
    // created, which must match the order on screen.
    QStringList captions;
    for (const QLabel* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!(label->alignment() & Qt::AlignRight))
            captions << label->text();
    return captions;
}

// One edition's expected caption lists, one list per panel, and the text of its cancel button.
struct EditionCase {
    EditionLanguage language;
    std::vector<QStringList> panels;
    QString cancel;
};

// Window size and meter geometry are the same in both editions, and only the texts change. The
// meter must sit inside the sixth panel (index 5) at that exact rectangle.
TEST(StatusWindow, SixPanelsWithTheEditionsLabels)
{
    const EditionCase cases[] = {
        {EditionLanguage::English,
         {{"Phone number:", "Fax file name:", "Cover file name:", "Total pages:", "Dial attempt:"},
          {"Remote ID:", "Connect BPS:", "Resolution:", "Width:", "Error control:", "Coding:"},
          {"Current page:", "Page length:"},
          {"Bytes transferred:", "Elapsed time:"},
          {"Status:"},
          {"Page progress:"}},
         "Cancel"},
        {EditionLanguage::SimplifiedChinese,
         {{"电话号码:", "传真文件名:", "封面文件名:", "总页数:", "拨号次数:"},
          {"远程ID:", "连接BPS:", "分辨率:", "宽度:", "错误控制:", "编码:"},
          {"当前页:", "页长:"},
          {"传输字节:", "共用时间:"},
          {"状态:"},
          {"页进度:"}},
         "取消"},
    };
    for (const EditionCase& c : cases) {
        setEditionLanguage(c.language);
        TStandardFaxDisplay window;
        EXPECT_EQ(window.size(), QSize(529, 313));
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(captionsOf(window.Panel(p)), c.panels[p]) << "panel " << p + 1;
        EXPECT_EQ(window.CancelButton()->text(), c.cancel);
        EXPECT_EQ(window.Meter()->geometry(), QRect(99, 7, 406, 20));
        EXPECT_EQ(window.Meter()->parentWidget(), window.Panel(5));
    }
    // Restores the default edition, because the other tests compare English texts.
    setEditionLanguage(EditionLanguage::English);
}

// ShowTexts copies each text into its own field. When ProgressVisible is false the meter is hidden
// and " N/A" is appended to the caption rather than the caption being hidden.
TEST(StatusWindow, ValuesAreRightAlignedInTheirFields)
{
    TStandardFaxDisplay window;
    TFaxStatusTexts t;
    t.PhoneNumber = "555-0100";
    t.ErrorControl = "on";
    t.LineCoding = "MMR";
    t.Status = "Sending page data";
    t.PageProgress = 42;
    window.ShowTexts(t);
    EXPECT_EQ(window.Field(TStandardFaxDisplay::fsPhoneNumber)->text(), "555-0100");
    EXPECT_TRUE(window.Field(TStandardFaxDisplay::fsPhoneNumber)->alignment() & Qt::AlignRight);
    EXPECT_EQ(window.Field(TStandardFaxDisplay::fsStatusMsg)->text(), "Sending page data");
    EXPECT_EQ(window.Field(TStandardFaxDisplay::fsErrorControl)->text(), "on");
    EXPECT_EQ(window.Field(TStandardFaxDisplay::fsLineCoding)->text(), "MMR");
    EXPECT_EQ(window.Field(TStandardFaxDisplay::fsLineCoding)->parentWidget(), window.Panel(1));
    EXPECT_EQ(window.Meter()->value(), 42);
    EXPECT_EQ(window.ProgressCaption()->text(), "Page progress:");

    t.ProgressVisible = false;
    window.ShowTexts(t);
    EXPECT_TRUE(window.Meter()->isHidden());
    EXPECT_EQ(window.ProgressCaption()->text(), "Page progress: N/A");
}

// A new component starts hidden, centred on screen and titled "Fax Status". SetCaption also
// renames the window that is already built.
TEST(StatusWindow, ANewStatusComponentIsHiddenCentredAndTitled)
{
    TApdFaxStatus status;
    EXPECT_EQ(status.Caption(), "Fax Status");
    EXPECT_EQ(status.Display()->windowTitle(), "Fax Status");
    EXPECT_EQ(status.Position(), poScreenCenter);
    EXPECT_TRUE(status.Ctl3D());
    EXPECT_FALSE(status.Visible());
    EXPECT_FALSE(status.Display()->isVisible());

    status.SetCaption("Sending");
    EXPECT_EQ(status.Display()->windowTitle(), "Sending");
    // The first notification of a run shows the window, the last hides it.
    status.UpdateDisplay(true, false);
    EXPECT_TRUE(status.Display()->isVisible());
    EXPECT_TRUE(status.Visible());
    status.UpdateDisplay(false, true);
    EXPECT_FALSE(status.Display()->isVisible());
    // Cancel without a fax component does nothing.
    EXPECT_NO_THROW(status.Display()->CancelClick());
}

} // namespace

namespace {

// The window is first filled with a previous run's values. The first notification must blank all
// FieldCount fields and reset the meter to 0.
TEST(StatusWindow, ARunStartsWithEmptyFieldsAndAFinishingPageRunsTheBarAsBusy)
{
    TApdFaxStatus status;
    TStandardFaxDisplay& window = *status.Display();
    TFaxStatusTexts last;
    last.RemoteID = "PREVIOUS";
    last.Status = "User abort";
    last.PageProgress = 60;
    window.ShowTexts(last);
    status.UpdateDisplay(true, false);
    for (int f = 0; f < TStandardFaxDisplay::FieldCount; ++f)
        EXPECT_EQ(window.Field(static_cast<TStandardFaxDisplay::TField>(f))->text(), "") << f;
    EXPECT_EQ(window.Meter()->value(), 0);

    TFaxStatusTexts finishing;
    finishing.PageProgress = 100;
    finishing.PageFinishing = true;
    window.ShowTexts(finishing);
    // Setting the maximum to 0 puts QProgressBar into its busy mode. Clearing PageFinishing must
    // restore the maximum of 100 before the value is shown.
    EXPECT_EQ(window.Meter()->maximum(), 0); // no count: the bar shows activity
    finishing.PageFinishing = false;
    window.ShowTexts(finishing);
    EXPECT_EQ(window.Meter()->maximum(), 100);
    EXPECT_EQ(window.Meter()->value(), 100);
    // Hides the window again at the end of the test.
    status.UpdateDisplay(false, true);
}

} // namespace
