#pragma once

#include <QGuiApplication>

// System fonts need a GUI application; tests run on the offscreen platform (set by CTest).
inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "text_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}
