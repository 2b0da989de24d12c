#pragma once

// SIGINT, SIGTERM and SIGHUP while a command runs. The first asks the command to cancel: it is
// noted and a byte is written to a pipe that the event loop (or a wait of the command's own)
// watches. A second one ends the process at once, still removing the files registered for
// cleanup (platform/files/exitcleanup.h), with the exit code 128 + signal.
class Interrupts
{
public:
    Interrupts();  // installs the handlers
    ~Interrupts(); // puts the previous ones back
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // The read end of the pipe: readable once a signal came.
    int Fd() const;
    // The first signal's number, 0 before one came.
    int Signal() const;
    bool Requested() const { return Signal() != 0; }
    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* Name(int signal);
};
