#pragma once

// The fax queue's backend, without its process handling: what the queue's device URI and a
// job's options mean, the `telvane-cli send` command line that sends the job, and how the
// command's output and result become the messages and exit codes the print spooler expects.

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <cups/backend.h>

// The backend's exit codes.
enum class BackendResult {
    Ok = CUPS_BACKEND_OK,         // the fax went through
    Failed = CUPS_BACKEND_FAILED, // this call failed; a fax job is tried again later, then aborted
    Stop = CUPS_BACKEND_STOP,     // stop the queue: it cannot work until someone mends it
    Cancel = CUPS_BACKEND_CANCEL, // this job can never go through
    Retry = CUPS_BACKEND_RETRY,   // try this job again later
};

// "telvane:/dev/ttyACM0?class=auto&attempts=3": the modem and the queue's call settings, which
// become `telvane-cli send` options of the same names.
struct FaxQueue {
    std::string Device;
    std::vector<std::pair<std::string, std::string>> Settings;
};

// Where a queue keeps its fax history unless its URI says otherwise.
inline constexpr const char* kDefaultHistory = "/var/log/telvane-fax.his";

// The queue of `uri`, or nothing and the reason in `problem`.
std::optional<FaxQueue> parseDeviceUri(const std::string& uri, std::string& problem);

// A job's options ("phone=5551234 faxPrefix=9 Resolution=204x196dpi"), quoting as the spooler
// writes it.
using JobOptions = std::map<std::string, std::string>;
JobOptions parseJobOptions(const std::string& text);

// The number to dial: the dial prefix and the number of the standard fax options; empty when
// the job has none.
std::string faxNumber(const JobOptions& options);

// Who the header line's $R names: the job's "recipient" option, else the number.
std::string recipientName(const JobOptions& options);

// The history file the queue keeps (its URI's "history", else kDefaultHistory); empty for none.
std::string queueHistory(const FaxQueue& queue);

// The arguments after `telvane-cli` that send `file` for this job. `storedStationId` is the
// job owner's own station ID, used when the job and the queue name none. The command writes
// the queue's history, if it keeps one, into `historyCopy`; the backend appends that to the
// queue's file, which the command's user may not write.
std::vector<std::string> sendArguments(const FaxQueue& queue, const JobOptions& options, const std::string& file,
                                       const std::string& storedStationId, const std::string& historyCopy);

// The job's title as its state messages show it: control characters, which could start a
// message line of their own, become blanks; "job N" when it has none.
std::string shownTitle(const std::string& title, const std::string& jobId);

// The spooler's message lines for one line of the command's progress ("555: Dialing (attempt
// 1)" or "telvane-cli: 555: Called fax number was busy (code -8064)"). The command names the
// job's document by its path in the job's folder, `document`; the lines name it by `title`.
std::vector<std::string> spoolerLines(const std::string& progressLine, const std::string& document = {},
                                      const std::string& title = {});

// The value of a directive ("JobRetryLimit 5") of the spooler's configuration text; the last
// one counts, as for the spooler.
std::optional<std::string> configValue(const std::string& configText, const std::string& directive);

// When the spooler sends a failed fax job again: after `Interval` seconds, up to `Limit` more
// tries (0: until it goes through or is cancelled). Its defaults are 300 and 5.
struct SpoolerRetry {
    unsigned Interval = 300;
    unsigned Limit = 5;
};
SpoolerRetry spoolerRetry(const std::string& cupsdConf);

// What the job's owner reads about a call that failed on every attempt ("5550777 was busy on
// all 3 attempts"); empty for results the command's own message says enough about.
std::string failedCallSummary(int faxCode, const std::string& number, unsigned attempts);

// What the spooler does once try `tryNumber` (1 for the first) of a failed fax job has ended
// at `now`: when it sends the job again, or that it does not.
std::string retryAdvice(const SpoolerRetry& retry, unsigned tryNumber, std::time_t now);

// How the job ends, from the command's exit code and the "code" of its JSON result (absent
// when it printed none).
BackendResult resultOf(int exitCode, std::optional<int> faxCode);

// A number of one of the command's JSON result lines: its "code" or its "attempts".
std::optional<int> resultNumber(const std::string& jsonLine, const std::string& key);
inline std::optional<int> resultCode(const std::string& jsonLine)
{
    return resultNumber(jsonLine, "code");
}

// The StationID of a stored settings file's text; empty when absent or not a station ID.
std::string storedStationId(const std::string& settingsText);
