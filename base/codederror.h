#pragma once

#include <stdexcept>
#include <string>

// The root of every exception the system raises itself: a text for a person and a code of the
// fax path's code space (0 when the code was not kept). The component layer's EAPDException, the
// platform layer's PlatformError and the settings store's ERegistryException all derive from it,
// so that one catch turns any of them back into a code.
class ECodedError : public std::runtime_error
{
public:
    ECodedError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}

    int Code() const noexcept { return code_; }

private:
    int code_;
};
