#include "faxjob.h"

#include "base/adexcept_codes.h"

#include <cups/cups.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

namespace {

constexpr std::string_view kScheme = "telvane:";

// The queue settings the URI may carry; each is the `telvane-cli send` option of that name.
// "ecm" is a switch (yes/no: --ecm/--no-ecm); the others take their value as it is, checked
// by the command.
constexpr std::array<std::string_view, 9> kQueueSettings{"class", "attempts",   "retry-wait", "max-rate", "coding",
                                                         "ecm",   "modem-init", "header",     "history"};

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
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool isYes(const std::string& value)
{
    return value == "yes" || value == "true" || value == "on" || value == "1";
}

std::string optionOr(const JobOptions& options, const std::string& name, const std::string& fallback = {})
{
    const auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

} // namespace

std::optional<FaxQueue> parseDeviceUri(const std::string& uri, std::string& problem)
{
    if (uri.rfind(kScheme, 0) != 0) {
        problem = "the device URI does not start with telvane:";
        return std::nullopt;
    }
    std::string_view rest = std::string_view(uri).substr(kScheme.size());
    // "telvane:///dev/ttyACM0" is the same device as "telvane:/dev/ttyACM0".
    if (rest.rfind("//", 0) == 0)
        rest.remove_prefix(2);
    const std::size_t question = rest.find('?');
    FaxQueue queue;
    const auto device = percentDecoded(rest.substr(0, question));
    if (!device || device->empty() || device->front() != '/') {
        problem = "the device URI names no modem (for example telvane:/dev/ttyACM0)";
        return std::nullopt;
    }
    queue.Device = *device;
    std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        const std::string name(pair.substr(0, eq));
        const auto value = percentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (std::find(kQueueSettings.begin(), kQueueSettings.end(), name) == kQueueSettings.end() || !value) {
            problem = "the device URI has an unknown or broken setting '" + std::string(pair) + "'";
            return std::nullopt;
        }
        queue.Settings.emplace_back(name, *value);
    }
    return queue;
}

JobOptions parseJobOptions(const std::string& text)
{
    cups_option_t* parsed = nullptr;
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
    if (phone.find_first_not_of(' ') == std::string::npos)
        return {};
    return optionOr(options, "faxPrefix") + phone;
}

std::vector<std::string> sendArguments(const FaxQueue& queue, const JobOptions& options, const std::string& file,
                                       const std::string& storedStationId)
{
    // Every value goes with its option in one argument, so that no value can pass for an
    // option; a FILE after "--" cannot either.
    std::vector<std::string> args{"send", "--device=" + queue.Device, "--to=" + faxNumber(options), "--json"};
    bool history = false;
    for (const auto& [name, value] : queue.Settings) {
        if (name == "history") {
            // "history=" keeps none.
            history = true;
            if (!value.empty())
                args.push_back("--history=" + value);
        } else if (name == "ecm") {
            args.push_back(isYes(value) ? "--ecm" : "--no-ecm");
        } else {
            args.push_back("--" + name + "=" + value);
        }
    }
    if (!history)
        args.push_back("--history=" + std::string(kDefaultHistory));
    const std::string stationId = optionOr(options, "station-id", storedStationId);
    if (!stationId.empty())
        args.push_back("--station-id=" + stationId);
    // The description offers the two fax resolutions; the finer one is 196 lines per inch.
    if (optionOr(options, "Resolution").find("x196") != std::string::npos)
        args.push_back("--fine");
    args.push_back("--");
    args.push_back(file);
    return args;
}

std::vector<std::string> spoolerLines(const std::string& progressLine)
{
    constexpr std::string_view failure = "telvane-cli: ";
    if (progressLine.rfind(failure, 0) == 0)
        return {"ERROR: " + progressLine.substr(failure.size())};
    // "NUMBER: text": the number is the job's own, the text says what happens.
    const std::size_t colon = progressLine.find(": ");
    const std::string text = colon == std::string::npos ? progressLine : progressLine.substr(colon + 2);
    if (text.empty())
        return {};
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

std::optional<int> resultCode(const std::string& jsonLine)
{
    constexpr std::string_view key = "\"code\":";
    const std::size_t at = jsonLine.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const char* start = jsonLine.c_str() + at + key.size();
    const long value = std::strtol(start, &end, 10);
    if (end == start)
        return std::nullopt;
    return static_cast<int>(value);
}

std::string storedStationId(const std::string& settingsText)
{
    std::istringstream in(settingsText);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            section = line;
            continue;
        }
        constexpr std::string_view key = "StationID=";
        if (section != "[General]" || line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        const bool printable =
            std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
        return printable && value.size() <= 20 ? value : std::string();
    }
    return {};
}
