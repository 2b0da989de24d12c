/*
 * Keeps the port's byte trace and the dispatch log as bounded deques in memory and turns them into
 * readable text for a record file. PortTrace stores one entry per byte with its direction and
 * drops the oldest bytes past its capacity; its Text groups the bytes into labelled lines.
 * DispatchLog drops its oldest entry for each new one and prints each entry with its time relative
 * to the start value, the names of its kind and subkind, its data and its rendered bytes.
 * WriteRecordFile hands the finished text to the record file helpers.
 */
#include "platform/tracelog.h"

#include "base/adexcept_codes.h"
#include "platform/recordfile.h"

#include <cstdio>

namespace {

constexpr const char* ControlNames[32] = {
    "NUL", "SOH", "STX", "ETX",  "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "XON", "DC2", "XOFF", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

constexpr std::size_t TraceLineWidth = 72;

// Appends one byte in readable form: below 32 by its control name, 32 to 126 as itself, anything
// from 127 up as two hex digits, so 0x0D gives "<CR>" and 0xC3 gives "<C3>".
void appendRendered(std::string& out, unsigned char c)
{
    if (c < 32) {
        out += '<';
        out += ControlNames[c];
        out += '>';
    } else if (c < 127) {
        out += static_cast<char>(c);
    } else {
        char hex[8];
        // "<XX>" needs five chars with its terminator, so eight leave room.
        std::snprintf(hex, sizeof hex, "<%02X>", c);
        out += hex;
    }
}

} // namespace

std::string RenderBytes(std::string_view bytes)
{
    std::string out;
    // Only a lower bound: control and high bytes render as three to six characters each.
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
    if (capacity_ == 0)
        return;
    // A chunk at least as long as the capacity replaces everything and only its tail is kept:
    // capacity 4000 and 5000 bytes keeps bytes 1000 to 4999.
    if (bytes.size() >= capacity_) {
        entries_.clear();
        bytes.remove_prefix(bytes.size() - capacity_);
    }
    // The oldest bytes go until the new ones fit, so the size never exceeds the capacity.
    while (entries_.size() + bytes.size() > capacity_)
        entries_.pop_front();
    for (char c : bytes)
        entries_.push_back({direction, c});
}

std::string PortTrace::Text(const std::string& portName) const
{
    std::string out = "Telvane port trace: " + portName + ", " + std::to_string(entries_.size())
                      + " characters (the last " + std::to_string(capacity_) + " are kept)\n";
    char direction = 0;
    std::size_t width = 0;
    for (const Entry& entry : entries_) {
        // A new line when the direction turns, after a line feed, or when the line is full.
        if (entry.direction != direction || width >= TraceLineWidth) {
            if (direction != 0)
                out += '\n';
            out += entry.direction == 'T' ? "Transmit: " : "Receive:  ";
            direction = entry.direction;
            width = 0;
        }
        const std::size_t before = out.size();
        appendRendered(out, static_cast<unsigned char>(entry.byte));
        // Width counts rendered characters, not bytes, so "<CR>" counts four.
        width += out.size() - before;
        // Setting the width to the limit makes the next byte open a new line with its direction
        // label.
        if (entry.byte == '\n')
            width = TraceLineWidth;
    }
    if (direction != 0)
        out += '\n';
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
    // One entry is added per call, so dropping one oldest entry keeps the size within the
    // capacity.
    if (entries_.size() >= capacity_)
        entries_.pop_front();
    entries_.push_back(
        {nowMs, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(subkind), data, std::string(bytes)});
}

std::string DispatchLog::Text(const std::string& portName) const
{
    std::string out = "Telvane dispatch log: " + portName + "\n";
    out += "     Time  Kind                   Subkind                Data  Text\n";
    char line[160];
    for (const Entry& entry : entries_) {
        // Times print relative to the start value: 65432 ms after it prints "   65.432".
        const std::int64_t ms = entry.ms - startMs_;
        const std::string_view kind = dispatchTypeName(entry.kind);
        const std::string_view subkind = dispatchSubTypeName(entry.subkind);
        // The names are string_views that need not end in a terminator, so their lengths are
        // passed through the ".*" precision.
        std::snprintf(line, sizeof line, "%5lld.%03lld  %-22.*s %-20.*s %6u", static_cast<long long>(ms / 1000),
                      static_cast<long long>(ms % 1000), static_cast<int>(kind.size()), kind.data(),
                      static_cast<int>(subkind.size()), subkind.data(), entry.data);
        out += line;
        if (!entry.bytes.empty()) {
            out += "  ";
            out += RenderBytes(entry.bytes);
        }
        out += '\n';
    }
    return out;
}

int WriteRecordFile(const std::string& file, const std::string& text, bool append)
{
    // The trace and the log are named by the program: never written through a link or into a FIFO.
    return append ? AppendRecordFile(file, text, TLinkPolicy::Refuse) : ReplaceRecordFile(file, text);
}
