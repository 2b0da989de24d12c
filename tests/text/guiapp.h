#pragma once

// System fonts need a GUI application; tests run on the offscreen platform (set by CTest). It is
// made once and kept to the end of the program.
void ensureGuiApplication();
