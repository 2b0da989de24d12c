#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A file written through a 64 KiB buffer, so that a page of fax data costs a few system calls.
// It is built under a temporary name in the target's folder and renamed into place by Close, so
// the target is either the complete new file or whatever was there before; every failure removes
// the temporary file, and so does a signal that ends the program (removePartFilesOnSignals). A
// replaced file keeps its permissions; a name that is a symbolic link is written through to the
// file it names. Results are 0 or the negative I/O code of the failure.
class BufferedWriter
{
public:
    static constexpr std::size_t BufferSize = 64 * 1024;

    // Creates the writer for `path`; `writer` is set only on success.
    static int Create(const std::string& path, BufferedWriter*& writer);
    ~BufferedWriter();

    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    int Append(const std::uint8_t* data, std::size_t n);
    int Flush();
    std::int64_t Position() const { return FFilePos + static_cast<std::int64_t>(FCount); }
    int Seek(std::int64_t pos);
    // Flushes, closes and puts the file in place.
    int Close();
    // Closes and removes the file; the target is left as it was.
    void Discard();

private:
    BufferedWriter(int fd, std::string path, std::string tempPath, int partSlot);
    int writeAll(const std::uint8_t* data, std::size_t n);
    int fail(int err);

    int FFd;
    std::string FPath;
    std::string FTempPath;
    std::array<std::uint8_t, BufferSize> FBuffer{};
    std::size_t FCount = 0;
    std::int64_t FFilePos = 0;
    int FPartSlot; // registered to be removed if a signal ends the program
};
