#pragma once

// A file of the process's own in the temporary folder, for targets whose readers take a path;
// removed when the process ends, so that a long fuzzing run or a replay leaves nothing behind.

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

class ScratchFile
{
public:
    explicit ScratchFile(const std::string& suffix)
        : path_(
            (std::filesystem::temp_directory_path() / ("telvane-fuzz-" + std::to_string(::getpid()) + suffix)).string())
    {}
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
