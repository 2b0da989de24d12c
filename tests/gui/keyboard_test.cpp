// The keyboard: Tab follows each window's visual order, and Enter presses the focused button.
#include "platform/widgets/bitbtn.h"
#include "platform/widgets/radiogroup.h"
#include "tests/gui/gui_fixture.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

namespace {

// The widgets Tab visits in `window`, in order; a radio group counts once (Tab enters it at its
// selected item).
QList<QWidget*> tabChain(QWidget* window)
{
    // Walks the focus chain from the window until it comes back to it. Widgets hidden within the
    // window and widgets Tab cannot reach are skipped. A radio button whose parent is a
    // TRadioGroup is replaced by its group, and repeats in a row are merged, so each group counts
    // once.
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        // isVisibleTo(window), not isVisible, so the chain is right even for windows that were
        // never shown.
        if (!w->isVisibleTo(window) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        QWidget* stop = w;
        if (qobject_cast<QRadioButton*>(w))
            if (auto* group = qobject_cast<TRadioGroup*>(w->parentWidget()))
                stop = group;
        if (chain.isEmpty() || chain.last() != stop)
            chain << stop;
    }
    return chain;
}

struct KeyboardTest : GuiTest {
};

// One stored entry, so no add dialog gets in the way. The fax list box is missing from the
// expected chain of the main window, so it must not take Tab focus.
TEST_F(KeyboardTest, TabFollowsTheVisualOrderInEveryWindow)
{
    Store("101\nAnn\n");
    TtvMain& main = CreateMain();
    EXPECT_EQ(tabChain(&main), (QList<QWidget*>{main.tvAdd, main.tvModify, main.tvDelete, main.tvStationID,
                                                main.tvHeader, main.tvSetting, main.Telvane, main.tvExit}));
    TtvSetup& setup = *forms.tvSetup;
    EXPECT_EQ(tabChain(&setup),
              (QList<QWidget*>{setup.tvModemInit, setup.tvFaxClass, setup.tvDialPrefix, setup.tvDialAttempts,
                               setup.tvRetryWait, setup.tvLineCoding, setup.tvEcm, setup.EnhText, setup.tvSelectComPort,
                               setup.tvOption, setup.flAction, setup.flCancel}));
    TtvFaxList& list = *forms.tvFaxList;
    EXPECT_EQ(tabChain(&list), (QList<QWidget*>{list.flPhoneNumber, list.flFileName, list.flAction, list.flCancel}));
    TtvOptionForm& options = *forms.tvOptionForm;
    EXPECT_EQ(tabChain(&options), (QList<QWidget*>{options.PositionRadioGroup, options.ResolutionRadioGroup,
                                                   options.WidthRadioGroup, options.OkBtn, options.CancelBtn}));
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonAndAddsFromAField)
{
    Store("101\nAnn\n");
    TtvMain& main = CreateMain();
    main.show();
    // With no row selected, Send has no recipient. Enter on the focused Send button must therefore
    // show exactly one message and open no dialog, which proves Enter did not trigger Add instead.
    main.tvFaxListBox->clearSelection();
    main.Telvane->setFocus();
    QTest::keyClick(main.Telvane, Qt::Key_Return);
    EXPECT_EQ(shownMessages.size(), 1); // Send ran (and asked for a recipient)
    EXPECT_TRUE(shownNames.isEmpty());  // the add dialog did not open

    main.tvStationID->setFocus();
    QTest::keyClick(main.tvStationID, Qt::Key_Return);
    EXPECT_EQ(shownNames.size(), 1); // Enter in a field adds, as before
}

// Enter on a focused Cancel must not accept the dialog. The dial prefix typed beforehand must then
// be missing from the stored settings.
TEST_F(KeyboardTest, EnterOnAFocusedCancelInTheSettingsStoresNothing)
{
    CreateMain();
    TtvSetup& setup = *forms.tvSetup;
    setup.FormShow();
    setup.tvDialPrefix->setText("0");
    int accepted = 0;
    QObject::connect(&setup, &QDialog::accepted, [&] { ++accepted; });
    setup.flCancel->setFocus();
    QTest::keyClick(setup.flCancel, Qt::Key_Return);
    EXPECT_EQ(accepted, 0);
    TRegistry reg;
    reg.OpenKey("Software\\RUV\\Telvane", true);
    EXPECT_FALSE(reg.ValueExists("DialPrefix"));
}

} // namespace
