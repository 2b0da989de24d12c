/*
 * Reads a file byte by byte through stdio and counts each byte consumed in bytesRead_, so that
 * progress and the read limit match what the caller has taken. skipLineFeed and skipLineBreak push
 * back a byte that turns out not to belong to the line break, and take it off the count again.
 */
#include "platform/files/linereader.h"

#include "platform/ioresult.h"
#include "platform/platformerror.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

TLineReader::TLineReader(const std::filesystem::path& path)
{
    file_ = std::fopen(path.c_str(), "rbe");
    if (!file_) {
        const int err = errno;
        throw PlatformError(ioResultFromErrno(err, path), err, path.string() + ": " + std::strerror(err));
    }
    struct stat info {
    };
    // If fstat fails, the size stays 0.
    if (::fstat(::fileno(file_), &info) == 0)
        fileSize_ = info.st_size;
}

TLineReader::~TLineReader()
{
    if (file_)
        std::fclose(file_);
}

int TLineReader::get()
{
    const int c = std::getc(file_);
    if (c != EOF)
        ++bytesRead_;
    return c;
}

std::string TLineReader::NextLine(std::size_t keep, char stop)
{
    std::string line;
    if (eof_)
        return line;
    std::size_t room = keep; // bytes that may still be held
    bool empty = true;
    for (;;) {
        // The limit is checked before each byte, so a line cut short by it comes back without
        // setting Eof.
        if (bytesRead_ > limit_)
            return line;
        const int c = get();
        if (c == EOF) {
            // A last line without a break is a line; only a request that finds nothing is the end.
            if (empty)
                eof_ = true;
            // A file holding "a" and LF gives "a", then "" with Eof set. Bytes dropped beyond keep
            // also clear empty, so they count as data.
            return line;
        }
        if (c == '\n')
            return line;
        if (c == '\r') {
            skipLineFeed();
            return line;
        }
        empty = false;
        if (stop != '\0' && c == static_cast<unsigned char>(stop)) {
            line += stop;
            skipLineBreak();
            return line;
        }
        if (room > 0) {
            line += static_cast<char>(c);
            --room;
        }
    }
}

void TLineReader::skipLineFeed()
{
    const int next = get();
    if (next != '\n' && next != EOF) {
        std::ungetc(next, file_);
        --bytesRead_;
    }
}

void TLineReader::skipLineBreak()
{
    const int next = get();
    if (next == '\r')
        skipLineFeed();
    else if (next != '\n' && next != EOF) {
        std::ungetc(next, file_);
        --bytesRead_;
    }
}
