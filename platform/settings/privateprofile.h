#pragma once

#include <QString>

// Private INI files with the semantics of the old profile calls: one key read with a default and
// a length limit, one key deleted with every other byte of the file kept as it was. Section and
// key names compare without regard to case and may contain blanks ("Job 3"); blanks around names
// and values do not count, and a value in matching quotes loses them.

enum class ProfileStatus {
    Ok,         // the file was read (the key may still be absent)
    Missing,    // no such file
    Unreadable, // it exists but cannot be read (or written, when deleting)
    NotText,    // binary content: not an INI file, left untouched
};

// Where a plain INI file name lives: the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config), standing in for the system's Windows folder.
QString privateProfilePath(const QString& fileName);

// The value of `key` in `section`, cut to `size` - 1 characters, or `defaultValue` when the file,
// section or key is missing or the file cannot be used; `status` (optional) tells which.
QString getPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue, int size,
                                const QString& fileName, ProfileStatus* status = nullptr);

// Removes the first line of `key` in `section`. Gives true when a line was removed; the file is
// replaced as a whole (never left half-written) and only when something changed.
bool deletePrivateProfileKey(const QString& section, const QString& key, const QString& fileName,
                             ProfileStatus* status = nullptr);
