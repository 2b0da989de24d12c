#pragma once

class TApdBaseDispatcher;

// The process's open ports by handle. A trigger handler receives the port handle (in the high
// 16 bits of lParam) and finds its port here; handles are 1..32767 and are reused after close.

// Registers an open port; answers its handle, or 0 when all handles are taken.
int RegisterPort(TApdBaseDispatcher* port);
void UnregisterPort(int handle);
// The open port with `handle`, or nullptr.
TApdBaseDispatcher* FindPort(int handle);
