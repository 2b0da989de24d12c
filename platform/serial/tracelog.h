#pragma once

#include "base/dispatchtypes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The port's two diagnostic records, kept in memory while the port runs and written to a file
// when the port closes or recording stops (or on request); meanwhile a RecordStream keeps the
// file growing with the record, so that a run that hangs or is killed leaves what happened:
//  - the trace (TELVANE.TRC): the last N characters that crossed the port, in both directions;
//  - the dispatch log (TELVANE.LOG): timestamped entries of what the dispatcher and the fax
//    engine did, with kind and subkind written by name.
// Neither is thread-safe on its own: the dispatcher guards them with its lock.

// Renders bytes for a person: printable ASCII as it is, control characters by their ASCII
// names in angle brackets (<CR>, <LF>, <DLE>, <ETX>, <XON>), anything else as <hex>.
std::string RenderBytes(std::string_view bytes);

// Lays trace bytes out in lines: one direction per line, "Transmit: " or "Receive:  " before it,
// a new line when the direction turns, after a line feed, or when the line is full.
class TraceLines
{
public:
    void Add(std::string& out, char direction, std::string_view bytes);
    // Ends the line in progress.
    void End(std::string& out);

private:
    char direction_ = 0;
    std::size_t width_ = 0;
};

class PortTrace
{
public:
    explicit PortTrace(std::size_t capacity = 4000) : capacity_(capacity) {}

    void SetCapacity(std::size_t capacity);
    std::size_t Capacity() const { return capacity_; }
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }

    void AddReceived(std::string_view bytes) { add('R', bytes); }
    void AddTransmitted(std::string_view bytes) { add('T', bytes); }

    // The readable text of the kept entries (see the README for an example).
    std::string Text(const std::string& portName) const;

private:
    void add(char direction, std::string_view bytes);

    struct Entry {
        char direction;
        char byte;
    };
    std::size_t capacity_;
    std::deque<Entry> entries_;
};

class DispatchLog
{
public:
    explicit DispatchLog(std::size_t capacity = 10000) : capacity_(capacity) {}

    void SetCapacity(std::size_t capacity);
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    // Times of entries are written relative to this clock value (ms).
    void SetStart(std::int64_t startMs) { startMs_ = startMs; }

    void Add(std::int64_t nowMs, int kind, int subkind, std::uint32_t data, std::string_view bytes);

    std::string Text(const std::string& portName) const;
    static std::string Header(const std::string& portName);
    // The newest entry as Text writes it.
    std::string LastEntryText() const;

private:
    struct Entry {
        std::int64_t ms;
        std::uint8_t kind;
        std::uint8_t subkind;
        std::uint32_t data;
        std::string bytes;
    };
    std::string entryText(const Entry& entry) const;

    std::size_t capacity_;
    std::int64_t startMs_ = 0;
    std::deque<Entry> entries_;
};

// A record's file while the record grows: text is queued under the owner's lock and written
// outside it (Write), each piece as soon as its event has been handled. Before the record is
// written whole, CutToStart takes the file back to where this stream began, so the whole record
// replaces what was streamed. Only a regular file is streamed into, never through a link.
class RecordStream
{
public:
    RecordStream() = default;
    ~RecordStream() { End(); }
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Opens `file` to add to its end and writes `header`; false (and inactive) when it cannot.
    // `wholeFile`: the file holds this record from its first byte (it was just written whole).
    bool Begin(const std::string& file, std::string_view header, bool wholeFile = false);
    void End();
    bool Active() const { return fd_ >= 0; }
    void Queue(std::string_view text);
    std::string TakeQueued();
    void Write(std::string_view text);
    void CutToStart();

private:
    int fd_ = -1;
    long long start_ = 0;
    std::string queued_;
};

// Writes `text` to `file`: replaced whole (complete or untouched), or added to its end. 0 or an
// I/O code of the code space.
int WriteRecordFile(const std::string& file, const std::string& text, bool append);
