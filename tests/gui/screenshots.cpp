// Saves pictures of the main window and the add dialog in both editions, for review and the
// README: run it under a real X server (xvfb-run -a gui_screenshots FOLDER) so that the fonts are
// those a desktop would use. It works on a temporary configuration, never the user's.
// With --send-run VMODEM it pictures instead the main window during a run, the status window
// over it, sending through the virtual fax modem program VMODEM.
#include "app/faxlistbox.h"
#include "app/finishmessage.h"
#include "app/forms.h"
#include "app/scanpage.h"
#include "app/startup.h"
#include "app/storedsettings.h"
#include "app/telvane0.h"
#include "app/telvane1.h"
#include "app/telvane2.h"
#include "app/telvane3.h"
#include "base/adexcept_codes.h"
#include "fax/components/adfax.h"
#include "fax/window/adfstat.h"
#include "platform/settings/registry.h"
#include "platform/widgets/exceptiondisplay.h"
#include "platform/widgets/okmessagebox.h"
#include "platform/widgets/selectiondialogs.h"
#include "tests/foundation/scoped_config_home.h"
#include "tests/gui/scanned_page.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

bool save(QWidget& w, const QString& file)
{
    QTest::qWait(50);
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

QImage overlap(QWidget& below, QWidget& above);

// A message box as the main window shows it, over the main window.
bool shootBox(TtvMain& main, const QString& text, const QString& file)
{
    QMessageBox box(&main);
    PrepareOkMessageBox(box, QMessageBox::NoIcon, text);
    box.show();
    QTest::qWait(50);
    box.move(main.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
    const bool ok = overlap(main, box).save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// Send pressed with no recipient selected: the message box over the main window.
bool shootNoSelection(TtvMain& main, const QString& file)
{
    const TShowMessage show = main.ShowMessage;
    bool ok = false;
    main.ShowMessage = [&](const QString& text, TMessageIcon) { ok = shootBox(main, text, file); };
    main.tvFaxListBox->clearSelection();
    main.Telvane->click();
    main.ShowMessage = show;
    return ok;
}

// What the user is told about a modem's device and a run's end: the port dialog for a stored
// device that is gone, a typed path that is no modem, and a modem that vanished mid-page.
bool shootDeviceMessages(TtvMain& main, const QString& folder, const QString& suffix)
{
    const std::vector<TDeviceInfo> devices{{"usb-Kelmora_Fax_Modem-if00", "/dev/ttyACM0"}, {"ttyS0", "/dev/ttyS0"}};
    PortSelectDialog port(devices, "/dev/ttyUSB7");
    port.show();
    bool ok = save(port, folder + "/port-missing-" + suffix + ".png");
    port.SetTypedPath("/etc/hostname");
    ok = save(port, folder + "/port-typed-" + suffix + ".png") && ok;
    port.hide();
    DeviceSelectDialog select(devices, devices[0].Name);
    select.SetTypedPath("/dev/ttyUSB7");
    select.show();
    ok = save(select, folder + "/select-typed-" + suffix + ".png") && ok;
    select.hide();
    return shootBox(main, FinishMessage(ecDeviceRead, {}), folder + "/finish-vanished-" + suffix + ".png") && ok;
}

bool shoot(EditionLanguage language, const QString& folder)
{
    setEditionLanguage(language);
    const QString suffix = language == EditionLanguage::English ? "en" : "zh";
    ScopedConfigHome home;
    {
        TRegistry reg;
        reg.OpenKey("Software\\RUV\\Telvane", true);
        reg.WriteString("FaxList", QString::fromUtf8("5551234\nAnn Lee\n0215550199\n\n862188887777\n王小明\n"
                                                     "0044207946000012\nKelmora Trading Company Ltd.\n"));
    }
    TtvForms forms;
    CreateForms(forms, TStartupMode::Normal, {});
    TtvMain& main = *forms.tvMain;
    main.show();
    main.tvFaxListBox->setCurrentRow(1);
    bool ok = save(main, folder + "/main-" + suffix + ".png");
    ok = shootNoSelection(main, folder + "/no-selection-" + suffix + ".png") && ok;
    ok = shootDeviceMessages(main, folder, suffix) && ok;

    TtvFaxList& dialog = *forms.tvFaxList;
    dialog.flAction->setText(main.tvAdd->text());
    dialog.flPhoneNumber->setText("862188887777");
    dialog.flFileName->setText(QString::fromUtf8(language == EditionLanguage::English ? "Wang Xiaoming" : "王小明"));
    dialog.show();
    ok = save(dialog, folder + "/add-" + suffix + ".png") && ok;
    dialog.hide();

    forms.tvSetup->show();
    ok = save(*forms.tvSetup, folder + "/setting-" + suffix + ".png") && ok;
    forms.tvSetup->hide();
    forms.tvOptionForm->show();
    ok = save(*forms.tvOptionForm, folder + "/options-" + suffix + ".png") && ok;
    forms.tvOptionForm->hide();
    main.hide();
    return ok;
}

// The two windows as they lie on the screen, on a plain desktop with a thin frame each (Xvfb has
// no window manager to draw frames).
QImage overlap(QWidget& below, QWidget& above)
{
    const QRect area = below.geometry().united(above.geometry()).adjusted(-12, -12, 12, 12);
    QImage canvas(area.size(), QImage::Format_RGB32);
    canvas.fill(QColor(0x5f, 0x7f, 0x9f));
    QPainter p(&canvas);
    for (QWidget* w : {&below, &above}) {
        const QRect at = w->geometry().translated(-area.topLeft());
        p.fillRect(at.adjusted(-2, -2, 2, 2), QColor(0x30, 0x30, 0x30));
        p.drawPixmap(at.topLeft(), w->grab());
    }
    return canvas;
}

// A scanned page and the settings of a run through the virtual modem at `link`.
void prepareRun(const QString& dir, const QString& link)
{
    PrepareScannedPage(dir, 1100);
    TRegistry reg;
    reg.OpenKey(kSettingsKey, true);
    reg.WriteString("FaxList", QString::fromUtf8("5551234\nAnn Lee\n862188887777\n王小明\n"));
    qputenv("TELVANE_DEVICES", ("VModem=" + link).toLocal8Bit());
    qputenv("TELVANE_LOCK_DIR", dir.toLocal8Bit());
}

bool shootRun(EditionLanguage language, const QString& folder, const QString& vmodem)
{
    setEditionLanguage(language);
    ScopedConfigHome home;
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString link = dir.path() + "/modem";
    QProcess modem;
    modem.start(vmodem, {"--link", link, "--calls", "1", "--timeout", "60", "--remote-id", "+1 555 0100"});
    const bool linked = QTest::qWaitFor([&] { return QFile::exists(link); }, 10000);
    prepareRun(dir.path(), link);

    TtvForms forms;
    CreateForms(forms, TStartupMode::Normal, {});
    TtvMain& main = *forms.tvMain;
    bool finished = false;
    main.ShowMessage = [&](const QString&, TMessageIcon) { finished = true; };
    main.move(200, 160); // the status window, centred on the screen, covers part of it
    main.show();
    main.tvFaxListBox->setCurrentRow(language == EditionLanguage::English ? 0 : 1);
    main.Telvane->click();
    // Pictured once the page is on its way.
    const bool sending = QTest::qWaitFor([&] { return FaxFactsOf(*main.ApdTelvane1).BytesTransferred > 1500; }, 40000);
    QTest::qWait(1500); // a refresh of the status window
    bool ok = linked && sending && main.ApdFaxStatus1->Display() != nullptr;
    if (ok) {
        QWidget& status = *main.ApdFaxStatus1->Display();
        const QString file = folder + "/sendrun-" + (language == EditionLanguage::English ? "en" : "zh") + ".png";
        ok = overlap(main, status).save(file);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
        main.ApdFaxStatus1->Display()->CancelButton()->click();
        ok = QTest::qWaitFor([&] { return finished; }, 30000) && ok;
    }
    modem.terminate();
    modem.waitForFinished(5000);
    QDir::setCurrent(old);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == "--send-run") {
        QDir().mkpath(args[3]);
        const bool en = shootRun(EditionLanguage::English, args[3], args[2]);
        const bool zh = shootRun(EditionLanguage::SimplifiedChinese, args[3], args[2]);
        return en && zh ? 0 : 1;
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    const bool en = shoot(EditionLanguage::English, folder);
    const bool zh = shoot(EditionLanguage::SimplifiedChinese, folder);
    return en && zh ? 0 : 1;
}
