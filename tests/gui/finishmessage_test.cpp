// The message at the end of a run: the result's own text, and for a result the user can act on,
// what happened and what to do, in the edition's language.
#include "app/finishmessage.h"
#include "app/forms.h"
#include "app/startup.h"
#include "base/adexcept_codes.h"
#include "base/edition.h"
#include "fax/messages/resultadvice.h"
#include "platform/widgets/okmessagebox.h"
#include "tests/foundation/scoped_config_home.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Restores English after each test, whatever edition the test switched to.
struct EditionTest : ::testing::Test {
    ~EditionTest() override { setEditionLanguage(EditionLanguage::English); }
};

TEST_F(EditionTest, ResultsTheUserCanActOnSayWhatHappenedAndWhatToDo)
{
    // Each case gives an edition, a result code and the whole text: the "Finished: " prefix or its
    // translation, the result's own text, and, for codes with advice, a newline and that advice.
    // Each part is translated on its own. In the Chinese edition the ecDeviceRead result text
    // stays English while the prefix and the advice are translated.
    const struct {
        EditionLanguage language;
        int code;
        QString message;
    } cases[] = {
        {EditionLanguage::English, ecDeviceRead,
         "Finished: Device read error\nThe modem stopped answering; check that it is plugged in and switched on."},
        {EditionLanguage::English, ecFaxNoDialTone,
         "Finished: No dial tone\nThe modem heard no dial tone; check that the telephone line is plugged into the "
         "modem and works."},
        {EditionLanguage::English, ecNoAnswer,
         "Finished: Remote fax did not answer\nNobody answered; check the number, or send again later."},
        {EditionLanguage::English, ecFaxPageError,
         "Finished: Fax failed at page end\nThe remote fax machine refused the page; send it again, perhaps in "
         "standard resolution (Setting, Option)."},
        {EditionLanguage::SimplifiedChinese, ecDeviceRead,
         QString::fromUtf8("完成: Device read error\n调制解调器已停止应答；请检查它是否已连接并打开。")},
        {EditionLanguage::SimplifiedChinese, ecFaxNoDialTone,
         QString::fromUtf8("完成: 没有拨号音\n调制解调器没有听到拨号音；请检查电话线是否已连接到调制解调器并且可用。")},
        // Nothing to add to success, or to the user's own cancel.
        {EditionLanguage::English, ecOK, "Finished: OK"},
        {EditionLanguage::English, ecCancelRequested, "Finished: Cancel requested"},
    };
    for (const auto& c : cases) {
        setEditionLanguage(c.language);
        // The code is streamed with a failure to name the case.
        EXPECT_EQ(FinishMessage(c.code, {}), c.message) << c.code;
    }
}

TEST_F(EditionTest, EveryAdviceHasItsTextInBothEditions)
{
    // Walks every advice entry in both editions. The second check shows that a negated code gets
    // the same advice as the code itself.
    for (const TResultAdvice& advice : kResultAdvice)
        for (EditionLanguage language : {EditionLanguage::English, EditionLanguage::SimplifiedChinese}) {
            setEditionLanguage(language);
            EXPECT_FALSE(ResultAdvice(advice.Code).isEmpty()) << advice.Code;
            EXPECT_EQ(ResultAdvice(-advice.Code), ResultAdvice(advice.Code)) << "the sign does not count";
        }
}

TEST_F(EditionTest, MessageBoxesCarryTheProgramsCaptionAndTheEditionsOk)
{
    // Gives the forms created below a fresh configuration folder.
    ScopedConfigHome home;
    for (const auto& [language, caption, ok] :
         {std::tuple{EditionLanguage::English, QString("Telvane"), QString("OK")},
          std::tuple{EditionLanguage::SimplifiedChinese, QString::fromUtf8("发送传真"), QString::fromUtf8("确定")}}) {
        setEditionLanguage(language);
        // Fresh forms for each edition, made before the box is prepared. The box's caption and OK
        // text are expected to follow the edition just set.
        TtvForms forms;
        CreateForms(forms, TStartupMode::SetupOnly, {});
        QMessageBox box;
        PrepareOkMessageBox(box, QMessageBox::NoIcon, FinishMessage(ecOK, {}));
        EXPECT_EQ(box.windowTitle(), caption);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), ok);
    }
}

} // namespace
