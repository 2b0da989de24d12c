/*
 * Checks that ioResultFromErrno turns errno values into runtime error codes. When given a path,
 * ENOENT becomes path-not-found if the folder is missing and file-not-found if only the file is.
 */
#include "platform/ioresult.h"

#include "base/adexcept_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(IoResult, MapsErrnoOntoRuntimeNumbers)
{
    const struct {
        int err;
        int code;
    } cases[] = {
        {0, ecOK},
        {ENOENT, ecFileNotFound},
        {ENOTDIR, ecPathNotFound},
        {EACCES, ecAccessDenied},
        {EMFILE, ecTooManyFiles},
        {ENOSPC, ecDiskFull},
        {EROFS, ecWriteProtected},
        {ENOMEM, ecOutOfMemory},
        {EIO, ecHardwareFailure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ioResultFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(IoResult, MissingFolderIsPathNotFound)
{
    // The folder in the first path does not exist; /tmp in the second does.
    EXPECT_EQ(ioResultFromErrno(ENOENT, "/nonexistent-folder-x/file.apf"), ecPathNotFound);
    EXPECT_EQ(ioResultFromErrno(ENOENT, "/tmp/no-such-file-x.apf"), ecFileNotFound);
}
