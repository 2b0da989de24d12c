// Any text as an SDP body: the T.38 media description is found or not, and whatever attributes
// are read, writing them and reading them back gives the same.

#include "line/sip/t38_sdp.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    t38::parseAttributes(text);
    const auto media = t38::findMedia(text);
    if (!media)
        return 0;
    const auto again = t38::findMedia(t38::writeMedia(media->port, media->params));
    if (!again || again->port != media->port || !(again->params == media->params))
        __builtin_trap();
    const t38::Params answer = t38::answer(media->params, t38::Params{});
    if (answer.version > media->params.version)
        __builtin_trap();
    return 0;
}
