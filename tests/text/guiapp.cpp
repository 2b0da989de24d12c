#include "guiapp.h"

#include <QGuiApplication>

void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "text_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

// fontconfig keeps its configuration caches until the process ends; they are not ours to free
// (the same as fontconfig.supp, for the programs the tests start).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
