#pragma once

// TIFF Class F output: one directory per page, Group 3 one-dimensional coding with EOLs aligned
// to bytes and RTC at the end of every page, fill order least significant bit first, the fax
// resolution in dots per inch: what fax programs and libtiff's tools read. The file is written
// under a temporary name and renamed into place, so a failure leaves the old file or none.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FaxTiffWriter
{
public:
    FaxTiffWriter();
    ~FaxTiffWriter(); // an uncommitted file is removed
    FaxTiffWriter(const FaxTiffWriter&) = delete;
    FaxTiffWriter& operator=(const FaxTiffWriter&) = delete;

    // 0, or the I/O code of the temporary file with `problem`.
    int open(const std::string& path, int pageCount, std::string& problem);
    // Rows of `width` pixels, most significant bit first, 1 = black.
    int addPage(unsigned width, bool fine, const std::vector<std::vector<std::uint8_t>>& rows, std::string& problem);
    int commit(std::string& problem);

private:
    struct State;
    std::unique_ptr<State> state_;
};
