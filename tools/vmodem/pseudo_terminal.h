// The modem's end of a pseudo-terminal. The DTE opens the slave side (reached through a link),
// we read and write the master side. A pty has no modem-control lines, so a DTE that sets the
// line speed to B0 is taken as dropping DTR.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vmodem {

class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pty and makes `link` a symbolic link to its slave. Returns false with a
    // message in `error`; an existing file at `link` that is not a symlink is left alone.
    bool open(const std::string& link, std::string& error);

    int fd() const { return master_; }
    const std::string& slaveName() const { return slave_; }

    enum class ReadResult { Data, Nothing, NoDte };
    // Reads at most `max` bytes without blocking.
    ReadResult read(char* buf, std::size_t max, std::size_t& got);

    // Queues bytes for the DTE and writes what the pty takes now.
    void write(std::string_view bytes);
    void flushOutput(); // writes as much of the queue as fits
    bool outputPending() const { return !pending_.empty(); }
    void discardOutput() { pending_.clear(); }

    bool dtrDropped() const; // the DTE has set B0

private:
    int master_ = -1;
    std::string slave_;
    std::string link_;
    std::string pending_;
};

} // namespace vmodem
