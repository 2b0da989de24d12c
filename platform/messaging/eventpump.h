#pragma once

// Lets the application's event loop handle what is pending while a long job runs on the GUI
// thread. Cheap to call often: it runs the loop at most once every few milliseconds. Without an
// application object (a command-line tool, a test) it does nothing.
// Returns false when the application has been asked to quit (the request stays in force).
bool pumpPendingEvents();

// Starts noticing the application's quit request, so that pumpPendingEvents reports one made
// from now on even before its first pass. Long jobs that yield call it when they begin.
void watchForQuitRequest();
