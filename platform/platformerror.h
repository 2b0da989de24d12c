#pragma once

#include <stdexcept>
#include <string>

// The platform layer's one error type: a code of the fax path's code space (ecBadId,
// ecAlreadyOpen, ecAccessDenied ...) together with the operating system's error number (errno,
// 0 when the failure is not the system's). Operations that report by result return the code
// alone; operations that cannot (opening a port, ConfigAndOpen) throw this.
//
// The component layer keeps its own exception classes: it catches PlatformError and turns
// Code() into the matching class with CheckException (so ecAlreadyOpen becomes EAlreadyOpen),
// and XlatException maps a caught PlatformError back to Code(). what() is the full text for a
// person (device, reason, and what to do about it).
class PlatformError : public std::runtime_error {
public:
    PlatformError(int code, int osError, const std::string& message)
        : std::runtime_error(message), code_(code), osError_(osError)
    {
    }

    int Code() const noexcept { return code_; }
    int OsError() const noexcept { return osError_; }

private:
    int code_;
    int osError_;
};
