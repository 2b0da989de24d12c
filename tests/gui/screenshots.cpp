// Saves pictures of the main window and the add dialog in both editions, for review and the
// README: run it under a real X server (xvfb-run -a gui_screenshots FOLDER) so that the fonts are
// those a desktop would use. It works on a temporary configuration, never the user's.
#include "app/forms.h"
#include "app/startup.h"
#include "app/telvane0.h"
#include "app/telvane1.h"
#include "app/telvane2.h"
#include "app/telvane3.h"
#include "platform/registry.h"
#include "platform/widgets/exceptiondisplay.h"
#include "tests/foundation/scoped_config_home.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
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

} // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    const bool en = shoot(EditionLanguage::English, folder);
    const bool zh = shoot(EditionLanguage::SimplifiedChinese, folder);
    return en && zh ? 0 : 1;
}
