#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>

// Points XDG_CONFIG_HOME (where the settings store and TELVANE.INI live) at a fresh temporary
// folder for the life of a test, so tests never touch the user's settings or each other's.
class ScopedConfigHome
{
public:
    ScopedConfigHome() : FOld(qgetenv("XDG_CONFIG_HOME")), FHad(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
    }
    ~ScopedConfigHome()
    {
        if (FHad)
            qputenv("XDG_CONFIG_HOME", FOld);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHad;
};
