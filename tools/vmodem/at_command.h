// Command lines as a modem reads them: characters are collected from "AT" up to the carriage
// return, and a line is split into basic commands (E0, S0=0, D...) and extended ones (+FDIS=...).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmodem {

// Longer command lines are refused with ERROR, as a modem with a fixed line buffer would.
inline constexpr std::size_t kMaxCommandLine = 160;

class CommandLineReader
{
public:
    enum class Event { None, Line, Overflow };
    // Takes one character. Characters before "AT" are ignored (counted as garbage); a line ends
    // at CR. Backspace edits the line.
    Event put(char ch);
    const std::string& line() const { return line_; } // the completed line, "AT" included
    std::size_t garbage() const { return garbage_; }
    void reset();

private:
    std::string line_;
    bool inLine_ = false;
    bool overflow_ = false;
    char prev_ = 0;
    std::size_t garbage_ = 0;
};

struct AtCommand {
    enum class Kind { Action, Set, Query, Test };
    std::string name; // upper case: "E", "S0", "&F", "D", "+FCLASS"
    Kind kind = Kind::Action;
    std::string arg; // number of a basic command, value after '=', or the dial string

    std::string text() const; // the command as the DTE wrote it, normalised
};

// Splits the text after "AT". Returns nullopt on a syntax error.
std::optional<std::vector<AtCommand>> parseCommandLine(std::string_view afterAt);

// Splits "a,b,,c" into fields; a quoted field keeps its commas. Quotes are removed.
std::vector<std::string> splitArgs(std::string_view arg);

} // namespace vmodem
