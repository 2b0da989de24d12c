// The port's trace and dispatch log.
#include "platform/serial/dispatcher.h"

#include "base/adexcept_codes.h"
#include "platform/clock.h"

namespace {

bool recording(TTraceLogState state)
{
    return state == tlOn || state == tlPause;
}

std::string traceStreamHeader(const std::string& device)
{
    return "Telvane port trace: " + device + " (being recorded)\n";
}

} // namespace

// The text and the file name are taken under the port's lock; the file is written outside it.
// What was streamed is replaced by the whole record, and the stream goes on from there.
int TApdBaseDispatcher::writeRecord(RecordStream& stream, const std::string& fileName, bool append,
                                    const std::function<std::string()>& text)
{
    // The record lock is taken before mutex_, in the same order as streamTrace, streamLog and
    // flushRecords. This keeps a file write from running alongside a stream being begun, ended or
    // flushed.
    std::lock_guard records(recordMutex_);
    std::string body, file;
    {
        std::lock_guard lock(mutex_);
        body = text();
        file = fileName;
        stream.TakeQueued(); // the whole record holds it
    }
    // With no file name the text is still taken and the queued stream text is already dropped, so
    // an unnamed record loses its streamed part.
    if (file.empty())
        return ecNoFilename;
    const bool streaming = stream.Active();
    if (append)
        stream.CutToStart();
    const int code = WriteRecordFile(file, body, append);
    if (streaming && !append && code == 0)
        stream.Begin(file, {}, true); // the file was replaced: follow the new one
    return code;
}

int TApdBaseDispatcher::writeTrace(bool append)
{
    return writeRecord(traceStream_, traceFile_, append, [this] {
        traceLines_ = TraceLines{}; // the record's text ends its last line
        return trace_.Text(options_.Device);
    });
}

int TApdBaseDispatcher::writeLog(bool append)
{
    return writeRecord(logStream_, logFile_, append, [this] { return log_.Text(options_.Device); });
}

void TApdBaseDispatcher::streamTrace(bool on)
{
    std::lock_guard records(recordMutex_);
    std::lock_guard lock(mutex_);
    traceLines_ = TraceLines{};
    if (on)
        traceStream_.Begin(traceFile_, traceStreamHeader(options_.Device));
    else
        traceStream_.End();
}

void TApdBaseDispatcher::streamLog(bool on)
{
    std::lock_guard records(recordMutex_);
    std::lock_guard lock(mutex_);
    if (on)
        logStream_.Begin(logFile_, DispatchLog::Header(options_.Device));
    else
        logStream_.End();
}

void TApdBaseDispatcher::flushRecords()
{
    std::lock_guard records(recordMutex_);
    std::string trace, log;
    {
        std::lock_guard lock(mutex_);
        trace = traceStream_.TakeQueued();
        log = logStream_.TakeQueued();
    }
    traceStream_.Write(trace);
    logStream_.Write(log);
}

// The one state machine of both records: tlOn starts afresh (unless paused), tlOff after
// recording writes the file and forgets, tlDump and tlAppend write and go on, tlClear forgets.
int TApdBaseDispatcher::switchRecord(TTraceLogState& current, TTraceLogState state, int notEnabledCode,
                                     const std::function<void()>& clear, const std::function<int(bool)>& write,
                                     const std::function<void(bool)>& stream)
{
    TTraceLogState was;
    {
        std::lock_guard lock(mutex_);
        was = current;
        // Only tlOn and tlOff get past a record that is not recording. For example,
        // SetTracing(tlDump) while tracing_ is tlOff answers ecTracingNotEnabled and writes
        // nothing.
        if (!recording(was) && state != tlOn && state != tlOff)
            return notEnabledCode;
        // Starting from tlPause keeps the entries, because recording(tlPause) is true. tlClear
        // empties the record without changing its state.
        if ((state == tlOn && !recording(was)) || state == tlClear)
            clear();
        // tlDump, tlAppend and tlClear leave the state as it was.
        if (state == tlOn || state == tlPause || state == tlOff)
            current = state;
    }
    // The stream and write callbacks take mutex_ themselves, so they are called only after the
    // block above has released it.
    if (state == tlOn && !recording(was))
        stream(true);
    int code = 0;
    // tlOff writes the file only when it follows tlOn or tlPause. tlOff repeated on a stopped
    // record writes nothing but still ends the stream and clears.
    if ((state == tlOff && recording(was)) || state == tlDump || state == tlAppend)
        code = write(state == tlAppend);
    if (state == tlOff) {
        stream(false);
        std::lock_guard lock(mutex_);
        // The clear comes after the write, so the file keeps the entries that the record then
        // forgets.
        clear();
    }
    return code;
}

int TApdBaseDispatcher::SetTracing(TTraceLogState state)
{
    return switchRecord(
        tracing_, state, ecTracingNotEnabled, [this] { trace_.Clear(); },
        [this](bool append) { return writeTrace(append); }, [this](bool on) { streamTrace(on); });
}

int TApdBaseDispatcher::SetLogging(TTraceLogState state)
{
    return switchRecord(
        logging_, state, ecLoggingNotEnabled,
        [this] {
            log_.Clear();
            // Each emptying of the log also gives it the current clock time as its new start.
            log_.SetStart(CurrentClock().NowMs());
        },
        [this](bool append) { return writeLog(append); }, [this](bool on) { streamLog(on); });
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
    bool moved;
    {
        std::lock_guard lock(mutex_);
        // The stream moves only while tracing_ is tlOn, so renaming the file during tlPause does
        // not start a stream. An empty name ends the running one.
        moved = name != traceFile_ && tracing_ == tlOn;
        traceFile_ = name;
        // The capacity is applied even when the name is unchanged.
        trace_.SetCapacity(entries);
    }
    // streamTrace takes recordMutex_ and mutex_ itself, which is why it runs after the lock is
    // released.
    if (moved)
        streamTrace(!name.empty());
}

void TApdBaseDispatcher::SetLogFile(const std::string& name, std::size_t entries)
{
    bool moved;
    {
        std::lock_guard lock(mutex_);
        moved = name != logFile_ && logging_ == tlOn;
        logFile_ = name;
        log_.SetCapacity(entries);
    }
    if (moved)
        streamLog(!name.empty());
}

bool TApdBaseDispatcher::DLoggingOn() const
{
    std::lock_guard lock(mutex_);
    // Only tlOn counts here, whereas the state machine also treats tlPause as recording.
    return logging_ == tlOn;
}

void TApdBaseDispatcher::AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer,
                                          std::size_t size)
{
    std::lock_guard lock(mutex_);
    // A null buffer logs an empty text whatever size is passed.
    log(kind, subkind, data, buffer ? std::string_view(static_cast<const char*>(buffer), size) : std::string_view{});
}
