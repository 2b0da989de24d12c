/*
 * Turns a stream of serial characters into AT command lines and splits each line into commands.
 * CommandLineReader::put collects characters from "AT" up to CR, handles backspace and caps the
 * length, and reports the finished line or an overflow. parseCommandLine then walks the text after
 * "AT" and yields AtCommand values, or nullopt at the first syntax error it meets. splitArgs
 * breaks a Set argument into its comma-separated fields.
 */
#include "at_command.h"

#include <cctype>

namespace vmodem {

CommandLineReader::Event CommandLineReader::put(char ch)
{
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (!inLine_) {
        // Both characters are compared upper-cased, so "at" and "aT" also start a line.
        if (prev_ == 'A' && up == 'T') {
            inLine_ = true;
            overflow_ = false;
            line_ = "AT";
            prev_ = 0;
            return Event::None;
        }
        // CR, LF and every 'A' (a possible line start) are not counted as garbage: "xxAT" counts
        // 2.
        if (ch != '\r' && ch != '\n' && up != 'A')
            ++garbage_;
        prev_ = up;
        return Event::None;
    }
    if (ch == '\r') {
        inLine_ = false;
        // Overflow is reported only at CR, so the whole over-long line is swallowed before it is
        // refused.
        return overflow_ ? Event::Overflow : Event::Line;
    }
    if (ch == '\b' || ch == 0x7f) {
        // Keeping at least two characters means backspace never erases the "AT" prefix.
        if (line_.size() > 2)
            line_.pop_back();
        return Event::None;
    }
    if (ch == '\n')
        return Event::None;
    // The cap counts "AT" too; later characters are dropped, but the line still ends only at CR.
    if (line_.size() >= kMaxCommandLine) {
        overflow_ = true;
        return Event::None;
    }
    line_ += ch;
    return Event::None;
}

// The garbage count is not cleared, so it keeps adding up across resets.
void CommandLineReader::reset()
{
    line_.clear();
    inLine_ = false;
    overflow_ = false;
    prev_ = 0;
}

std::string AtCommand::text() const
{
    switch (kind) {
    // An Action carries its number directly, so "E" with arg "0" gives "E0".
    case Kind::Action: return name + arg;
    case Kind::Set: return name + "=" + arg;
    case Kind::Query: return name + "?";
    case Kind::Test: return name + "=?";
    }
    // Reached only for a kind outside the four handled above.
    return name;
}

namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Reads an extended argument up to ';' outside quotes.
std::string takeArgument(std::string_view s, std::size_t& i)
{
    std::string out;
    bool quoted = false;
    while (i < s.size() && (quoted || s[i] != ';')) {
        if (s[i] == '"')
            quoted = !quoted;
        out += s[i++];
    }
    return out;
}

} // namespace

std::optional<std::vector<AtCommand>> parseCommandLine(std::string_view s)
{
    std::vector<AtCommand> out;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        // Spaces and stray ';' between commands are skipped.
        if (c == ' ' || c == ';') {
            ++i;
            continue;
        }
        AtCommand cmd;
        if (c == '+') {
            std::size_t start = i++;
            while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i])))
                ++i;
            cmd.name = upper(s.substr(start, i - start));
            // A bare "+" with no letters or digits after it is an error.
            if (cmd.name.size() < 2)
                return std::nullopt;
            if (i < s.size() && s[i] == '?') {
                cmd.kind = AtCommand::Kind::Query;
                ++i;
            } else if (i + 1 < s.size() && s[i] == '=' && s[i + 1] == '?') {
                cmd.kind = AtCommand::Kind::Test;
                i += 2;
            } else if (i < s.size() && s[i] == '=') {
                cmd.kind = AtCommand::Kind::Set;
                ++i;
                cmd.arg = takeArgument(s, i);
            } else {
                cmd.kind = AtCommand::Kind::Action;
            }
            // An extended command ends at ';' or the end of the line.
            if (i < s.size() && s[i] != ';')
                return std::nullopt;
        } else if (c == 'D') {
            // The rest of the line, ';' and spaces included, is the dial string, so nothing after
            // D is parsed.
            cmd.name = "D";
            cmd.arg = std::string(s.substr(i + 1));
            i = s.size();
        } else if (c == 'S') {
            // "S=5" fails for lack of digits; "S0" with neither '?' nor '=' fails too; "S0=" gives
            // an empty value.
            std::size_t start = ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i == start)
                return std::nullopt;
            cmd.name = "S" + std::string(s.substr(start, i - start));
            if (i < s.size() && s[i] == '?') {
                cmd.kind = AtCommand::Kind::Query;
                ++i;
            } else if (i < s.size() && s[i] == '=') {
                cmd.kind = AtCommand::Kind::Set;
                std::size_t v = ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
                cmd.arg = std::string(s.substr(v, i - v));
            } else {
                return std::nullopt;
            }
        } else if (c == '&' || c == '\\' || c == '%') {
            if (i + 1 >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i + 1])))
                return std::nullopt;
            // "&f1" gives name "&F" and argument "1".
            cmd.name = upper(s.substr(i, 2));
            i += 2;
            std::size_t v = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            cmd.arg = std::string(s.substr(v, i - v));
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            // c is already upper-cased: "e0" gives name "E", argument "0".
            cmd.name = std::string(1, c);
            ++i;
            std::size_t v = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            cmd.arg = std::string(s.substr(v, i - v));
        } else {
            return std::nullopt;
        }
        out.push_back(std::move(cmd));
    }
    return out;
}

std::vector<std::string> splitArgs(std::string_view arg)
{
    // Starts with one field, so an empty argument yields one empty string; "a,\"b,c\",,d" yields
    // a, b,c, an empty field, d.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : arg) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

} // namespace vmodem
