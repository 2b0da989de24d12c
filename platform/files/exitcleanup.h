#pragma once

#include <string>

// Files and folders a process must not leave behind even when it has to end at once from a
// signal handler (the port's lock file, the temporary folder of converted pages). The list is
// fixed-size and RunExitCleanup uses only async-signal-safe calls.

// Adds `path`; a folder is emptied (one level) and removed. False when the list is full.
bool AddExitCleanup(const std::string& path, bool folder);
// Takes `path` off the list (the owner has removed it, or handed it on).
void RemoveExitCleanup(const std::string& path);
// Removes everything on the list. Async-signal-safe.
void RunExitCleanup() noexcept;
