// Feeds any bytes as a modem line through every Class 2/2.0 report reader of both classes.

#include "fax/engine/awfax_class2reports.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    for (const Class2Prefixes* names : {&kClass2Prefixes, &kClass20Prefixes})
        static_cast<void>(classifyClass2Line(line, *names));
    const Class2Params p = parseClass2Params(line);
    if (p.scanCode < 0 || p.scanCode > 7 || p.bitRate < 2400 || p.bitRate > 14400)
        __builtin_trap();
    static_cast<void>(parsePageStatus(line));
    return 0;
}
