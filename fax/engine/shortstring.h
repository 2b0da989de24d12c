/*
 * Holds a std::string that never grows past N characters: assign cuts what is longer, append keeps
 * only what still fits, and push_back drops a character once the string is full. The field's limit
 * is kept by the type, not by each caller. Reads come out as a std::string, a C string or a
 * string_view.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// A length-limited string: every copy into it is cut at the capacity, as the session records'
// fields are.
template <std::size_t N>
class ShortString
{
public:
    static constexpr std::size_t Capacity = N;

    ShortString() = default;
    ShortString(std::string_view text) { assign(text); }
    ShortString(const char* text) { assign(text); }
    ShortString& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    ShortString& operator=(const char* text)
    {
        assign(text);
        return *this;
    }

    // Keeps at most the first N characters, so a 20-character text given to a TClass2Str keeps its
    // first 13.
    void assign(std::string_view text) { value_.assign(text.substr(0, std::min(text.size(), N))); }
    // Appends what still fits.
    void append(std::string_view text) { value_.append(text.substr(0, std::min(text.size(), N - value_.size()))); }
    // A character past the capacity is dropped without notice.
    void push_back(char c)
    {
        if (value_.size() < N)
            value_.push_back(c);
    }
    void clear() { value_.clear(); }

    const std::string& str() const { return value_; }
    const char* c_str() const { return value_.c_str(); }
    operator std::string_view() const { return value_; }
    std::size_t size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    char operator[](std::size_t i) const { return value_[i]; }
    bool operator==(std::string_view other) const { return value_ == other; }

private:
    std::string value_;
};

using Str20 = ShortString<20>;
using TFaxNumber = ShortString<40>;
using TClass2Str = ShortString<13>;
using TModemResponse = ShortString<128>;
using TPassString = ShortString<255>;
