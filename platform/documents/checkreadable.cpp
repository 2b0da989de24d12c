// Kept apart from the readers, so that a program that reads only PDF links no other reader.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/ioresult.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int checkReadable(const std::string& path, std::string& problem)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        problem = std::strerror(error);
        return ioResultFromErrno(error);
    }
    struct stat st {
    };
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) {
        problem = "a folder, not a document";
        return ioResultFromErrno(EISDIR);
    }
    return ecOK;
}
