// The settings dialog, the conversion options dialog and the stored settings a send run applies.
#include "app/storedsettings.h"
#include "fax/components/adfax.h"
#include "fax/engine/awfax.h"
#include "platform/devices/tapidevice.h"
#include "platform/widgets/radiogroup.h"
#include "tests/gui/gui_fixture.h"

#include <QCheckBox>
#include <QLabel>

#include <variant>

namespace {

using StoredValue = std::variant<QString, int>;

// Fixture for the settings and options dialogs. It captures the dialog's message boxes and scripts
// the options dialog through `OnOptions`. Its static helpers read and write the settings key
// directly, so a test can plant stored values before the dialog or the run reads them, and can
// check exactly what OK wrote.
struct SettingsTest : GuiTest {
    // Each entry is the box text, with " (error)" appended when the icon is Error. One string
    // comparison then checks both the wording and the severity.
    QStringList messages; // message boxes shown by the settings dialog
    // What the user does in the options dialog; default: cancel.
    std::function<int(TtvOptionForm&)> OnOptions = [](TtvOptionForm&) { return int(QDialog::Rejected); };

    // Builds the forms through `CreateMain` and returns the setup dialog they own. Its two hooks
    // are replaced so that nothing blocks: messages are collected, and modal dialogs are answered
    // without being shown.
    TtvSetup& CreateSetup()
    {
        CreateMain();
        TtvSetup& setup = *forms.tvSetup;
        setup.ShowMessage = [this](const QString& text, TMessageIcon icon) {
            messages << text + (icon == TMessageIcon::Error ? QStringLiteral(" (error)") : QString());
        };
        // Only the options dialog is passed to `OnOptions`. Any other modal dialog counts as
        // rejected, so an unexpected dialog cannot store anything.
        setup.ShowModal = [this](QDialog& dialog) {
            auto* options = qobject_cast<TtvOptionForm*>(&dialog);
            return options ? OnOptions(*options) : int(QDialog::Rejected);
        };
        return setup;
    }

    // The variant picks `WriteString` or `WriteInteger`. This lets a test plant a value of the
    // type the code expects, or one of the wrong type, such as a string under EnhText.
    static void StoreValue(const QString& name, const StoredValue& value)
    {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        if (const auto* text = std::get_if<QString>(&value))
            reg.WriteString(name, *text);
        else
            reg.WriteInteger(name, std::get<int>(value));
    }

    // The stored value as text ("<absent>", the string, or "int N").
    static QString StoredAt(const QString& name)
    {
        TRegistry reg;
        reg.OpenKey(kSettingsKey, true);
        if (!reg.ValueExists(name))
            return QStringLiteral("<absent>");
        // Integer is tried first. A value stored as a string makes `ReadInteger` throw
        // `ERegistryException`, and the text itself is returned instead. So an integer comes back
        // as "int 3" and a stored string "3" comes back as plain "3".
        try {
            return QStringLiteral("int %1").arg(reg.ReadInteger(name));
        } catch (const ERegistryException&) {
            return reg.ReadString(name);
        }
    }
};

// With an empty store, the dialog fields, the struct read for a run, and the converter it
// configures must all show the same defaults.
TEST_F(SettingsTest, NothingStoredGivesTheDefaultsInTheDialogAndTheRun)
{
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    EXPECT_EQ(setup.tvDialPrefix->text(), "");
    EXPECT_EQ(setup.tvModemInit->text(), "");
    EXPECT_EQ(setup.tvDialAttempts->text(), "5");
    EXPECT_EQ(setup.tvRetryWait->text(), "30");
    EXPECT_EQ(setup.tvFaxClass->ItemIndex(), 0);
    EXPECT_FALSE(setup.EnhText->isChecked());
    EXPECT_EQ(setup.tvLineCoding->ItemIndex(), 0);
    EXPECT_TRUE(setup.tvEcm->isChecked() && setup.tvEcm->isEnabled());

    const TStoredSettings s = ReadStoredSettings();
    // Comparing with a default-constructed struct proves that the struct's member defaults match
    // the values used when a name is absent.
    EXPECT_EQ(s, TStoredSettings{});
    EXPECT_EQ(s.DialAttempts, 5);
    EXPECT_EQ(s.DialRetryWait, 30);
    EXPECT_EQ(s.FaxClassItem, 0); // auto detect
    EXPECT_EQ(s.LineCoding, TLineCoding::Auto);
    EXPECT_TRUE(s.Ecm);

    // The converter starts with `coDoubleWidth`, which is missing afterwards. So the applied flag
    // set does not keep what the converter held before; `coYield` is in both sets.
    TApdFaxConverter converter;
    converter.SetOptions(coDoubleWidth | coYield);
    ApplyToConverter(s, converter);
    EXPECT_EQ(converter.Options(), coCenterImage | coHalfHeight | coYield | coYieldOften);
    EXPECT_EQ(converter.Resolution, frNormal);
    EXPECT_EQ(converter.Width, fwNormal);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(exceptions.isEmpty());
}

TEST_F(SettingsTest, OkStoresEveryFieldAndTheRunReadsThemBack)
{
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    setup.tvDialPrefix->setText("9,");
    setup.tvModemInit->setText("ATX3");
    setup.tvDialAttempts->setText("3");
    setup.tvRetryWait->setText("45");
    setup.tvFaxClass->SetItemIndex(2);
    setup.EnhText->setChecked(true);
    setup.tvLineCoding->SetItemIndex(2);
    setup.tvEcm->setChecked(false);
    // `flActionClick` is OK. It writes every field and accepts the dialog.
    setup.flActionClick();
    EXPECT_EQ(setup.result(), QDialog::Accepted);

    EXPECT_EQ(StoredAt("DialPrefix"), "9,");
    EXPECT_EQ(StoredAt("ModemInit"), "ATX3");
    // The two number fields are stored as strings, which is why there is no "int" prefix. Class,
    // enhanced text, line coding and ECM are stored as integers, with a checked box as 1 and an
    // unchecked one as 0.
    EXPECT_EQ(StoredAt("DialAttempts"), "3");
    EXPECT_EQ(StoredAt("RetryWait"), "45");
    EXPECT_EQ(StoredAt("FaxClass"), "int 2");
    EXPECT_EQ(StoredAt("EnhText"), "int 1");
    EXPECT_EQ(StoredAt("LineCoding"), "int 2");
    EXPECT_EQ(StoredAt("ECM"), "int 0");

    const TStoredSettings s = ReadStoredSettings();
    EXPECT_EQ(s.DialPrefix, "9,");
    EXPECT_EQ(s.ModemInit, "ATX3");
    EXPECT_EQ(s.DialAttempts, 3);
    EXPECT_EQ(s.DialRetryWait, 45);
    EXPECT_EQ(s.FaxClassItem, 2);
    EXPECT_TRUE(s.EnhText);
    // Line coding item 2 maps to MR. Other tests in this file show item 1 as MH, item 0 as Auto,
    // and item 3 as the MMR item that forces ECM.
    EXPECT_EQ(s.LineCoding, TLineCoding::MR);
    EXPECT_FALSE(s.Ecm);
    // The run hands the line's choice to the send component, which hands it to the engine.
    TtvMain& main = *forms.tvMain;
    // `ApplyStoredSettings` pushes the struct into `ApdTelvane1`. The session's line coding and
    // the desired ECM are then read back from the component.
    main.ApplyStoredSettings(s);
    EXPECT_EQ(fGetLineCoding(main.ApdTelvane1->Session()), TLineCoding::MR);
    EXPECT_FALSE(main.ApdTelvane1->DesiredECM());

    // A second showing reloads what was stored, also after the fields were changed meanwhile.
    setup.tvDialPrefix->setText("changed");
    setup.FormShow();
    EXPECT_EQ(setup.tvDialPrefix->text(), "9,");
    EXPECT_TRUE(setup.EnhText->isChecked());
}

// Selecting MMR (item 3) checks ECM and disables it, even though the stored ECM was 0. Leaving MMR
// enables the box again but leaves it checked, so it must be cleared by hand before OK stores 0.
TEST_F(SettingsTest, MmrKeepsErrorCorrectionOn)
{
    TtvSetup& setup = CreateSetup();
    StoreValue("ECM", 0);
    setup.FormShow();
    EXPECT_FALSE(setup.tvEcm->isChecked());
    setup.tvLineCoding->SetItemIndex(3);
    EXPECT_TRUE(setup.tvEcm->isChecked());
    EXPECT_FALSE(setup.tvEcm->isEnabled());
    setup.tvLineCoding->SetItemIndex(1);
    EXPECT_TRUE(setup.tvEcm->isEnabled());
    setup.tvEcm->setChecked(false);
    setup.flActionClick();
    EXPECT_EQ(ReadStoredSettings().LineCoding, TLineCoding::MH);
    EXPECT_FALSE(ReadStoredSettings().Ecm);
    // A stored item outside the group is auto.
    StoreValue("LineCoding", 7);
    EXPECT_EQ(ReadStoredSettings().LineCoding, TLineCoding::Auto);
}

TEST_F(SettingsTest, EmptyNumberFieldsStoreTheirDefaults)
{
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    setup.tvDialAttempts->clear();
    setup.tvRetryWait->clear();
    // No message appears while a field is empty. On OK, the empty fields are stored as their
    // defaults, "5" and "30", as strings.
    EXPECT_TRUE(messages.isEmpty()); // an empty field is allowed while typing
    setup.flActionClick();
    EXPECT_EQ(StoredAt("DialAttempts"), "5");
    EXPECT_EQ(StoredAt("RetryWait"), "30");
}

TEST_F(SettingsTest, ALetterInANumberFieldIsRefusedAndTheDefaultPutBack)
{
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    // Text that does not parse as a whole number is replaced at once by the field's default, with
    // one error box. For example, "7x" becomes "5" and "1 0" becomes "30". "-2" parses, so it
    // stays and no box appears; the expected list is chosen by comparing `after` with `typed`.
    const struct {
        QLineEdit* field;
        QString typed;
        QString after;
    } cases[] = {
        {setup.tvDialAttempts, "7x", "5"},
        {setup.tvRetryWait, "a", "30"},
        {setup.tvDialAttempts, "-2", "-2"}, // a number, corrected only when applied
        {setup.tvRetryWait, "1 0", "30"},
    };
    for (const auto& c : cases) {
        messages.clear();
        c.field->setText(c.typed);
        EXPECT_EQ(c.field->text(), c.after) << c.typed.toStdString();
        EXPECT_EQ(messages, c.after == c.typed ? QStringList() : QStringList{"Invalid value (error)"});
    }
}

TEST_F(SettingsTest, StoredFaxClassOutsideTheGroup)
{
    // The dialog and the run treat this out-of-range class differently. The stored 7 shows as the
    // last item (index 3), while the run uses item 0. Pressing OK then stores the displayed 3,
    // replacing the 7.
    StoreValue("FaxClass", 7);
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    EXPECT_EQ(setup.tvFaxClass->ItemIndex(), 3);     // the dialog shows class 2.0
    EXPECT_EQ(ReadStoredSettings().FaxClassItem, 0); // the run detects the class
    setup.flActionClick();
    EXPECT_EQ(StoredAt("FaxClass"), "int 3");

    StoreValue("FaxClass", -5);
    setup.FormShow();
    // A negative stored class leaves the group with no selection (index -1), while the run again
    // falls back to item 0.
    EXPECT_EQ(setup.tvFaxClass->ItemIndex(), -1);
    EXPECT_EQ(ReadStoredSettings().FaxClassItem, 0);
}

TEST_F(SettingsTest, StoredNumbersAreCorrectedWhenApplied)
{
    const struct {
        QString attempts, wait;
        int appliedAttempts, appliedWait;
    } cases[] = {
        {"-4", "-1", 1, 30},
        {"0", "0", 0, 0},
        {" 12 ", "+60", 12, 60},
        // The send component keeps 16 bits: larger numbers stop at the top instead of wrapping.
        {"65536", "70000", 65535, 65535},
    };
    for (const auto& c : cases) {
        StoreValue("DialAttempts", c.attempts);
        StoreValue("RetryWait", c.wait);
        const TStoredSettings s = ReadStoredSettings();
        EXPECT_EQ(s.DialAttempts, c.appliedAttempts) << c.attempts.toStdString();
        EXPECT_EQ(s.DialRetryWait, c.appliedWait) << c.wait.toStdString();
    }
}

TEST_F(SettingsTest, AStoredNumberThatIsNotOneIsAConversionError)
{
    // Both numbers are reset to valid strings before one is spoiled. That way the conversion error
    // can only come from the name under test.
    for (const char* name : {"DialAttempts", "RetryWait"}) {
        StoreValue("DialAttempts", QStringLiteral("5"));
        StoreValue("RetryWait", QStringLiteral("30"));
        StoreValue(name, QStringLiteral("often"));
        try {
            ReadStoredSettings();
            ADD_FAILURE() << name << " was taken";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(QString(e.what()).contains("\"often\" is not a number")) << e.what();
        }
    }
}

// A wrong-typed EnhText is reported once through the fixture's exception list, and `FormShow`
// still goes on to caption the OK button. `ReadStoredSettings`, by contrast, lets the registry
// exception propagate to its caller.
TEST_F(SettingsTest, AStoredValueOfTheWrongTypeIsShownAndTheDialogStillCaptioned)
{
    StoreValue("EnhText", QStringLiteral("yes"));
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    EXPECT_EQ(exceptions.size(), 1);
    EXPECT_FALSE(setup.flAction->text().isEmpty());
    EXPECT_THROW(ReadStoredSettings(), ERegistryException);
}

TEST_F(SettingsTest, CancelWritesNothing)
{
    TtvSetup& setup = CreateSetup();
    setup.FormShow();
    setup.tvDialPrefix->setText("0");
    setup.tvFaxClass->SetItemIndex(1);
    setup.flCancelClick();
    EXPECT_EQ(setup.result(), QDialog::Rejected);
    // Device is checked too. Cancel must not store a modem that was picked in this showing.
    for (const char* name :
         {"DialPrefix", "ModemInit", "DialAttempts", "RetryWait", "FaxClass", "EnhText", "LineCoding", "ECM", "Device"})
        EXPECT_EQ(StoredAt(name), "<absent>") << name;
}

TEST_F(SettingsTest, OptionsDialogLoadsStoresAndCancelWritesNothing)
{
    // Stored Resolution 1 is shown as item 1. FaxWidth 4 is shown as item 0, and the absent
    // Position as item 0. Rejecting the dialog leaves all three stored values untouched.
    StoreValue("Resolution", 1);
    StoreValue("FaxWidth", 4); // out of range: shown as the first item
    TtvSetup& setup = CreateSetup();
    TtvOptionForm& options = *forms.tvOptionForm;
    std::vector<int> shown;
    OnOptions = [&](TtvOptionForm& o) {
        shown = {o.ResolutionRadioGroup->ItemIndex(), o.WidthRadioGroup->ItemIndex(),
                 o.PositionRadioGroup->ItemIndex()};
        o.ResolutionRadioGroup->SetItemIndex(0);
        o.WidthRadioGroup->SetItemIndex(1);
        o.PositionRadioGroup->SetItemIndex(1);
        return int(QDialog::Rejected);
    };
    setup.tvOptionClick();
    EXPECT_EQ(shown, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(StoredAt("Resolution"), "int 1");
    EXPECT_EQ(StoredAt("FaxWidth"), "int 4");
    EXPECT_EQ(StoredAt("Position"), "<absent>");

    // The changed groups come back from the stored values on the next use.
    OnOptions = [&](TtvOptionForm& o) {
        shown = {o.ResolutionRadioGroup->ItemIndex(), o.WidthRadioGroup->ItemIndex(),
                 o.PositionRadioGroup->ItemIndex()};
        o.WidthRadioGroup->SetItemIndex(1);
        o.PositionRadioGroup->SetItemIndex(1);
        return int(QDialog::Accepted);
    };
    setup.tvOptionClick();
    EXPECT_EQ(shown, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(StoredAt("Resolution"), "int 1");
    EXPECT_EQ(StoredAt("FaxWidth"), "int 1");
    EXPECT_EQ(StoredAt("Position"), "int 1");
    (void)options;

    // Resolution 1 gives `frHigh` and width 1 gives `fwWide`. Position 1 clears `coCenterImage`,
    // which Position 0 (the default) sets.
    TApdFaxConverter converter;
    ApplyToConverter(ReadStoredSettings(), converter);
    EXPECT_EQ(converter.Resolution, frHigh);
    EXPECT_EQ(converter.Width, fwWide);
    EXPECT_FALSE(converter.Options() & coCenterImage);
}

TEST_F(SettingsTest, TheChosenModemIsStoredOnOkOnly)
{
    TtvSetup& setup = CreateSetup();
    std::string offered;
    // The device source and chooser are stubs. The chooser records the selection it was offered
    // and always answers "Modem B".
    setup.ApdTapiDevice1->SetDeviceSource([] {
        return std::vector<TDeviceInfo>{{"Modem A", "/dev/ttyA"}, {"Modem B", "/dev/ttyB"}};
    });
    setup.ApdTapiDevice1->SetDeviceChooser([&](const std::vector<TDeviceInfo>&, const std::string& current) {
        offered = current;
        return std::optional<std::string>("Modem B");
    });
    setup.FormShow();
    setup.tvSelectComPortClick();
    setup.flCancelClick();
    EXPECT_EQ(StoredAt("Device"), "<absent>");

    setup.FormShow();
    setup.tvSelectComPortClick();
    setup.flActionClick();
    EXPECT_EQ(StoredAt("Device"), "Modem B");
    EXPECT_EQ(ReadStoredSettings().Device, "Modem B");

    // The next showing preselects it in the device selection.
    setup.ApdTapiDevice1->SetSelectedDevice({});
    setup.FormShow();
    setup.tvSelectComPortClick();
    EXPECT_EQ(offered, "Modem B");
}

TEST_F(SettingsTest, TheDialogShowsWhichModemIsChosen)
{
    const struct {
        EditionLanguage language;
        QString none;
    } cases[] = {
        {EditionLanguage::English, "No modem chosen yet: the first Send asks for one."},
        {EditionLanguage::SimplifiedChinese, QString::fromUtf8("尚未选择调制解调器：第一次发送时会询问。")},
    };
    for (const auto& c : cases) {
        setEditionLanguage(c.language);
        // The forms are rebuilt after switching the language, so the "no modem" text appears in
        // that edition's language when the stored Device is empty.
        ResetForms();
        StoreValue("Device", QString());
        TtvSetup& setup = CreateSetup();
        setup.FormShow();
        EXPECT_EQ(setup.tvDeviceName->text(), c.none);
        setup.ApdTapiDevice1->SetDeviceSource([] { return std::vector<TDeviceInfo>{{"Modem A", "/dev/ttyA"}}; });
        setup.ApdTapiDevice1->SetDeviceChooser(
            [](const std::vector<TDeviceInfo>&, const std::string&) { return std::optional<std::string>("Modem A"); });
        setup.tvSelectComPortClick();
        EXPECT_EQ(setup.tvDeviceName->text(), "Modem A");
    }
    setEditionLanguage(EditionLanguage::English);
    // The forms are not rebuilt this time: `FormShow` alone refreshes the label. It shows a stored
    // name even though no device source lists it.
    StoreValue("Device", QStringLiteral("VModem"));
    TtvSetup& setup = *forms.tvSetup;
    setup.FormShow();
    EXPECT_EQ(setup.tvDeviceName->text(), "VModem");
}

TEST_F(SettingsTest, AModemChosenWhenSendAskedIsStoredLikeOneChosenInSetting)
{
    TtvMain& main = CreateMain();
    main.ApdTapiDevice1->SetSelectedDevice("Modem B");
    // The port is not really open, so the run cannot start; the choice is kept all the same.
    EXPECT_ANY_THROW(main.ApdTapiDevice1TapiPortOpen());
    EXPECT_EQ(StoredAt("Device"), "Modem B");
    forms.tvSetup->FormShow();
    EXPECT_EQ(forms.tvSetup->tvDeviceName->text(), "Modem B");
}

TEST_F(SettingsTest, StationIdAndHeaderStayForTheNextStart)
{
    TtvMain& first = CreateMain();
    EXPECT_EQ(first.tvStationID->text(), "Kelmora Z310"); // nothing stored: the form's texts
    EXPECT_EQ(first.tvHeader->text(), "To : $R          $D $T                      From : $I ");
    first.tvStationID->setText("+1 555 0100");
    first.tvHeader->setText(QString::fromUtf8("Von $I an $R"));
    // `FormClose` stores the station ID and the header. After `ResetForms`, a fresh main form
    // shows them and passes them to the send component.
    first.FormClose();
    ResetForms();

    TtvMain& next = CreateMain();
    EXPECT_EQ(next.tvStationID->text(), "+1 555 0100");
    EXPECT_EQ(next.tvHeader->text(), QString::fromUtf8("Von $I an $R"));
    EXPECT_EQ(next.ApdTelvane1->StationID(), "+1 555 0100");
    EXPECT_EQ(next.ApdTelvane1->HeaderLine(), "Von $I an $R");
}

TEST_F(SettingsTest, SettingButtonOnlyBeepsDuringARun)
{
    TtvMain& main = CreateMain();
    int shownSetup = 0;
    main.ShowModal = [&](QDialog& d) {
        shownSetup += qobject_cast<TtvSetup*>(&d) != nullptr;
        return int(QDialog::Rejected);
    };
    // While busy, the Setting button only beeps. The modal hook counts setup dialogs, so the test
    // can check that none opened until `SetBusy(false)`.
    main.SetBusy(true);
    main.tvSettingClick();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shownSetup, 0);
    main.SetBusy(false);
    main.tvSettingClick();
    EXPECT_EQ(shownSetup, 1);
}

} // namespace
