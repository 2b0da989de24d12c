#pragma once

// The fax queue's backend, without its process handling: what the queue's device URI and a
// job's options mean, the `telvane-cli send` command line that sends the job, and how the
// command's output and result become the messages and exit codes the print spooler expects.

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

// The arguments after `telvane-cli` that send `file` for this job. `storedStationId` is the
// job owner's own station ID, used when the job and the queue name none.
std::vector<std::string> sendArguments(const FaxQueue& queue, const JobOptions& options, const std::string& file,
                                       const std::string& storedStationId);

// The spooler's message lines for one line of the command's progress ("555: Dialing (attempt
// 1)" or "telvane-cli: 555: Called fax number was busy (code -8064)").
std::vector<std::string> spoolerLines(const std::string& progressLine);

// How the job ends, from the command's exit code and the "code" of its JSON result (absent
// when it printed none).
BackendResult resultOf(int exitCode, std::optional<int> faxCode);

// The "code" of one of the command's JSON result lines.
std::optional<int> resultCode(const std::string& jsonLine);

// The StationID of a stored settings file's text; empty when absent or not a station ID.
std::string storedStationId(const std::string& settingsText);
