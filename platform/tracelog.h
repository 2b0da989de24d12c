#pragma once

#include "base/dispatchtypes.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The port's two diagnostic records, kept in memory while the port runs and written to a file
// when the port closes or recording stops (or on request):
//  - the trace (TELVANE.TRC): the last N characters that crossed the port, in both directions;
//  - the dispatch log (TELVANE.LOG): timestamped entries of what the dispatcher and the fax
//    engine did, with kind and subkind written by name.
// Neither is thread-safe on its own: the dispatcher guards them with its lock.

// Renders bytes for a person: printable ASCII as it is, control characters by their ASCII
// names in angle brackets (<CR>, <LF>, <DLE>, <ETX>, <XON>), anything else as <hex>.
std::string RenderBytes(std::string_view bytes);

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

private:
    struct Entry {
        std::int64_t ms;
        std::uint8_t kind;
        std::uint8_t subkind;
        std::uint32_t data;
        std::string bytes;
    };
    std::size_t capacity_;
    std::int64_t startMs_ = 0;
    std::deque<Entry> entries_;
};

// Writes `text` to `file`: replaced whole (complete or untouched), or added to its end. 0 or an
// I/O code of the code space.
int WriteRecordFile(const std::string& file, const std::string& text, bool append);
