/*
 * Turns a fax queue's device URI and a job's option text into the argument list for `telvane-cli
 * send`, and turns the command's progress lines, exit code and JSON result numbers into spooler
 * message lines and a backend exit code. parseDeviceUri and parseJobOptions produce the FaxQueue
 * and JobOptions that faxNumber, recipientName, queueHistory and sendArguments read. resultNumber
 * feeds resultOf and failedCallSummary. configValue feeds spoolerRetry, whose result retryAdvice
 * puts into words. Nothing is kept between calls; each function works only on its arguments.
 */
#include "faxjob.h"

#include "base/adexcept_codes.h"

#include <cups/cups.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Matched as a prefix only, through rfind at position 0.
constexpr std::string_view kScheme = "telvane:";

// The queue settings the URI may carry; each is the `telvane-cli send` option of that name.
// "ecm" is a switch (yes/no: --ecm/--no-ecm); the others take their value as it is, checked
// by the command.
constexpr std::array<std::string_view, 9> kQueueSettings{"class", "attempts",   "retry-wait", "max-rate", "coding",
                                                         "ecm",   "modem-init", "header",     "history"};

// Returns -1 for anything that is not a hex digit, so that percentDecoded can reject the escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; nothing when an escape is broken.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters: in "a%4" the '%' is at 1 of 3, and 1 + 2 >= 3
        // rejects it.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "%2F" gives 2 * 16 + 15 = 47, which is '/'.
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's ++i then moves past the second one.
        i += 2;
    }
    return out;
}

// Only these four lowercase spellings count; "YES", "no" or an empty value all give --no-ecm.
bool isYes(const std::string& value)
{
    return value == "yes" || value == "true" || value == "on" || value == "1";
}

// The fallback is used only when the option is absent; an option that is present but empty returns
// the empty string.
std::string optionOr(const JobOptions& options, const std::string& name, const std::string& fallback = {})
{
    const auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

} // namespace

std::optional<FaxQueue> parseDeviceUri(const std::string& uri, std::string& problem)
{
    // Rejects "Telvane:" and any other scheme before anything is decoded.
    if (uri.rfind(kScheme, 0) != 0) {
        problem = "the device URI does not start with telvane:";
        return std::nullopt;
    }
    std::string_view rest = std::string_view(uri).substr(kScheme.size());
    // "telvane:///dev/ttyACM0" is the same device as "telvane:/dev/ttyACM0".
    if (rest.rfind("//", 0) == 0)
        rest.remove_prefix(2);
    // When there is no '?', question is npos and the substr below keeps the whole rest as the
    // device.
    const std::size_t question = rest.find('?');
    FaxQueue queue;
    const auto device = percentDecoded(rest.substr(0, question));
    // The check runs after decoding, so "%2Fdev%2FttyACM0" is accepted, while
    // "telvane:dev/ttyACM0" is rejected as not absolute.
    if (!device || device->empty() || device->front() != '/') {
        problem = "the device URI names no modem (for example telvane:/dev/ttyACM0)";
        return std::nullopt;
    }
    queue.Device = *device;
    // "telvane:/dev/x?" leaves an empty query and so no settings.
    std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The last pair takes the rest of the query, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Skips the empty pairs that "&&" or a trailing '&' leave.
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        const std::string name(pair.substr(0, eq));
        // Only values are decoded, not names. A name without '=' gets an empty value, so a bare
        // "ecm" means --no-ecm.
        const auto value = percentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (std::find(kQueueSettings.begin(), kQueueSettings.end(), name) == kQueueSettings.end() || !value) {
            problem = "the device URI has an unknown or broken setting '" + std::string(pair) + "'";
            return std::nullopt;
        }
        // Settings keep their URI order, and repeated names are all kept.
        queue.Settings.emplace_back(name, *value);
    }
    return queue;
}

JobOptions parseJobOptions(const std::string& text)
{
    cups_option_t* parsed = nullptr;
    // Starts from zero existing options. The names and values are copied into the map before
    // cupsFreeOptions releases the array that owns them.
    const int count = cupsParseOptions(text.c_str(), 0, &parsed);
    JobOptions options;
    for (int i = 0; i < count; ++i)
        options[parsed[i].name] = parsed[i].value;
    cupsFreeOptions(count, parsed);
    return options;
}

std::string faxNumber(const JobOptions& options)
{
    const std::string phone = optionOr(options, "phone");
    // An absent or all-blank phone gives an empty number, never the prefix alone.
    if (phone.find_first_not_of(' ') == std::string::npos)
        return {};
    // The prefix is put in front unchanged: faxPrefix=9 and phone=5551234 give "95551234".
    return optionOr(options, "faxPrefix") + phone;
}

std::string recipientName(const JobOptions& options)
{
    const std::string name = optionOr(options, "recipient");
    // A blank recipient falls back to the number, which may itself be empty.
    return name.find_first_not_of(' ') == std::string::npos ? faxNumber(options) : name;
}

std::string queueHistory(const FaxQueue& queue)
{
    std::string history = kDefaultHistory;
    // The last "history" setting wins, and "history=" with no value turns the history off.
    for (const auto& [name, value] : queue.Settings)
        if (name == "history")
            history = value;
    return history;
}

std::vector<std::string> sendArguments(const FaxQueue& queue, const JobOptions& options, const std::string& file,
                                       const std::string& storedStationId, const std::string& historyCopy)
{
    // Every value goes with its option in one argument, so that no value can pass for an
    // option; a FILE after "--" cannot either. The name after the first "^" fills the header's $R.
    std::vector<std::string> args{"send", "--device=" + queue.Device,
                                  "--to=" + faxNumber(options) + "^" + recipientName(options), "--json"};
    // History is left out here because the command writes to historyCopy, not to the queue's own
    // file.
    for (const auto& [name, value] : queue.Settings) {
        if (name == "history")
            continue;
        if (name == "ecm")
            args.push_back(isYes(value) ? "--ecm" : "--no-ecm");
        else
            args.push_back("--" + name + "=" + value);
    }
    // historyCopy is passed only when the queue keeps a history.
    if (!queueHistory(queue).empty())
        args.push_back("--history=" + historyCopy);
    // The job's station-id option wins over the stored one, even when it is empty.
    const std::string stationId = optionOr(options, "station-id", storedStationId);
    if (!stationId.empty())
        args.push_back("--station-id=" + stationId);
    // The description offers the two fax resolutions; the finer one is 196 lines per inch.
    if (optionOr(options, "Resolution").find("x196") != std::string::npos)
        args.push_back("--fine");
    // Ends the options, so a file path that begins with '-' is still read as the file.
    args.push_back("--");
    args.push_back(file);
    return args;
}

std::string shownTitle(const std::string& title, const std::string& jobId)
{
    std::string shown = title;
    // The cast makes bytes of 0x80 and above count as unsigned, so they are kept rather than
    // blanked.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    // For example, the title "\t" becomes " " and then "job 42".
    if (shown.find_first_not_of(' ') == std::string::npos)
        return "job " + jobId;
    return shown;
}

std::vector<std::string> spoolerLines(const std::string& progressLine, const std::string& document,
                                      const std::string& title)
{
    // Every occurrence of the document path is replaced with the quoted title.
    std::string line = progressLine;
    if (!document.empty())
        for (std::size_t at; (at = line.find(document)) != std::string::npos;)
            line.replace(at, document.size(), "\"" + title + "\"");
    constexpr std::string_view failure = "telvane-cli: ";
    // "telvane-cli: 555: Called fax number was busy" becomes "ERROR: 555: Called fax number was
    // busy", and the job number stays.
    if (line.rfind(failure, 0) == 0)
        return {"ERROR: " + line.substr(failure.size())};
    // Conversion lines keep their whole text, with no number to strip.
    if (line.rfind("Converting ", 0) == 0)
        return {"INFO: " + line};
    // "NUMBER: text": the number is the job's own, the text says what happens.
    const std::size_t colon = line.find(": ");
    // A line without ": " is all text.
    const std::string text = colon == std::string::npos ? line : line.substr(colon + 2);
    if (text.empty())
        return {};
    // Dialing sets the connecting-to-device reason; a called-station ID or a busy line clears it
    // again.
    if (text.rfind("Dialing", 0) == 0)
        return {"STATE: +connecting-to-device", "INFO: " + text};
    if (text.rfind("Got called-station ID", 0) == 0 || text.rfind("Busy", 0) == 0)
        return {"STATE: -connecting-to-device", "INFO: " + text};
    return {"INFO: " + text};
}

BackendResult resultOf(int exitCode, std::optional<int> faxCode)
{
    if (exitCode == 0)
        return BackendResult::Ok;
    // Wrong usage: something of this job (its number, its station ID) can never be sent.
    if (exitCode == 2)
        return BackendResult::Cancel;
    // A missing JSON code is handled as ecInternal.
    switch (faxCode.value_or(ecInternal)) {
    case ecCancelRequested:
    // A document that cannot be converted will not convert next time either.
    case ecFaxBadFormat:
    case ecBadGraphicsFormat:
    case ecConvertAbort:
    case ecCantMakeBitmap:
    case ecInvalidPageNumber: return BackendResult::Cancel;
    // Another program is using the modem: the job waits for its turn.
    case ecAlreadyOpen: return BackendResult::Retry;
    // No modem there, no right to open it, or no fax modem answering: nothing goes through this
    // queue until someone mends it.
    case ecBadId:
    case ecAccessDenied:
    case ecFaxInitError: return BackendResult::Stop;
    // Busy, no answer, a call that broke off: the spooler sends a fax job again after its retry
    // interval, up to its retry limit, and then aborts it.
    default: return BackendResult::Failed;
    }
}

std::optional<int> resultNumber(const std::string& jsonLine, const std::string& key)
{
    // Matches the first `"key":` in the line, with no blank before the colon. strtol skips blanks
    // after it, so `{"code": -8064}` gives -8064.
    const std::string quoted = "\"" + key + "\":";
    const std::size_t at = jsonLine.find(quoted);
    if (at == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const char* start = jsonLine.c_str() + at + quoted.size();
    const long value = std::strtol(start, &end, 10);
    // Rejects a key whose value is not a number, such as a string or null.
    if (end == start)
        return std::nullopt;
    // The long result is narrowed to int.
    return static_cast<int>(value);
}

std::string storedStationId(const std::string& settingsText)
{
    std::istringstream in(settingsText);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // Strips the CR so that files with CRLF line endings still match "[General]" and the key.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            section = line;
            continue;
        }
        constexpr std::string_view key = "StationID=";
        // The key must be in the [General] section, in this exact case, with no blanks before '='.
        if (section != "[General]" || line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const bool printable =
            std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
        // Only the first StationID in [General] is read. A value with a backslash, a non-ASCII
        // byte or more than 20 characters gives empty rather than the next match.
        return printable && value.size() <= 20 ? value : std::string();
    }
    return {};
}

std::optional<std::string> configValue(const std::string& configText, const std::string& directive)
{
    std::optional<std::string> value;
    std::istringstream in(configText);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name, rest;
        // The directive name is compared without regard to case. The size check comes first so
        // that std::equal never reads past directive. "#JobRetryLimit" does not match, so
        // commented lines are skipped.
        if (!(words >> name) || name.size() != directive.size()
            || !std::equal(name.begin(), name.end(), directive.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            continue;
        // Only the first word after the name is taken. A directive with no value yields "", which
        // spoolerRetry ignores.
        words >> rest;
        value = rest;
    }
    return value;
}

SpoolerRetry spoolerRetry(const std::string& cupsdConf)
{
    SpoolerRetry retry;
    const auto number = [&cupsdConf](const char* directive, unsigned& into) {
        const auto text = configValue(cupsdConf, directive);
        // Digits only, at most 9 of them, so the value fits in unsigned and stoul cannot throw.
        // Anything else keeps the default.
        if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos || text->size() > 9)
            return;
        into = static_cast<unsigned>(std::stoul(*text));
    };
    number("JobRetryInterval", retry.Interval);
    number("JobRetryLimit", retry.Limit);
    return retry;
}

std::string failedCallSummary(int faxCode, const std::string& number, unsigned attempts)
{
    const std::string count = std::to_string(attempts);
    // One attempt reads "its only attempt"; three read "all 3 attempts".
    if (faxCode == ecFaxBusy)
        return number + " was busy on " + (attempts == 1 ? "its only attempt" : "all " + count + " attempts");
    if (faxCode == ecNoAnswer)
        return number + " did not answer on " + (attempts == 1 ? "its only attempt" : "any of " + count + " attempts");
    return {};
}

std::string retryAdvice(const SpoolerRetry& retry, unsigned tryNumber, std::time_t now)
{
    // The spooler counts the tries of a fax job and aborts it once they are more than its limit.
    if (retry.Limit > 0 && tryNumber > retry.Limit)
        return "the print spooler does not send the job again: it has tried " + std::to_string(tryNumber)
               + " times (JobRetryLimit " + std::to_string(retry.Limit) + ")";
    // The next try's time is counted from `now`, the end of this try.
    const std::time_t at = now + static_cast<std::time_t>(retry.Interval);
    std::tm local{};
    ::localtime_r(&at, &local);
    char clock[16];
    // "HH:MM:SS" takes 8 characters plus the terminator, which fits in the 16-byte buffer.
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::string advice = "the print spooler sends the job again at " + std::string(clock) + " (in "
                         + std::to_string(retry.Interval) + " s, JobRetryInterval)";
    if (retry.Limit == 0)
        return advice + ", until it goes through or is cancelled";
    // With Limit 5, try 1 leaves 5 and try 5 leaves 1. Try 6 has already returned above.
    const unsigned left = retry.Limit + 1 - tryNumber;
    return advice + ", " + std::to_string(left) + (left == 1 ? " more time" : " more times") + " at most";
}
