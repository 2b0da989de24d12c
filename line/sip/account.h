#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sipline {

enum class Transport : std::uint8_t { udp, tcp, tls };

// A SIP account: where calls go and who makes them. The password is the caller's (read from a
// file or the keyring above this layer); it is handed to the digest calculation only and never
// logged or shown.
struct Account {
    std::string user;       // empty: calls go out as sip:HOST, with no digest identity
    std::string host;       // a host name, an IPv4 address or a bracketed IPv6 address
    std::uint16_t port = 0; // 0: the transport's default (and DNS lookups as RFC 3263 says)
    Transport transport = Transport::udp;
    std::string password;
    bool registerFirst = false; // REGISTER before the first call
};

// Reads `sip:[USER@]HOST[:PORT]` into user, host and port (the rest keeps its defaults). Nothing
// for anything else: a user or host with characters a SIP URI would have to escape, a port out
// of range, parameters or headers. Outside text never reaches a SIP message unchecked.
std::optional<Account> parseAccountUri(std::string_view uri);

// `sip:HOST[:PORT]` with `;transport=tcp|tls` where not UDP: the registrar and the calls' domain.
std::string serverUri(const Account& account);
// `sip:USER@HOST[:PORT]` (or `sip:HOST[:PORT]` without a user): our From and To of REGISTER.
std::string accountUri(const Account& account);
// `sip:NUMBER@HOST[:PORT]` plus the transport parameter; nothing when the number holds anything
// but digits, letters and `+ * # - .` (`#` is written escaped), or is empty or longer than 64.
std::optional<std::string> callUri(const Account& account, std::string_view number);

} // namespace sipline
