#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

// A private folder for the test's lock files and records, set as the lock folder.
class SerialTestDir
{
public:
    SerialTestDir() { ::setenv("TELVANE_LOCK_DIR", dir_.path().toStdString().c_str(), 1); }
    std::string Path(const std::string& name = {}) const
    {
        return name.empty() ? dir_.path().toStdString() : dir_.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    QTemporaryDir dir_;
};
