#pragma once

#include "platform/platformerror.h"

#include <QString>

#include <memory>

class QSettings;

// Raised for a value of the wrong type (ecIniRead) and for a key or value that cannot be read or
// written (ecIniRead, ecIniWrite). Nothing in the front end catches it; the application's
// exception display shows its message.
class ERegistryException : public PlatformError
{
public:
    ERegistryException(int code, const std::string& message) : PlatformError(code, 0, message) {}
};

// The current user's registry, kept in settings files. A key "Software\Org\App\Rest" is the file
// `$XDG_CONFIG_HOME/Org/App.conf`, group "Rest" (so "Software\RUV\Telvane" is
// ~/.config/RUV/Telvane.conf), the place where QSettings("Org", "App") keeps its values on Linux.
// Strings are stored as they are, so that other programs can write them by hand; 32-bit integers
// (and booleans, as 0 or 1) carry the registry-export marker "dword:" with eight hex digits, so
// that a value read with the wrong type is noticed.
//
// A file is written only when the settings reader understood all of it: one with a format error
// or with comment lines (which a rewrite would drop) is refused before anything changes, with a
// message that names it, so a write either happens and succeeds or does not happen at all.
class TRegistry
{
public:
    TRegistry();
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens `key` (a leading "\" and the case of "Software" do not matter). Without `canCreate`
    // it opens only a key that holds at least one value or subkey. Closes any open key first.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    bool HasKey() const { return FSettings != nullptr; }

    bool ValueExists(const QString& name) const;
    // An absent value reads as an empty text; an integer value raises ERegistryException.
    QString ReadString(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    // An absent value or one of another type raises ERegistryException.
    int ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(const QString& name);

    // The settings file that holds `key`, or an empty text for a key that names no program.
    static QString FileForKey(const QString& key);

private:
    // Throws unless the open file may be rewritten; prepares it to be rewritten without loss.
    void requireWritable(const QString& name);
    void keepListsAsWritten();
    void commit(const QString& name);
    QString rawText(const QString& key) const;

    std::unique_ptr<QSettings> FSettings;
    QString FFile;
    QString FGroup;
    QString FUnwritableReason; // why the open file must not be rewritten, or empty
};
