#pragma once

// Files being written under a temporary name until they are complete. A program that calls
// removePartFilesOnSignals() has them removed when SIGINT, SIGTERM or SIGHUP ends it, so that an
// interrupted job leaves nothing half-written behind; the signal then ends the program as it
// would have.

// Creates `path` as a new file for writing (it must not exist; mode 0666 less the umask) and
// registers it, with the signals held back meanwhile, so that no signal can end the program
// between the two. Returns the descriptor, or -1 with errno set; `slot` is -1 when all slots
// are taken (the file is then simply not removed on a signal).
int createPartFile(const char* path, int& slot);
// After the file was renamed into place or removed.
void unregisterPartFile(int slot);

// Installs the signal handlers; call once, early.
void removePartFilesOnSignals();
