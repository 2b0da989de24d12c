#pragma once

// Files being written under a temporary name until they are complete. A program that calls
// removePartFilesOnSignals() has them removed when SIGINT, SIGTERM or SIGHUP ends it, so that an
// interrupted job leaves nothing half-written behind; the signal then ends the program as it
// would have.

// Registers `path` (copied); returns its slot, or -1 when all slots are taken (the file is then
// simply not removed on a signal).
int registerPartFile(const char* path);
void unregisterPartFile(int slot);

// Installs the signal handlers; call once, early.
void removePartFilesOnSignals();
