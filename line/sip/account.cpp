/*
 * Reads outside text into an Account and writes an Account back out as SIP URIs. parseAccountUri
 * checks the user and host character by character and parses the port, leaving transport, password
 * and registerFirst at their defaults. serverUri, accountUri and callUri all build on hostPort;
 * the first and last add the transport parameter. Only callUri checks its input; the other two
 * write the fields as they are.
 */
#include "line/sip/account.h"

#include <algorithm>
#include <charconv>

namespace sipline {

namespace {

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// RFC 3261's unreserved characters and those the user part may hold unescaped, less the ones
// ('?', ';', '/', ...) that would start something else when the URI is read back.
bool isUserChar(char c)
{
    return isAlnum(c) || std::string_view("-_.!~*'()&=+$,").find(c) != std::string_view::npos;
}

bool validHost(std::string_view host)
{
    // Between brackets only colons, dots, letters and digits pass. "[]" is too short for this
    // branch and then fails the plain rule, since '[' is not allowed.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return std::all_of(host.begin() + 1, host.end() - 1, [](char c) { return c == ':' || c == '.' || isAlnum(c); });
    return !host.empty() && host.size() <= 253
           && std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || c == '-' || isAlnum(c); });
}

std::string hostPort(const Account& account)
{
    // Port 0 is left out: host "pbx.local" with port 5070 gives "pbx.local:5070", with port 0 just
    // "pbx.local".
    return account.port ? account.host + ":" + std::to_string(account.port) : account.host;
}

std::string transportParam(Transport transport)
{
    switch (transport) {
    case Transport::udp: return "";
    case Transport::tcp: return ";transport=tcp";
    case Transport::tls: return ";transport=tls";
    }
    // Reached only for a value outside the three named transports.
    return "";
}

constexpr std::size_t kLongestNumber = 64;

} // namespace

std::optional<Account> parseAccountUri(std::string_view uri)
{
    constexpr std::string_view kScheme = "sip:";
    if (!uri.starts_with(kScheme))
        return std::nullopt;
    uri.remove_prefix(kScheme.size());
    Account account;
    if (const auto at = uri.find('@'); at != std::string_view::npos) {
        account.user = uri.substr(0, at);
        uri.remove_prefix(at + 1);
        // "sip:@h" gives an empty user and is refused, as is a user with a space or ';'.
        if (account.user.empty() || !std::all_of(account.user.begin(), account.user.end(), isUserChar))
            return std::nullopt;
    }
    // The port follows the last colon outside an IPv6 address's brackets.
    const auto close = uri.rfind(']');
    const auto colon = uri.rfind(':');
    std::string_view host = uri;
    // For "sip:[::1]:5080" the last colon comes after ']', so the port is "5080". For "sip:[::1]"
    // the last colon lies inside the brackets, so there is no port.
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        host = uri.substr(0, colon);
        const std::string_view port = uri.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // "5060x" stops early and fails the end check; "0" and "70000" are out of range.
        if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        account.port = static_cast<std::uint16_t>(value);
    }
    if (!validHost(host))
        return std::nullopt;
    account.host = host;
    return account;
}

std::string serverUri(const Account& account)
{
    return "sip:" + hostPort(account) + transportParam(account.transport);
}

std::string accountUri(const Account& account)
{
    return "sip:" + (account.user.empty() ? "" : account.user + "@") + hostPort(account);
}

std::optional<std::string> callUri(const Account& account, std::string_view number)
{
    if (number.empty() || number.size() > kLongestNumber)
        return std::nullopt;
    std::string user;
    for (const char c : number) {
        // "*31#" becomes the user "*31%23".
        if (c == '#')
            user += "%23";
        else if (isAlnum(c) || c == '+' || c == '*' || c == '-' || c == '.')
            user += c;
        else
            return std::nullopt;
    }
    return "sip:" + user + "@" + hostPort(account) + transportParam(account.transport);
}

} // namespace sipline
