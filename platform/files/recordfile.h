#pragma once

#include <string>
#include <string_view>

// Files the program writes under names of its own choosing (the port's trace and dispatch log,
// the fax history) sit in folders others may write to. They are written only as regular
// files: never through a symbolic link planted under the name, never into a FIFO or device
// (which would block the send or send the text elsewhere).

enum class TLinkPolicy {
    Refuse, // the name is the program's own: a symbolic link there is refused
    Follow, // the name is the user's choice: it may be a link to a regular file
};

// Appends `text` to `file`, creating it when absent. 0 or a negative code of the I/O family;
// `problem`, when given, then says what was wrong with the file in words.
int AppendRecordFile(const std::string& file, std::string_view text, TLinkPolicy links, std::string* problem = nullptr);

// Replaces `file` whole by `text` (complete or untouched). A symbolic link, FIFO or device under
// the name is refused, not replaced. Codes as AppendRecordFile.
int ReplaceRecordFile(const std::string& file, std::string_view text, std::string* problem = nullptr);
