// The port's trace and dispatch log.
#include "platform/dispatcher.h"

#include "fax/components/adexcept_codes.h"
#include "platform/clock.h"

namespace {

bool recording(TTraceLogState state) { return state == tlOn || state == tlPause; }

}

int TApdBaseDispatcher::writeTrace(bool append)
{
    std::string text, file;
    {
        std::lock_guard lock(mutex_);
        text = trace_.Text(options_.Device);
        file = traceFile_;
    }
    return file.empty() ? ecNoFilename : WriteRecordFile(file, text, append);
}

int TApdBaseDispatcher::writeLog(bool append)
{
    std::string text, file;
    {
        std::lock_guard lock(mutex_);
        text = log_.Text(options_.Device);
        file = logFile_;
    }
    return file.empty() ? ecNoFilename : WriteRecordFile(file, text, append);
}

int TApdBaseDispatcher::SetTracing(TTraceLogState state)
{
    TTraceLogState was;
    {
        std::lock_guard lock(mutex_);
        was = tracing_;
        if (!recording(was) && state != tlOn && state != tlOff)
            return ecTracingNotEnabled;
        if (state == tlOn && !recording(was))
            trace_.Clear();
        if (state == tlOn || state == tlPause || state == tlOff)
            tracing_ = state;
        if (state == tlClear)
            trace_.Clear();
    }
    int code = 0;
    if ((state == tlOff && recording(was)) || state == tlDump || state == tlAppend)
        code = writeTrace(state == tlAppend);
    if (state == tlOff) {
        std::lock_guard lock(mutex_);
        trace_.Clear();
    }
    return code;
}

TTraceLogState TApdBaseDispatcher::Tracing() const
{
    std::lock_guard lock(mutex_);
    return tracing_;
}

void TApdBaseDispatcher::SetTraceFile(const std::string& name, std::size_t entries)
{
    std::lock_guard lock(mutex_);
    traceFile_ = name;
    trace_.SetCapacity(entries);
}

int TApdBaseDispatcher::SetLogging(TTraceLogState state)
{
    TTraceLogState was;
    {
        std::lock_guard lock(mutex_);
        was = logging_;
        if (!recording(was) && state != tlOn && state != tlOff)
            return ecLoggingNotEnabled;
        if (state == tlOn && !recording(was)) {
            log_.Clear();
            log_.SetStart(CurrentClock().NowMs());
        }
        if (state == tlOn || state == tlPause || state == tlOff)
            logging_ = state;
        if (state == tlClear)
            log_.Clear();
    }
    int code = 0;
    if ((state == tlOff && recording(was)) || state == tlDump || state == tlAppend)
        code = writeLog(state == tlAppend);
    if (state == tlOff) {
        std::lock_guard lock(mutex_);
        log_.Clear();
    }
    return code;
}

TTraceLogState TApdBaseDispatcher::Logging() const
{
    std::lock_guard lock(mutex_);
    return logging_;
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
    return logging_ == tlOn;
}

void TApdBaseDispatcher::AddDispatchEntry(int kind, int subkind, std::uint32_t data, const void* buffer, std::size_t size)
{
    std::lock_guard lock(mutex_);
    log(kind, subkind, data, buffer ? std::string_view(static_cast<const char*>(buffer), size) : std::string_view{});
}
