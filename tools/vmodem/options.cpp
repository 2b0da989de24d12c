#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace vmodem {

bool Options::offers(const std::string& cls) const
{
    return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

std::string Options::classList() const
{
    std::string out = "0";
    for (const char* c : {"1", "2", "2.0"})
        if (offers(c))
            out += std::string(",") + c;
    return out;
}

std::string usage()
{
    return "usage: telvane-vmodem --link PATH [options]\n"
           "  --class LIST          classes offered: 1, 2, 2.0 or a list such as 1,2,2.0 (default)\n"
           "  --calls N             exit after N calls\n"
           "  --timeout S           exit after S seconds\n"
           "  --speed F             run the line F times faster than real time\n"
           "  --tiff FILE           write received pages to FILE (later calls: FILE-2.tif ...)\n"
           "  --report FILE         append one JSON object per call to FILE\n"
           "  --verbose             log the conversation on stderr\n"
           "remote fax:\n"
           "  --remote-id TEXT      its station ID\n"
           "  --max-rate BPS        2400, 4800, 7200, 9600, 12000 or 14400\n"
           "  --no-fine --no-wide   refuse fine resolution, wide pages\n"
           "  --busy N              the first N dial attempts are busy\n"
           "  --no-answer --voice --no-dialtone\n"
           "  --reject-page K       ask for page K again (--reject-times N, default 1)\n"
           "  --hangup-after-page K disconnect after page K\n"
           "  --noise DB            Class 1 line noise at DB dBm0\n";
}

namespace {

bool toInt(const std::string& s, int lo, int hi, int& out)
{
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool toDouble(const std::string& s, double lo, double hi, double& out)
{
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !(v >= lo && v <= hi))
        return false;
    out = v;
    return true;
}

bool parseClasses(const std::string& text, std::vector<std::string>& out)
{
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item != "1" && item != "2" && item != "2.0")
            return false;
        if (std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    }
    return !out.empty();
}

} // namespace

std::optional<Options> parseOptions(int argc, char** argv, std::string& error)
{
    Options o;
    RemoteBehaviour& r = o.remote;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc)
                return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (arg == "--link")
            ok = value(o.link) && !o.link.empty();
        else if (arg == "--class")
            ok = value(v) && parseClasses(v, o.classes);
        else if (arg == "--calls")
            ok = value(v) && toInt(v, 1, 1000000, o.calls);
        else if (arg == "--timeout")
            ok = value(v) && toDouble(v, 0.001, 1e7, o.timeout);
        else if (arg == "--speed")
            ok = value(v) && toDouble(v, 0.1, 1000, o.speed);
        else if (arg == "--tiff")
            ok = value(o.tiff) && !o.tiff.empty();
        else if (arg == "--report")
            ok = value(o.report) && !o.report.empty();
        else if (arg == "--verbose")
            o.verbose = true;
        else if (arg == "--remote-id")
            ok = value(r.id) && r.id.size() <= 20;
        else if (arg == "--max-rate") {
            ok = value(v) && toInt(v, 2400, 14400, r.maxRate) && r.maxRate % 2400 == 0;
        } else if (arg == "--no-fine")
            r.fine = false;
        else if (arg == "--no-wide")
            r.wide = false;
        else if (arg == "--busy")
            ok = value(v) && toInt(v, 0, 1000000, r.busy);
        else if (arg == "--no-answer")
            r.noAnswer = true;
        else if (arg == "--voice")
            r.voice = true;
        else if (arg == "--no-dialtone")
            r.noDialtone = true;
        else if (arg == "--reject-page")
            ok = value(v) && toInt(v, 1, 100000, r.rejectPage);
        else if (arg == "--reject-times")
            ok = value(v) && toInt(v, 1, 1000, r.rejectTimes);
        else if (arg == "--hangup-after-page")
            ok = value(v) && toInt(v, 1, 100000, r.hangupAfterPage);
        else if (arg == "--noise") {
            double db = 0;
            ok = value(v) && toDouble(v, -100, 0, db);
            r.noiseDb = db;
        } else if (arg == "--help" || arg == "-h") {
            error = usage();
            return std::nullopt;
        } else {
            error = "unknown option " + arg + "\n" + usage();
            return std::nullopt;
        }
        if (!ok) {
            error = "bad or missing value for " + arg + "\n" + usage();
            return std::nullopt;
        }
    }
    if (o.link.empty()) {
        error = "--link PATH is required\n" + usage();
        return std::nullopt;
    }
    return o;
}

} // namespace vmodem
