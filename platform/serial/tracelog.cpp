/*
 * Turns port traffic and dispatcher events into bounded in-memory records, renders them as
 * readable text, and streams text to a file while the records grow. PortTrace and DispatchLog drop
 * their oldest entries to stay within capacity. PortTrace::Text feeds its bytes one at a time
 * through TraceLines, which renders them with the same appendRendered as RenderBytes. RecordStream
 * holds one append-mode descriptor: Queue collects text, TakeQueued hands it over, Write sends it,
 * and CutToStart truncates to the offset Begin recorded.
 */
#include "platform/serial/tracelog.h"

#include "base/adexcept_codes.h"
#include "platform/files/recordfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by byte value 0..31, and read only for bytes below 32.
constexpr const char* ControlNames[32] = {
    "NUL", "SOH", "STX", "ETX",  "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "XON", "DC2", "XOFF", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

constexpr std::size_t TraceLineWidth = 72;

void appendRendered(std::string& out, unsigned char c)
{
    // Three bands: below 32 by name, 32..126 as they are, 127 and above as hex (0xE9 becomes
    // "<E9>").
    if (c < 32) {
        out += '<';
        out += ControlNames[c];
        out += '>';
    } else if (c < 127) {
        out += static_cast<char>(c);
    } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02X>", c);
        out += hex;
    }
}

} // namespace

std::string RenderBytes(std::string_view bytes)
{
    std::string out;
    // Only a lower bound: a control or high byte grows to three to six characters.
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        appendRendered(out, c);
    return out;
}

void PortTrace::SetCapacity(std::size_t capacity)
{
    capacity_ = capacity;
    while (entries_.size() > capacity_)
        entries_.pop_front();
}

void PortTrace::add(char direction, std::string_view bytes)
{
    // A capacity of zero turns the trace off.
    if (capacity_ == 0)
        return;
    // A chunk at least as long as the capacity replaces everything. With capacity 4000 and 5000
    // bytes, the first 1000 are dropped.
    if (bytes.size() >= capacity_) {
        entries_.clear();
        bytes.remove_prefix(bytes.size() - capacity_);
    }
    // Evicts the oldest entries until the new bytes fit, so the size never exceeds the capacity.
    while (entries_.size() + bytes.size() > capacity_)
        entries_.pop_front();
    for (char c : bytes)
        entries_.push_back({direction, c});
}

void TraceLines::Add(std::string& out, char direction, std::string_view bytes)
{
    for (char byte : bytes) {
        // width_ counts rendered characters, so "<CR>" counts 4 toward the 72-column limit.
        if (direction != direction_ || width_ >= TraceLineWidth) {
            // No line break before the first line, since direction_ starts at 0.
            if (direction_ != 0)
                out += '\n';
            // Any direction other than 'T' is labelled as receive.
            out += direction == 'T' ? "Transmit: " : "Receive:  ";
            direction_ = direction;
            width_ = 0;
        }
        const std::size_t before = out.size();
        appendRendered(out, static_cast<unsigned char>(byte));
        width_ += out.size() - before;
        // A line feed fills the line, so the next byte starts a new line even in the same
        // direction.
        if (byte == '\n')
            width_ = TraceLineWidth;
    }
}

void TraceLines::End(std::string& out)
{
    if (direction_ != 0)
        out += '\n';
    // Resetting lets the same TraceLines lay out another record.
    direction_ = 0;
    width_ = 0;
}

std::string PortTrace::Text(const std::string& portName) const
{
    std::string out = "Telvane port trace: " + portName + ", " + std::to_string(entries_.size())
                      + " characters (the last " + std::to_string(capacity_) + " are kept)\n";
    TraceLines lines;
    for (const Entry& entry : entries_)
        lines.Add(out, entry.direction, std::string_view(&entry.byte, 1));
    lines.End(out);
    return out;
}

void DispatchLog::SetCapacity(std::size_t capacity)
{
    capacity_ = capacity;
    while (entries_.size() > capacity_)
        entries_.pop_front();
}

void DispatchLog::Add(std::int64_t nowMs, int kind, int subkind, std::uint32_t data, std::string_view bytes)
{
    if (capacity_ == 0)
        return;
    if (entries_.size() >= capacity_)
        entries_.pop_front();
    entries_.push_back(
        {nowMs, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(subkind), data, std::string(bytes)});
}

std::string DispatchLog::Header(const std::string& portName)
{
    return "Telvane dispatch log: " + portName + "\n"
           + "     Time  Kind                   Subkind                Data  Text\n";
}

std::string DispatchLog::entryText(const Entry& entry) const
{
    char line[160];
    // Times are relative to startMs_: 12345 ms after the start prints as "12.345".
    const std::int64_t ms = entry.ms - startMs_;
    const std::string_view kind = dispatchTypeName(entry.kind);
    const std::string_view subkind = dispatchSubTypeName(entry.subkind);
    // Precision is taken from each view's size because the views need not end in a NUL; output
    // longer than the buffer is truncated.
    std::snprintf(line, sizeof line, "%5lld.%03lld  %-22.*s %-20.*s %6u", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000), static_cast<int>(kind.size()), kind.data(),
                  static_cast<int>(subkind.size()), subkind.data(), entry.data);
    std::string out = line;
    if (!entry.bytes.empty()) {
        out += "  ";
        out += RenderBytes(entry.bytes);
    }
    out += '\n';
    return out;
}

std::string DispatchLog::LastEntryText() const
{
    return entries_.empty() ? std::string() : entryText(entries_.back());
}

std::string DispatchLog::Text(const std::string& portName) const
{
    std::string out = Header(portName);
    for (const Entry& entry : entries_)
        out += entryText(entry);
    return out;
}

bool RecordStream::Begin(const std::string& file, std::string_view header, bool wholeFile)
{
    // Closes any earlier stream and drops its queued text before opening the new one.
    End();
    if (file.empty())
        return false;
    // No link followed, no FIFO or device opened (O_NONBLOCK keeps a FIFO from blocking the open).
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat st {
    };
    // Checked after open, on the descriptor itself, so the file tested is the one written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // start_ is where this stream's text begins. For an 800-byte file it is 800, so CutToStart
    // removes only what was streamed.
    start_ = wholeFile ? 0 : st.st_size;
    Write(header);
    return true;
}

void RecordStream::End()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Queued text that was not yet written is discarded.
    queued_.clear();
}

void RecordStream::Queue(std::string_view text)
{
    // While inactive, nothing accumulates.
    if (fd_ >= 0)
        queued_.append(text);
}

std::string RecordStream::TakeQueued()
{
    std::string text;
    // The swap hands over the text and leaves the queue empty, so each piece is taken once.
    text.swap(queued_);
    return text;
}

void RecordStream::Write(std::string_view text)
{
    // Loops because write may move only part of the text; EINTR is retried.
    while (fd_ >= 0 && !text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a full disk loses the live copy; the record itself is written at the end
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void RecordStream::CutToStart()
{
    if (fd_ >= 0) [[maybe_unused]]
        const int rc = ::ftruncate(fd_, static_cast<off_t>(start_));
}

// With append set, links are refused; otherwise the file is replaced.
int WriteRecordFile(const std::string& file, const std::string& text, bool append)
{
    // The trace and the log are named by the program: never written through a link or into a FIFO.
    return append ? AppendRecordFile(file, text, TLinkPolicy::Refuse) : ReplaceRecordFile(file, text);
}
