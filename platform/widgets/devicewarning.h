#pragma once

#include <QString>

#include <string>

// What the port dialogs say about the device at `path` when it cannot be used: it does not
// exist, is no terminal, may not be opened, or is held by another program; empty when nothing
// is known against it. The texts are the string table's (keys 610-613) in the edition's language.
QString DeviceWarning(const std::string& path);
