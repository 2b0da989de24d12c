/*
 * Finds a text by binary search over entries compiled into the program in id order, then cuts it
 * to the lookup buffer's size.
 */
#include "platform/settings/stringtable.h"

#include <algorithm>
#include <iterator>

namespace {

struct Entry {
    int id;
    const char* text; // UTF-8
};

// Sorted by id.
constexpr Entry kStrings[] = {
#include "stringtable_data.inc"
};

constexpr qsizetype kBufferChars = 1024;

} // namespace

QString LoadStr(int id)
{
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, int wanted) { return e.id < wanted; });
    // lower_bound stops at the first id not below the wanted one, so an absent id lands on a
    // larger id or on the end; both give an empty text.
    if (it == std::end(kStrings) || it->id != id)
        return {};
    return QString::fromUtf8(it->text).left(kBufferChars - 1);
}
