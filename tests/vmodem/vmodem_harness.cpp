/*
 * Supports the virtual-modem tests in four ways. It spawns the modem and other programs as
 * children, sends their output to log files and polls for their exit. It drives the modem's
 * pseudo-terminal as a scripted DTE that reads up to final result codes. It builds test pages,
 * codes them through libtiff, reads received TIFFs back into Bitmaps and compares them, and it
 * pulls fields from one-line JSON reports by plain string search. VmodemProcess::start must run
 * first, because wait and stop act on the pid it records, and the destructor kills a modem still
 * running.
 */
#include "vmodem_harness.h"

#include "tests/g3tiff.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>

// Passed to posix_spawn so each child inherits the test's environment.
extern char** environ;

namespace vmtest {

TempDir::TempDir()
{
    // mkdtemp fills in the XXXXXX in place. If it fails, the folder falls back to /tmp, which the
    // destructor never removes.
    char tmpl[] = "/tmp/vmodem-test-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    dir_ = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    // HasFailure covers every failure of the current test so far; the folder and its logs then
    // stay on disk.
    if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "kept %s for a look at the logs\n", dir_.c_str());
        return;
    }
    std::error_code ec;
    if (dir_ != "/tmp")
        std::filesystem::remove_all(dir_, ec);
}

namespace {

// The child's stdout is opened on the log in append mode and stderr is duplicated onto it, so
// several runs can share one log. Stdin comes from /dev/null. posix_spawn does no PATH search, so
// argv[0] must be a path. Returns -1 when the spawn fails.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // This must follow the addopen of fd 1, or fd 2 would not point at the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Polls every 20 ms. Once the child is reaped, or waitpid fails, pid is set to -1 so that no
// caller kills or reaps it again; on timeout pid is left as it was. A signal death returns 128
// plus the signal number, so SIGKILL (9) gives 137.
int waitFor(pid_t& pid, std::chrono::milliseconds limit)
{
    if (pid <= 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (r < 0) {
            pid = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace

// A modem still alive when the object goes away is killed and reaped, waiting up to 10 s.
VmodemProcess::~VmodemProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitFor(pid_, 10000ms);
    }
}

// The modem logs to the link path plus ".log". Start counts as done when the link appears as a
// symlink, checked every 10 ms for up to 20 s. If the child exits first it is reaped and start
// returns false; on timeout pid_ stays set, so the destructor still kills the child.
bool VmodemProcess::start(const std::string& link, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{VMODEM_PROGRAM, "--link", link};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, link + ".log");
    if (pid_ <= 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + 20s;
    struct stat st {
    };
    while (std::chrono::steady_clock::now() < end) {
        // lstat looks at the link itself, not at whatever it points to.
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

int VmodemProcess::wait(std::chrono::seconds limit)
{
    return waitFor(pid_, limit);
}

// With no child left, waitFor returns -1 at once.
int VmodemProcess::stop()
{
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
    return waitFor(pid_, 30000ms);
}

// On timeout rc stays -1 and the child is killed and reaped, so no process outlives the call.
int runProgram(const std::vector<std::string>& argv, const std::string& log, std::chrono::seconds limit)
{
    pid_t pid = spawn(argv, log);
    int rc = waitFor(pid, limit);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        waitFor(pid, 10000ms);
    }
    return rc;
}

ScriptedDte::~ScriptedDte()
{
    close();
}

bool ScriptedDte::open(const std::string& path)
{
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B19200);
    ::tcsetattr(fd_, TCSANOW, &tio);
    return true;
}

void ScriptedDte::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Loops over partial writes and retries after EINTR; on any other error, or a write of zero bytes,
// the rest of the bytes are dropped without notice.
void ScriptedDte::send(const std::string& bytes)
{
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        off += static_cast<std::size_t>(n);
    }
}

void ScriptedDte::setSpeedZero()
{
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfsetospeed(&tio, B0);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

// A final result must stand on its own line, so the text must end with CR LF, the result, CR LF.
// For example "\r\nOK\r\n" matches, but "OK\r\n" alone does not, and neither does "CONNECT 9600".
bool isFinal(const std::string& text)
{
    static const char* const finals[] = {"OK",   "ERROR",     "CONNECT",     "NO CARRIER",
                                         "BUSY", "NO ANSWER", "NO DIALTONE", "VOICE"};
    for (const char* f : finals) {
        const std::string line = std::string(f) + "\r\n";
        if (text.size() >= line.size() + 2 && text.compare(text.size() - line.size(), line.size(), line) == 0
            && text.compare(text.size() - line.size() - 2, 2, "\r\n") == 0)
            return true;
    }
    // Class 2 sends XON right after CONNECT.
    return text.size() > 11 && text.compare(text.size() - 12, 12, "\r\nCONNECT\r\n\x11") == 0;
}

// Starts from any text held in pending_ and tests for a final line before each read, so text that
// is already final returns at once. Each poll waits at most 100 ms. End of file or a read error
// stops the loop early, and what has arrived is returned even when no final line came.
std::string ScriptedDte::readFinal(std::chrono::milliseconds limit)
{
    std::string text;
    text.swap(pending_);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!isFinal(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100))) <= 0)
            continue;
        char buf[512];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Keeps reading until the whole limit has passed, whatever arrives; only end of file or a read
// error ends it sooner.
std::string ScriptedDte::readFor(std::chrono::milliseconds limit)
{
    std::string text;
    text.swap(pending_);
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[512];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

std::string ScriptedDte::command(const std::string& text, std::chrono::milliseconds limit)
{
    // CR ends an AT command line.
    send(text + "\r");
    return readFinal(limit);
}

// The width is the Bitmap default of 1728. The page holds a checkerboard of 16-pixel squares from
// x = 100 + 10·seed to 419, clear of the top and bottom 16 rows. It also holds rules three rows
// thick every 37 rows over x 500 to 1649, an 11-pixel-wide diagonal between x 1200 and 1699 that
// steps two columns a row and wraps every 500, and a one-pixel vertical line at x = 800 + seed.
// With seed 0 the rules start at rows 0 to 2, so ink begins on the first row.
Bitmap makeTestPage(int rows, int seed)
{
    Bitmap b;
    b.rows = rows;
    b.bits.assign(static_cast<std::size_t>(rows) * (b.width / 8), 0);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const bool checker =
                x >= 100 + seed * 10 && x < 420 && y >= 16 && y < rows - 16 && ((x / 16 + y / 16 + seed) % 2 == 0);
            const bool rules = x >= 500 && x < 1650 && (y + seed * 7) % 37 < 3;
            const bool diagonal = x >= 1200 && x < 1700 && std::abs((x - 1200) - (y * 2 + seed * 5) % 500) < 6;
            if (checker || rules || diagonal || x == 800 + seed)
                b.set(x, y);
        }
    }
    return b;
}

bool writeG3Tiff(const std::string& path, const Bitmap& page, LineCoding coding)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    setG3PageFields(t, static_cast<std::uint32_t>(page.width), static_cast<std::uint32_t>(page.rows));
    // MR sets two-dimensional coding in Group3Options; MMR replaces the compression with CCITT
    // Group 4.
    if (coding == LineCoding::MR)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING); // K = 4 at fine resolution
    else if (coding == LineCoding::MMR)
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // End the data with RTC, as a fax sender does; libtiff leaves it out of TIFF files
    // unless asked, and efax reads on until it finds one.
    TIFFSetField(t, TIFFTAG_FAXMODE, FAXMODE_CLASSIC);
    // 204 by 196 dots per inch is T.4 fine resolution.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Each row is copied as width/8 bytes, so the width must be a multiple of 8.
    std::vector<std::uint8_t> row(page.width / 8);
    for (int y = 0; y < page.rows; ++y) {
        std::memcpy(row.data(), &page.bits[static_cast<std::size_t>(y) * row.size()], row.size());
        TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(t);
    return true;
}

// Writes the page to the scratch file, then reads back strip 0 undecoded; only that strip is read,
// so the whole page must lie in one strip. Returns an empty vector when either step fails.
std::vector<std::uint8_t> encodeT4(const Bitmap& page, const std::string& scratch, LineCoding coding)
{
    std::vector<std::uint8_t> out;
    if (!writeG3Tiff(scratch, page, coding))
        return out;
    TIFF* t = TIFFOpen(scratch.c_str(), "r");
    if (!t)
        return out;
    const tmsize_t size = TIFFRawStripSize(t, 0);
    out.resize(static_cast<std::size_t>(size));
    // The raw strip keeps the file's fill order: least significant bit first, as on the line.
    tmsize_t got = TIFFReadRawStrip(t, 0, out.data(), size);
    // A negative count from TIFFReadRawStrip leaves the vector empty.
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    TIFFClose(t);
    return out;
}

// Reads every directory as a page. A file that cannot be opened gives no pages, and a missing tag
// leaves its value at 0. Bitmap uses 1 for black, so MINISWHITE rows copy straight across and any
// other photometric value is inverted. A scanline read error ends that page and leaves its
// remaining rows white.
std::vector<TiffPage> readTiff(const std::string& path)
{
    std::vector<TiffPage> pages;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return pages;
    do {
        TiffPage p;
        std::uint32_t w = 0, h = 0;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &p.yResolution);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
        p.image.width = static_cast<int>(w);
        p.image.rows = static_cast<int>(h);
        p.image.bits.assign(static_cast<std::size_t>(h) * (w / 8), 0);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(t)));
        for (std::uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(t, row.data(), y, 0) < 0)
                break;
            for (std::size_t i = 0; i < w / 8; ++i)
                p.image.bits[y * (w / 8) + i] =
                    photometric == PHOTOMETRIC_MINISWHITE ? row[i] : static_cast<std::uint8_t>(~row[i]);
        }
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return pages;
}

// Tries each top offset from 0 to maxOffset that still fits: for example, a 540-row page received
// for 500 rows sent allows offsets 0 to 40. At an offset, the sent rows must match exactly and
// every received row above and below them must be white. A width mismatch, or fewer rows received
// than sent, fails at once.
bool containsPage(const Bitmap& received, const Bitmap& sent, int maxOffset)
{
    if (received.width != sent.width || received.rows < sent.rows)
        return false;
    const std::size_t rowBytes = sent.width / 8;
    auto rowOf = [&](const Bitmap& b, int y) { return &b.bits[static_cast<std::size_t>(y) * rowBytes]; };
    auto white = [&](const Bitmap& b, int y) {
        const std::uint8_t* r = rowOf(b, y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            if (r[i])
                return false;
        return true;
    };
    for (int off = 0; off <= maxOffset && off + sent.rows <= received.rows; ++off) {
        bool same = true;
        for (int y = 0; same && y < sent.rows; ++y)
            same = std::memcmp(rowOf(received, off + y), rowOf(sent, y), rowBytes) == 0;
        if (!same)
            continue;
        for (int y = 0; same && y < off; ++y)
            same = white(received, y);
        for (int y = off + sent.rows; same && y < received.rows; ++y)
            same = white(received, y);
        if (same)
            return true;
    }
    return false;
}

std::string describeDifference(const Bitmap& received, const Bitmap& sent)
{
    std::string out = "received " + std::to_string(received.width) + "x" + std::to_string(received.rows) + ", sent "
                      + std::to_string(sent.width) + "x" + std::to_string(sent.rows);
    if (received.width != sent.width)
        return out;
    const std::size_t rowBytes = sent.width / 8;
    // Align on the first non-white row of each.
    auto firstInk = [&](const Bitmap& b) {
        for (int y = 0; y < b.rows; ++y)
            for (std::size_t i = 0; i < rowBytes; ++i)
                if (b.bits[y * rowBytes + i])
                    return y;
        return -1;
    };
    const int ri = firstInk(received), si = firstInk(sent);
    out += "; first ink row " + std::to_string(ri) + " vs " + std::to_string(si);
    if (ri < 0 || si < 0)
        return out;
    // For example, received ink first at row 35 and sent ink at row 0 give an offset of 35, so
    // sent row y is compared with received row y + 35.
    const int off = ri - si;
    for (int y = 0; y < sent.rows && y + off < received.rows; ++y) {
        // With a negative offset, sent rows that would fall above the received page are skipped.
        if (y + off < 0)
            continue;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const auto a = received.bits[(y + off) * rowBytes + i], b = sent.bits[y * rowBytes + i];
            if (a != b) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "; first difference sent row %d byte %zu: %02x vs %02x", y, i, a, b);
                return out + buf;
            }
        }
    }
    // When all aligned rows agree, any ink below the aligned page is reported; rows above the
    // received first ink row are white by definition.
    for (int y = off + sent.rows; y < received.rows; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            if (received.bits[y * rowBytes + i]) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "; equal when aligned, ink below it at row %d byte %zu: %02x", y, i,
                              received.bits[y * rowBytes + i]);
                return out + buf;
            }
    return out + "; equal when aligned";
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream f(path);
    std::string line;
    // Blank lines are dropped, so a trailing newline does not count as an extra report.
    while (std::getline(f, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string jsonString(const std::string& json, const std::string& key)
{
    // The tag requires compact JSON with no space around the colon. Its closing quote and colon
    // keep a key such as "pages" from matching "pages_rejected".
    const std::string tag = "\"" + key + "\":\"";
    std::size_t i = json.find(tag);
    if (i == std::string::npos)
        return "<missing>";
    std::string out;
    // Reads to the next unescaped quote and keeps only the character after each backslash, so \"
    // yields a quote and \n yields a plain n.
    for (i += tag.size(); i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size())
            ++i;
        out += json[i];
    }
    return out;
}

long jsonNumber(const std::string& json, const std::string& key)
{
    const std::string tag = "\"" + key + "\":";
    std::size_t i = json.find(tag);
    // A missing key gives -999. strtol stops at the first non-digit, so a string value reads as 0.
    if (i == std::string::npos)
        return -999;
    return std::strtol(json.c_str() + i + tag.size(), nullptr, 10);
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool fileExists(const std::string& path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

// Doubles every DLE (0x10), so {0x10, 0x41} becomes 0x10 0x10 0x41; no terminating DLE ETX is
// appended.
std::string stuff(const std::vector<std::uint8_t>& data)
{
    std::string out;
    out.reserve(data.size() + 64);
    for (std::uint8_t b : data) {
        out += static_cast<char>(b);
        if (b == 0x10)
            out += static_cast<char>(0x10);
    }
    return out;
}

} // namespace vmtest
