/*
 * Writes record files so that only a regular file ever receives the text. AppendRecordFile opens
 * with flags that refuse, as the policy asks, links, FIFOs without readers and controlling
 * terminals, then checks the opened file with fstat. ReplaceRecordFile writes a private temporary
 * file beside the target and renames it over the name. Both return 0 or an I/O-family code and
 * fill the optional problem text through fail.
 */
#include "platform/files/recordfile.h"

#include "base/adexcept_codes.h"
#include "platform/ioresult.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fail(int code, std::string* problem, const std::string& why)
{
    if (problem)
        *problem = why;
    return code;
}

int failErrno(int err, const std::string& file, std::string* problem)
{
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link.
    if (err == ELOOP)
        return fail(ecAccessDenied, problem, "is a symbolic link");
    return fail(ioResultFromErrno(err, file), problem, std::error_code(err, std::generic_category()).message());
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

int AppendRecordFile(const std::string& file, std::string_view text, TLinkPolicy links, std::string* problem)
{
    // O_NONBLOCK: opening a FIFO with no reader must not wait; O_NOFOLLOW: a planted link fails
    // with ELOOP instead of being written through.
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == TLinkPolicy::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(file.c_str(), flags, 0644);
    // ENXIO comes from opening a FIFO that has no reader with O_NONBLOCK.
    if (fd < 0)
        return errno == ENXIO ? fail(ecAccessDenied, problem, "is not a regular file")
                              : failErrno(errno, file, problem);
    struct stat st {
    };
    // Catches a FIFO that has a reader, or a device, both of which open accepts.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ecAccessDenied, problem, "is not a regular file");
    }
    const bool written = writeAll(fd, text);
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    // After a failed write, the errno used is the one saved before close; otherwise it is the one
    // close set.
    if (!written || !closed)
        return failErrno(written ? errno : err, file, problem);
    return 0;
}

int ReplaceRecordFile(const std::string& file, std::string_view text, std::string* problem)
{
    struct stat st {
    };
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(ecAccessDenied, problem, S_ISLNK(st.st_mode) ? "is a symbolic link" : "is not a regular file");
    // Written under a fresh private name and renamed into place: the rename replaces the name
    // itself, so a link planted meanwhile is replaced, never written through.
    const std::filesystem::path target(file);
    std::string temp = (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) / ".";
    // "logs/fax.log" becomes "logs/.fax.log.XXXXXX", in the same folder, so the rename stays
    // within one file system.
    temp += target.filename().string() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failErrno(errno, file, problem);
    ::fchmod(
        fd, 0644 & ~[] {
            // umask can only be read by setting it, so it is set and put back at once. The file
            // then gets the mode that open with 0644 would give.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());
    const bool written = writeAll(fd, text);
    const int err = errno;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), file.c_str()) != 0) {
        const int failure = written ? errno : err;
        ::unlink(temp.c_str());
        return failErrno(failure, file, problem);
    }
    return 0;
}
