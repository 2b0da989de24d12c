#pragma once

#include <filesystem>

// Linux reports failed file and device operations as errno values; the fax path's code space
// holds the runtime I/O result numbers, negated (-2 file not found, -5 access denied, -101 disk
// full ...). Every failed file operation goes through here, so the code's text is always right.

// The code for errno value `err`. `path`, when given, tells "file not found" (-2) from "path
// not found" (-3): ENOENT with a missing parent folder is the latter.
int ioResultFromErrno(int err, const std::filesystem::path& path = {});

// The same for the calling thread's current errno.
int ioResultFromLastError(const std::filesystem::path& path = {});
