// Command-line options of the virtual modem: where it lives, which classes it offers, and how
// the simulated remote fax machine behaves on this run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vmodem {

// An ECM frame to spoil: frame `frame` (0-255, as T.30 numbers it) of partial page `block` of
// page `page` (both 1-based).
struct EcmSpoil {
    int page = 1;
    int block = 1;
    int frame = 0;
    bool operator==(const EcmSpoil&) const = default;
};

struct RemoteBehaviour {
    std::string id = "VIRTUAL REMOTE";
    int maxRate = 14400; // highest bit rate the remote offers
    bool fine = true;    // remote accepts fine resolution
    bool wide = true;    // remote accepts 2048-pixel lines
    int busy = 0;        // the first N dial attempts answer BUSY
    bool noAnswer = false;
    bool voice = false;
    bool noDialtone = false;
    int rejectPage = 0; // 1-based page the remote asks for again; 0 = none
    int rejectTimes = 1;
    int hangupAfterPage = 0;       // 1-based page after which the remote disconnects; 0 = none
    std::optional<double> noiseDb; // Class 1 line noise level (dBm0)
    // Class 1 line faults. A line that holds no more than trainMax bit/s garbles what is sent
    // faster (0: it holds every rate); failTraining garbles that training check (1-based).
    int trainMax = 0;
    int failTraining = 0;
    bool dcnAfterRtn = false; // after its RTN the remote answers the next command with DCN
    // Class 1 capabilities offered in the DIS. T.6 needs ECM, so it goes without it.
    bool mr = true;
    bool mmr = true;
    bool ecm = true;
    bool offersMmr() const { return mmr && ecm; }
    // ECM frames that reach the remote with a bad frame check sequence, each for its first
    // `ecmSpoilRounds` transmissions.
    std::vector<EcmSpoil> ecmSpoil;
    int ecmSpoilRounds = 1;
};

struct Options {
    std::string link;
    std::vector<std::string> classes{"1", "2", "2.0"};
    int calls = 0;      // 0 = serve until timeout or SIGTERM
    double timeout = 0; // seconds of wall time; 0 = none
    double speed = 1.0; // line time runs this many times faster than wall time
    std::string tiff;
    std::string report;
    bool verbose = false;
    // The modem vanishes (closes its side of the pseudo-terminal, as a USB modem pulled out)
    // after this many bytes from the DTE in a call, counted from the dial command; -1: never.
    long long vanishAfter = -1;
    RemoteBehaviour remote;
    bool help = false; // --help: print the usage on stdout and do nothing else

    bool offers(const std::string& cls) const;
    std::string classList() const; // answer to AT+FCLASS=? ("0,1,2,2.0")
};

// Parses argv; on error returns nullopt and puts a message into `error`. --help is not an
// error: it gives options with `help` set.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
std::string usage();

} // namespace vmodem
