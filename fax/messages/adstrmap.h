#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The message table: every code of the code space that has a text, ordered by ascending absolute
// value, no two entries sharing one (so -8064 and 8064 name the same entry).
struct AdMessageNumberLookupRecord {
    std::int32_t Code;
    std::string_view Text; // UTF-8
};

// The table of the running edition. Both editions' tables are built once, on first use; the
// edition is fixed at start-up before any fax code runs.
std::span<const AdMessageNumberLookupRecord> AdMessageNumberLookup();

// The entry's text for |code|, cut to 255 characters, or empty when the table has none.
std::string_view AdMessageLookup(std::int16_t code);
