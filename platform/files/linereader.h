#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Reads a text file line by line. A line ends at CR LF, LF or a lone CR; the ending is not part
// of the line. The end of the file is reported only after a request that found no more data,
// and that request yields an empty line (so a file whose last line ends with a line break gives
// a final empty line, as a text page expects).
class TLineReader
{
public:
    // Opens `path` for reading. Throws PlatformError with the file's I/O code.
    explicit TLineReader(const std::filesystem::path& path);
    ~TLineReader();
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;

    // The next line. At most `keep` bytes of it are held; the rest is read and dropped, so that
    // memory stays bounded whatever the length of the line. A `stop` byte (unless '\0') ends the
    // line too and is held as its last byte, however much was dropped before it: no stop byte is
    // ever lost. A line break right after a stop byte belongs to it.
    std::string NextLine(std::size_t keep = SIZE_MAX, char stop = '\0');
    // NextLine stops reading once more than `bytes` bytes of the file were read, so that a file
    // that never ends (a device, a pipe) cannot keep a reader busy; BytesRead() then tells.
    void SetLimit(std::int64_t bytes) { limit_ = bytes; }
    bool Eof() const { return eof_; }
    // Bytes consumed so far and the size of the file, for progress.
    std::int64_t BytesRead() const { return bytesRead_; }
    std::int64_t FileSize() const { return fileSize_; }

private:
    int get();
    void skipLineFeed();  // the LF of a CR LF
    void skipLineBreak(); // LF, CR LF or CR

    std::FILE* file_ = nullptr;
    bool eof_ = false;
    std::int64_t bytesRead_ = 0;
    std::int64_t fileSize_ = 0;
    std::int64_t limit_ = INT64_MAX;
};
