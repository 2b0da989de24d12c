/*
 * Checks that every window shows the expected captions, labels, buttons and radio-group items in
 * the English and the Simplified Chinese editions. A table of rows pairs a label for failure
 * messages with a getter and the text expected in each edition. Each getter is built from a
 * pointer to a form in TtvForms and a pointer to a widget of that form, and it reads through the
 * forms the fixture fills. The parameterised test shows and hides each window twice and compares
 * every row after each pass, so captioning must give the same texts when repeated. A second test
 * checks the add dialog's OK text for Add and then for Modify, using the fixture's record of each
 * dialog shown.
 */
#include "app/telvane2.h"
#include "app/telvane3.h"
#include "platform/widgets/bitbtn.h"
#include "platform/widgets/radiogroup.h"
#include "tests/gui/gui_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

namespace {

// Tries each widget kind in turn. The QAbstractButton cast covers push buttons and check boxes
// alike, and a group box gives its title. A widget of any other kind falls back to its window
// title, so an unexpected type shows up as a mismatch rather than a crash.
QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return w->windowTitle();
}

// One expectation. `what` names the row in a failure, `text` reads the current text from the
// forms, and the last two fields are the expected UTF-8 texts for each edition.
struct Row {
    const char* what;
    std::function<QString(TtvForms&)> text;
    const char* english;
    const char* chinese;
};

// The form is looked up through the member pointer on each call, not when the table is built. This
// keeps the static table usable for the new forms that each test creates.
template <typename Form, typename Member>
std::function<QString(TtvForms&)> control(std::unique_ptr<Form> TtvForms::*form, Member member)
{
    return [form, member](TtvForms& f) { return textOf((f.*form).get()->*member); };
}

// Like `control`, but reads the form's own window title instead of a widget's text.
template <typename Form>
std::function<QString(TtvForms&)> title(std::unique_ptr<Form> TtvForms::*form)
{
    return [form](TtvForms& f) { return (f.*form)->windowTitle(); };
}

// Reads item `j` of a TRadioGroup member of the form. The pointers and `j` are captured by value,
// so the getter outlives this call.
template <typename Form>
std::function<QString(TtvForms&)> item(std::unique_ptr<Form> TtvForms::*form, TRadioGroup* Form::*group, int j)
{
    return [=](TtvForms& f) { return ((f.*form).get()->*group)->Items().value(j); };
}

// The table is built once, on first use, and shared by every test instance. Rows marked hidden or
// design text are still checked. Rows whose two expected texts are equal check that switching the
// edition leaves those texts as they are.
const std::vector<Row>& rows()
{
    using F = TtvForms;
    static const std::vector<Row> table = {
        {"add dialog caption", title(&F::tvFaxList), "Add/modify faxes", "增加/修改传真"},
        {"Label3", control(&F::tvFaxList, &TtvFaxList::Label3), "&Phone number:", "(&P)电话号码："},
        {"Label2 (hidden)", control(&F::tvFaxList, &TtvFaxList::Label2), "&Cover file name:", "(&C)封面文件名："},
        {"Label1", control(&F::tvFaxList, &TtvFaxList::Label1), "&Recipient name:", "(&R)接收者姓名："},
        {"flCancel", control(&F::tvFaxList, &TtvFaxList::flCancel), "&Cancel", "(&C)取消"},
        {"flAction (Tag 0)", control(&F::tvFaxList, &TtvFaxList::flAction), "kept", "kept"},

        {"main caption", title(&F::tvMain), "Telvane", "发送传真"},
        {"GroupBox1", control(&F::tvMain, &TtvMain::GroupBox1), "Fax To :", "传真到："},
        {"Label1", control(&F::tvMain, &TtvMain::Label1), "Phone Number", "电话号码"},
        {"Label4", control(&F::tvMain, &TtvMain::Label4), "Recipient", "接收者"},
        {"Label3", control(&F::tvMain, &TtvMain::Label3), "Station &ID:", "(&I)位置编号："},
        {"Label2", control(&F::tvMain, &TtvMain::Label2), "Fax &header:", "(&H)传真头："},
        {"tvAdd", control(&F::tvMain, &TtvMain::tvAdd), "&Add", "(&A)增加"},
        {"tvModify", control(&F::tvMain, &TtvMain::tvModify), "&Modify", "(&M)修改"},
        {"tvDelete", control(&F::tvMain, &TtvMain::tvDelete), "&Delete", "(&D)删除"},
        {"CvrFontBtn (hidden)", control(&F::tvMain, &TtvMain::CvrFontBtn), "Cover Font", "封面字体"},
        {"HdrFontBtn (hidden)", control(&F::tvMain, &TtvMain::HdrFontBtn), "Header Font", "头字体"},
        {"tvSetting", control(&F::tvMain, &TtvMain::tvSetting), "Setting", "设置"},
        {"Telvane (Send)", control(&F::tvMain, &TtvMain::Telvane), "&Send faxes", "发送传真"},
        {"tvExit", control(&F::tvMain, &TtvMain::tvExit), "E&xit", "(&X)退出"},
        {"tvStationID (design text)", control(&F::tvMain, &TtvMain::tvStationID), "Kelmora Z310", "Kelmora Z310"},
        {"tvHeader (design text)", control(&F::tvMain, &TtvMain::tvHeader),
         "To : $R          $D $T                      From : $I ",
         "To : $R          $D $T                      From : $I "},

        {"options caption", title(&F::tvOptionForm), "Fax conversion options", "传真变换选项"},
        {"PositionRadioGroup", control(&F::tvOptionForm, &TtvOptionForm::PositionRadioGroup), "Positioning", "位置"},
        {"position 0", item(&F::tvOptionForm, &TtvOptionForm::PositionRadioGroup, 0), "&Centered", "(&C)正中"},
        {"position 1", item(&F::tvOptionForm, &TtvOptionForm::PositionRadioGroup, 1), "&Left justified", "(&L)左对齐"},
        {"ResolutionRadioGroup", control(&F::tvOptionForm, &TtvOptionForm::ResolutionRadioGroup), "Resolution",
         "分辨率"},
        {"resolution 0", item(&F::tvOptionForm, &TtvOptionForm::ResolutionRadioGroup, 0),
         "&Standard resolution (200 x 100 dpi)", "(&S)标准分辨率(200 x 100 dpi)"},
        {"resolution 1", item(&F::tvOptionForm, &TtvOptionForm::ResolutionRadioGroup, 1),
         "&High resolution (200 x 200 dpi)", "(&H)高分辨率(200 x 200 dpi)"},
        {"WidthRadioGroup", control(&F::tvOptionForm, &TtvOptionForm::WidthRadioGroup), "Fax width", "传真宽度"},
        {"width 0", item(&F::tvOptionForm, &TtvOptionForm::WidthRadioGroup, 0),
         "No&rmal width fax (1728 pixels per line)", "(&R)正常宽度传真(每行1728象素)"},
        {"width 1", item(&F::tvOptionForm, &TtvOptionForm::WidthRadioGroup, 1), "&Wide fax (2048 pixels per line)",
         "(&W)宽传真(每行2048象素)"},
        {"OkBtn", control(&F::tvOptionForm, &TtvOptionForm::OkBtn), "Ok", "确定"},
        {"CancelBtn", control(&F::tvOptionForm, &TtvOptionForm::CancelBtn), "Cancel", "取消"},

        {"settings caption", title(&F::tvSetup), "Setting", "设置"},
        {"EnhText", control(&F::tvSetup, &TtvSetup::EnhText), "Use Enhanced Text for Fax Headers and Cover Page",
         "传真头和封面选用大字体"},
        {"Label1", control(&F::tvSetup, &TtvSetup::Label1),
         "&Modem initialization string:", "(&M)调制解调器初始化字符串："},
        {"tvFaxClass", control(&F::tvSetup, &TtvSetup::tvFaxClass), "Fax &class", "(&C)传真类型"},
        {"class 0", item(&F::tvSetup, &TtvSetup::tvFaxClass, 0), "auto detect", "自动检测"},
        {"class 1", item(&F::tvSetup, &TtvSetup::tvFaxClass, 1), "class 1", "类型 1"},
        {"class 2", item(&F::tvSetup, &TtvSetup::tvFaxClass, 2), "class 2", "类型 2"},
        {"class 3", item(&F::tvSetup, &TtvSetup::tvFaxClass, 3), "class 2.0", "类型 2.0"},
        {"tvLineCoding", control(&F::tvSetup, &TtvSetup::tvLineCoding), "&Line coding", "(&L)线路编码"},
        {"coding 0", item(&F::tvSetup, &TtvSetup::tvLineCoding, 0), "auto (the best the remote offers)",
         "自动（对方支持的最佳方式）"},
        {"coding 3", item(&F::tvSetup, &TtvSetup::tvLineCoding, 3), "MMR (needs error correction)", "MMR（需要纠错）"},
        {"tvEcm", control(&F::tvSetup, &TtvSetup::tvEcm), "Use &error correction (ECM) when the remote offers it",
         "(&E)对方支持时使用纠错（ECM）"},
        {"Label4", control(&F::tvSetup, &TtvSetup::Label4), "&Dial prefix:", "(&D)拨号前缀："},
        {"tvSelectComPort", control(&F::tvSetup, &TtvSetup::tvSelectComPort), "Select &port", "(&P)端口选择"},
        {"tvOption", control(&F::tvSetup, &TtvSetup::tvOption), "&Option", "(&O)选项"},
        {"Label5", control(&F::tvSetup, &TtvSetup::Label5), "Dial a&ttempts:", "(&T)拨号尝试："},
        {"Label6", control(&F::tvSetup, &TtvSetup::Label6), "Retry &wait:", "(&W)重试等待："},
        {"flAction", control(&F::tvSetup, &TtvSetup::flAction), "&OK", "(&O)确定"},
        {"flCancel", control(&F::tvSetup, &TtvSetup::flCancel), "&Cancel", "(&C)取消"},
        {"tvDialAttempts (design text)", control(&F::tvSetup, &TtvSetup::tvDialAttempts), "5", "5"},
        {"tvRetryWait (design text)", control(&F::tvSetup, &TtvSetup::tvRetryWait), "30", "30"},
    };
    return table;
}

} // namespace

// Gives googletest a readable name for the parameter in failure messages. Any value other than
// English prints as SimplifiedChinese.
void PrintTo(EditionLanguage language, std::ostream* os)
{
    *os << (language == EditionLanguage::English ? "English" : "SimplifiedChinese");
}

namespace {

// Built on GuiTest, so each edition gets a fresh configuration folder and a fresh set of windows.
struct Captions : GuiTest, ::testing::WithParamInterface<EditionLanguage> {
};

} // namespace

TEST_P(Captions, EveryWindowInTheEdition)
{
    // Set before CreateMain, so both building and showing the windows see this edition.
    setEditionLanguage(GetParam());
    TtvMain& main = CreateMain();
    main.show(); // nothing stored: the add dialog names its button first
    // This runs after show, which has already opened the add dialog once because nothing is
    // stored. The flAction row then expects "kept", proving that merely showing the dialog later
    // does not rename its button.
    forms.tvFaxList->flAction->setText("kept");
    // Each window captions itself when shown; showing twice gives the same texts.
    for (int pass = 0; pass < 2; ++pass) {
        // The main window is in this list even though it is already shown. Each show runs that
        // window's own captioning, and hide returns it to the state before.
        for (QWidget* w : std::initializer_list<QWidget*>{&main, forms.tvFaxList.get(), forms.tvSetup.get(),
                                                          forms.tvOptionForm.get()}) {
            w->show();
            w->hide();
        }
        // Every row is checked after each pass. A caption that comes out differently on the second
        // show therefore fails under its row's label.
        for (const Row& row : rows()) {
            const char* expected = GetParam() == EditionLanguage::English ? row.english : row.chinese;
            EXPECT_EQ(row.text(forms), QString::fromUtf8(expected)) << row.what;
        }
    }
    // Restores English, so later tests do not start in this edition.
    setEditionLanguage(EditionLanguage::English);
}

// Runs the suite once per edition. The name generator must return a valid test name, hence the
// words without spaces.
INSTANTIATE_TEST_SUITE_P(Editions, Captions,
                         ::testing::Values(EditionLanguage::English, EditionLanguage::SimplifiedChinese),
                         [](const auto& info) {
                             return info.param == EditionLanguage::English ? std::string("English")
                                                                           : std::string("SimplifiedChinese");
                         });

// The Chinese edition checks the OK text for Add and then for Modify. shownAction records
// flAction's text at each modal show, so the list must follow the order of the calls.
TEST_F(GuiTest, AddDialogButtonNamesTheAction)
{
    setEditionLanguage(EditionLanguage::SimplifiedChinese);
    // One stored entry, so show opens no add dialog and row 0 exists for Modify.
    Store("101\nAnn\n");
    TtvMain& main = CreateMain();
    main.show();
    main.tvAddClick();
    Select(main, 0);
    main.tvModifyClick();
    EXPECT_EQ(shownAction, (QStringList{QString::fromUtf8("(&A)增加"), QString::fromUtf8("(&M)修改")}));
    setEditionLanguage(EditionLanguage::English);
}
