// Several fax files sent as one: their pages joined into one temporary APF file.
#include "fax/components/adfax.h"

#include "fax/convert/awfaxcvt.h"
#include "fax/engine/awfax.h"
#include "fax/messages/adexcept.h"
#include "platform/files/filecase.h"
#include "platform/ioresult.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kNumPagesOffset = 32;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void raiseIo(const std::string& name)
{
    const int code = ioResultFromLastError(name);
    CheckException(nullptr, code != 0 ? code : -101);
    throw EInOutError("I/O error", 101);
}

// Opens a listed file for reading with other writers kept out, and reads its APF header.
File openEntry(const std::string& name, std::array<unsigned char, kHeaderSize>& header)
{
    File file(std::fopen(existingPathIgnoringCase(name).c_str(), "rb"));
    if (!file)
        raiseIo(name);
    // Other writers are kept out while the file is copied (advisory, as Linux locks are).
    ::flock(::fileno(file.get()), LOCK_SH | LOCK_NB);
    if (std::fread(header.data(), 1, header.size(), file.get()) != header.size()
        || !std::equal(DefAPFSig.begin(), DefAPFSig.end(), header.begin()))
        throw EFaxBadFormat(ecFaxBadFormat);
    return file;
}

void copyRest(std::FILE* from, std::FILE* to, const std::string& fromName, const std::string& toName)
{
    std::array<char, 65536> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), from)) {
        if (std::fwrite(buffer.data(), 1, n, to) != n)
            raiseIo(toName);
    }
    if (std::ferror(from))
        raiseIo(fromName);
}

std::uint16_t numPages(const std::array<unsigned char, kHeaderSize>& header)
{
    return static_cast<std::uint16_t>(header[kNumPagesOffset] | (header[kNumPagesOffset + 1] << 8));
}

void writeAll(const std::vector<std::string>& files, const std::string& outputName)
{
    File out(std::fopen(outputName.c_str(), "wb"));
    if (!out)
        raiseIo(outputName);
    std::array<unsigned char, kHeaderSize> first{};
    std::array<unsigned char, kHeaderSize> header{};
    for (std::size_t i = 0; i < files.size(); ++i) {
        File in = openEntry(files[i], i == 0 ? first : header);
        if (i == 0) {
            if (std::fwrite(first.data(), 1, first.size(), out.get()) != first.size())
                raiseIo(outputName);
        } else {
            const std::uint16_t pages = static_cast<std::uint16_t>(numPages(first) + numPages(header));
            first[kNumPagesOffset] = static_cast<unsigned char>(pages & 0xFF);
            first[kNumPagesOffset + 1] = static_cast<unsigned char>(pages >> 8);
        }
        copyRest(in.get(), out.get(), files[i], outputName);
    }
    if (std::fseek(out.get(), 0, SEEK_SET) != 0
        || std::fwrite(first.data(), 1, first.size(), out.get()) != first.size())
        raiseIo(outputName);
    if (std::fclose(out.release()) != 0)
        raiseIo(outputName);
}

} // namespace

void TApdCustomTelvane::ConcatFaxes(const std::string& outputName)
{
    const auto missing = std::find_if(faxFileList_.begin(), faxFileList_.end(), [](const std::string& name) {
        std::error_code ec;
        return !fs::exists(existingPathIgnoringCase(name), ec);
    });
    if (missing != faxFileList_.end()) {
        // Nothing is written: the run sends the missing file and reports its file error.
        FConcatName = PassString(*missing);
        return;
    }
    try {
        writeAll(faxFileList_, outputName);
    } catch (...) {
        // Nothing half-written stays behind.
        std::remove(outputName.c_str());
        throw;
    }
}

void TApdCustomTelvane::startConcatenation()
{
    // A name nobody can predict, created by us alone (mode 0600) in the temporary folder. It
    // has an extension, so the engine does not add its fax-file extension to it.
    std::string name = (fs::temp_directory_path() / "~APXXXXXX.TMP").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        raiseIo(name);
    ::close(fd);
    FConcatName = PassString(name);
    FConcatOwned = true;
    try {
        ConcatFaxes(FConcatName);
    } catch (...) {
        removeConcatFile();
        throw;
    }
    if (FConcatName != name) {
        // The list names a missing file: our empty file is not needed.
        std::remove(name.c_str());
        FConcatOwned = false;
    }
    FSession->Data->ConcatTempFile = true;
}

void TApdCustomTelvane::removeConcatFile()
{
    if (!FConcatOwned)
        return;
    std::remove(FConcatName.c_str());
    FConcatOwned = false;
}
