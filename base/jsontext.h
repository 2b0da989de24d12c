#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `text` as a JSON string, quotes included. Control bytes and bytes outside ASCII may come from
// outside (a station ID, a file's header): each is escaped on its own, so the JSON stays valid
// whatever the bytes.
inline std::string jsonQuoted(std::string_view text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}
