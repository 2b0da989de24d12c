// Test helpers: the virtual modem as a child process, a scripted DTE on its pseudo-terminal,
// test pages coded by libtiff, received pages decoded by libtiff, and report fields.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vmtest {

using namespace std::chrono_literals;

// A scratch folder removed with everything in it when the object goes away (kept when the
// test has failed, for its logs).
class TempDir
{
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

class VmodemProcess
{
public:
    ~VmodemProcess();
    // Starts telvane-vmodem with --link LINK and the given options; waits for the link.
    bool start(const std::string& link, const std::vector<std::string>& args);
    // Waits for the process to end by itself; returns its exit status or -1 on timeout.
    int wait(std::chrono::seconds limit = 120s);
    int stop(); // SIGTERM, then wait
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs a program to its end; returns its exit status (or -1). Output goes to `log`.
int runProgram(const std::vector<std::string>& argv, const std::string& log, std::chrono::seconds limit = 120s);

class ScriptedDte
{
public:
    ~ScriptedDte();
    bool open(const std::string& path);
    void close();
    void send(const std::string& bytes);
    // Sends "text\r" and returns what came back up to and including a final result line.
    std::string command(const std::string& text, std::chrono::milliseconds limit = 30000ms);
    // Reads until the text seen so far ends with a final result line.
    std::string readFinal(std::chrono::milliseconds limit = 30000ms);
    // Reads whatever arrives within `limit`.
    std::string readFor(std::chrono::milliseconds limit);
    void setSpeedZero(); // drops DTR the only way a pty knows

private:
    int fd_ = -1;
    std::string pending_;
};

bool isFinal(const std::string& text);

// One bit per pixel, 1 = black.
struct Bitmap {
    int width = 1728;
    int rows = 0;
    std::vector<std::uint8_t> bits; // row-major, width/8 bytes a row, MSB first
    bool black(int x, int y) const { return bits[y * (width / 8) + x / 8] & (0x80 >> (x % 8)); }
    void set(int x, int y) { bits[y * (width / 8) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); }
};

Bitmap makeTestPage(int rows, int seed);
enum class LineCoding { MH, MR, MMR };
// Page data as it goes on the line (least significant bit first), coded by libtiff, an encoder
// independent of the decoder under test: T.4 one-dimensional (MH) or two-dimensional with K = 4
// (MR), ended with RTC, or T.6 (MMR) ended with EOFB.
std::vector<std::uint8_t> encodeT4(const Bitmap& page, const std::string& scratch, LineCoding coding = LineCoding::MH);
// A TIFF class F file (G3, fine resolution) holding the page; one-dimensional unless asked.
bool writeG3Tiff(const std::string& path, const Bitmap& page, LineCoding coding = LineCoding::MH);

struct TiffPage {
    Bitmap image;
    float yResolution = 0;
};
std::vector<TiffPage> readTiff(const std::string& path);
// True when `sent` appears in `received` starting at some row within the first `maxOffset`
// rows, and every other row of `received` is white.
bool containsPage(const Bitmap& received, const Bitmap& sent, int maxOffset);
// For failure messages: sizes and the first row that differs at offset 0.
std::string describeDifference(const Bitmap& received, const Bitmap& sent);

std::vector<std::string> readLines(const std::string& path);
// Checks `done` until it holds (true) or `limit` passes (false): for what another process does in
// its own time.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);
std::string jsonString(const std::string& json, const std::string& key);
long jsonNumber(const std::string& json, const std::string& key);

bool endsWith(const std::string& s, const std::string& tail);
bool fileExists(const std::string& path); // also a dangling link

// Adds DLE stuffing.
std::string stuff(const std::vector<std::uint8_t>& data);

} // namespace vmtest
