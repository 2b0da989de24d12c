/*
 * Turns errno values into the fax path's negated I/O result codes, sending several related errnos
 * to one code and every unlisted value to ecHardwareFailure.
 */
#include "platform/ioresult.h"

#include "base/adexcept_codes.h"

#include <cerrno>
#include <system_error>

int ioResultFromErrno(int err, const std::filesystem::path& path)
{
    switch (err) {
    case 0: return ecOK;
    case ENOENT: {
        // With no parent to inspect, ENOENT means file not found. A parent that is a folder means
        // only the file is missing; a parent that is absent, or that is_directory cannot check (ec
        // absorbs its error), gives path not found.
        if (path.empty() || !path.has_parent_path())
            return ecFileNotFound;
        std::error_code ec;
        return std::filesystem::is_directory(path.parent_path(), ec) ? ecFileNotFound : ecPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ecPathNotFound;
    case EMFILE:
    case ENFILE: return ecTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return ecAccessDenied;
    case EBADF: return ecInvalidHandle;
    case ENOMEM: return ecOutOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ecDiskFull;
    case EROFS: return ecWriteProtected;
    case ENXIO:
    case ENODEV: return ecDriveNotReady;
    case ESPIPE: return ecSeekError;
    default: return ecHardwareFailure;
    }
}

int ioResultFromLastError(const std::filesystem::path& path)
{
    return ioResultFromErrno(errno, path);
}
