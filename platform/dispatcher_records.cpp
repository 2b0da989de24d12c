// The port's trace and dispatch log.
#include "platform/dispatcher.h"

#include "base/adexcept_codes.h"
#include "platform/clock.h"

namespace {

// tlPause counts as recording. A paused record keeps its entries, so tlOff then writes them, and
// tlOn after a pause does not clear them.
bool recording(TTraceLogState state)
{
    return state == tlOn || state == tlPause;
}

// The text and the file name are taken under the port's lock; the file is written outside it.
template <class Record>
int writeRecord(std::mutex& mutex, const Record& record, const std::string& device, const std::string& fileName,
                bool append)
{
    std::string text, file;
    {
        std::lock_guard lock(mutex);
        text = record.Text(device);
        file = fileName;
    }
    // An empty file name returns ecNoFilename and nothing is written; otherwise WriteRecordFile's
    // code is returned.
    return file.empty() ? ecNoFilename : WriteRecordFile(file, text, append);
}

} // namespace

int TApdBaseDispatcher::writeTrace(bool append)
{
    return writeRecord(mutex_, trace_, options_.Device, traceFile_, append);
}

int TApdBaseDispatcher::writeLog(bool append)
{
    return writeRecord(mutex_, log_, options_.Device, logFile_, append);
}

// The one state machine of both records: tlOn starts afresh (unless paused), tlOff after
// recording writes the file and forgets, tlDump and tlAppend write and go on, tlClear forgets.
int TApdBaseDispatcher::switchRecord(TTraceLogState& current, TTraceLogState state, int notEnabledCode,
                                     const std::function<void()>& clear, const std::function<int(bool)>& write)
{
    TTraceLogState was;
    {
        std::lock_guard lock(mutex_);
        was = current;
        // tlDump, tlAppend, tlClear or tlPause on a record that is off returns notEnabledCode with
        // nothing changed. tlOff while off passes, writes nothing and clears.
        if (!recording(was) && state != tlOn && state != tlOff)
            return notEnabledCode;
        // tlOn while on or paused keeps the entries. tlClear empties the record but leaves the
        // state as it was.
        if ((state == tlOn && !recording(was)) || state == tlClear)
            clear();
        if (state == tlOn || state == tlPause || state == tlOff)
            current = state;
    }
    int code = 0;
    // The write runs after the lock is released because writeRecord locks mutex_ itself, and
    // locking a std::mutex twice in one thread deadlocks.
    if ((state == tlOff && recording(was)) || state == tlDump || state == tlAppend)
        code = write(state == tlAppend);
    // tlOff clears in a second lock after writing, so the file gets the entries before they are
    // forgotten.
    if (state == tlOff) {
        std::lock_guard lock(mutex_);
        clear();
    }
    return code;
}

int TApdBaseDispatcher::SetTracing(TTraceLogState state)
{
    return switchRecord(
        tracing_, state, ecTracingNotEnabled, [this] { trace_.Clear(); },
        [this](bool append) { return writeTrace(append); });
}

int TApdBaseDispatcher::SetLogging(TTraceLogState state)
{
    return switchRecord(
        logging_, state, ecLoggingNotEnabled,
        [this] {
            log_.Clear();
            // Clearing the log also restarts its start time, so entry times after tlOn or tlClear
            // count from that moment.
            log_.SetStart(CurrentClock().NowMs());
        },
        [this](bool append) { return writeLog(append); });
}

TTraceLogState TApdBaseDispatcher::Tracing() const
{
    std::lock_guard lock(mutex_);
    return tracing_;
}

TTraceLogState TApdBaseDispatcher::Logging() const
{
    std::lock_guard lock(mutex_);
    return logging_;
}

void TApdBaseDispatcher::SetTraceFile(const std::string& name, std::size_t entries)
{
    std::lock_guard lock(mutex_);
    traceFile_ = name;
    trace_.SetCapacity(entries);
}

void TApdBaseDispatcher::SetLogFile(const std::string& name, std::size_t entries)
{
    std::lock_guard lock(mutex_);
    logFile_ = name;
    log_.SetCapacity(entries);
}

bool TApdBaseDispatcher::DLoggingOn() const
{
    std::lock_guard lock(mutex_);
    // Only tlOn counts, not tlPause, so callers asking this add no dispatch entries while logging
    // is paused.
    return logging_ == tlOn;
}

void TApdBaseDispatcher::AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer,
                                          std::size_t size)
{
    std::lock_guard lock(mutex_);
    // A null buffer logs no data whatever `size` says.
    log(kind, subkind, data, buffer ? std::string_view(static_cast<const char*>(buffer), size) : std::string_view{});
}
