#pragma once

#include "base/codederror.h"

#include <string>

// The platform layer's one error type: a code of the fax path's code space (ecBadId,
// ecAlreadyOpen, ecAccessDenied ...) together with the operating system's error number (errno,
// 0 when the failure is not the system's). Operations that report by result return the code
// alone; operations that cannot (opening a port, ConfigAndOpen) throw this.
//
// It joins the system's one exception root, so XlatException gives back Code(); the component
// layer may still turn Code() into its own class with CheckException (ecAlreadyOpen becomes
// EAlreadyOpen). what() is the full text for a person (device, reason, and what to do about it).
class PlatformError : public ECodedError
{
public:
    PlatformError(int code, int osError, const std::string& message) : ECodedError(message, code), osError_(osError) {}

    int OsError() const noexcept { return osError_; }

private:
    int osError_;
};
