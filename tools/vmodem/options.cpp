/*
 * Turns the command line into an Options value and describes it. parseOptions reads argv once.
 * Names in kFlags set a field. Names in kValued take the next argument through a parser that
 * checks its range and form. Any other word fails with the usage text. After the loop it checks
 * what no single parser can see: --ecm-spoil with --no-ecm, and a missing --link. offers and
 * classList report the classes the modem lists.
 */
#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace vmodem {

bool Options::offers(const std::string& cls) const
{
    return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

// Class 0 always comes first, then the offered classes in a fixed order, whatever the order given
// to --class: for example, --class 2.0,1 gives "0,1,2.0".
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
    // The text also follows parse errors, so it ends with a newline.
    return "usage: telvane-vmodem --link PATH [options]\n"
           "  --class LIST          classes offered: 1, 2, 2.0 or a list such as 1,2,2.0 (default)\n"
           "  --calls N             exit after N calls\n"
           "  --timeout S           exit after S seconds\n"
           "  --speed F             run the line F times faster than real time; in Class 1 only\n"
           "                        while the sender's page data (or training check) goes out:\n"
           "                        T.30's answers and pauses keep a real line's timing, which\n"
           "                        a Class 1 sender is timed against\n"
           "  --tiff FILE           write received pages to FILE (later calls: FILE-2.tif ...)\n"
           "  --report FILE         append one JSON object per call to FILE\n"
           "  --verbose             log the conversation on stderr\n"
           "  -h, --help            show these options\n"
           "  --vanish-after N      close the modem's side of the line after N bytes of a call\n"
           "                        (counted from the dial command), as a modem pulled out\n"
           "remote fax:\n"
           "  --remote-id TEXT      its station ID\n"
           "  --max-rate BPS        2400, 4800, 7200, 9600, 12000 or 14400\n"
           "  --no-fine --no-wide   refuse fine resolution, wide pages\n"
           "  --busy N              the first N dial attempts are busy\n"
           "  --no-answer --voice --no-dialtone\n"
           "  --reject-page K       ask for page K again (--reject-times N, default 1)\n"
           "  --hangup-after-page K disconnect after page K\n"
           "  --dcn-after-rtn       after asking for a page again, answer the next command with DCN\n"
           "  --no-mr --no-mmr --no-ecm\n"
           "                        withhold 2-D coding, T.6 coding, error correction (ECM) from the\n"
           "                        Class 1 DIS (without ECM, T.6 is withheld too)\n"
           "Class 1 line:\n"
           "  --noise DB            line noise at DB dBm0\n"
           "  --train-max BPS       the line holds this rate at most: faster trainings and pages\n"
           "                        arrive garbled\n"
           "  --fail-training N     the Nth training check of a call arrives garbled\n"
           "  --ecm-spoil LIST      ECM frames that arrive with a bad check sequence, so that the\n"
           "                        remote asks for them again: PAGE:FRAME or PAGE:BLOCK:FRAME, comma\n"
           "                        separated (PAGE and partial page BLOCK from 1, FRAME from 0)\n"
           "  --ecm-spoil-rounds N  spoil each listed frame in its first N transmissions (default 1;\n"
           "                        4 or more make the sender continue to correct or end it)\n";
}

namespace {

bool toInt(const std::string& s, int lo, int hi, int& out)
{
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // The whole string must be a base-10 number within [lo, hi]: "12x" stops at 'x' and fails. A
    // value that overflows long is clamped by strtol and then fails the range test. out is left
    // untouched on failure.
    if (s.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool toDouble(const std::string& s, double lo, double hi, double& out)
{
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The negated test also rejects NaN, for which both comparisons are false.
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
        // A repeated class is kept once, at its first place; an empty item such as the one in
        // "1,,2" fails the name test above.
        if (std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    }
    // An empty text yields no items and fails here.
    return !out.empty();
}

// "PAGE:FRAME" or "PAGE:BLOCK:FRAME", comma separated.
bool parseSpoils(const std::string& text, std::vector<EcmSpoil>& out)
{
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::vector<std::string> parts;
        std::stringstream fields(item);
        // "3::5" splits into three parts with an empty middle one, which toInt rejects.
        for (std::string f; std::getline(fields, f, ':');)
            parts.push_back(f);
        EcmSpoil s;
        // The page is the first field and the frame the last, so "3:7" is page 3, frame 7, with
        // block left as EcmSpoil sets it, and "3:2:7" adds block 2.
        const bool ok = (parts.size() == 2 || parts.size() == 3) && toInt(parts.front(), 1, 100000, s.page)
                        && toInt(parts.back(), 0, 255, s.frame)
                        && (parts.size() == 2 || toInt(parts[1], 1, 100000, s.block));
        // getline drops a trailing empty field, so "3:7:" would split into two valid parts without
        // this check. An empty item has already failed ok, so back() is never called on it.
        if (!ok || item.back() == ':')
            return false;
        out.push_back(s);
    }
    // A trailing comma likewise yields no extra item, so "3:7," is caught by the check on the
    // text's last character.
    return !out.empty() && text.back() != ',';
}

bool isRate(int bps)
{
    // Together with the callers' range of 2400 to 14400, this admits only the six standard rates:
    // for example, 9000 leaves 1800 and fails.
    return bps % 2400 == 0;
}

using Flag = void (*)(Options&);
using Valued = bool (*)(Options&, const std::string&);

// Options without a value.
const std::map<std::string, Flag> kFlags{
    {"--verbose", [](Options& o) { o.verbose = true; }},
    {"--no-fine", [](Options& o) { o.remote.fine = false; }},
    {"--no-wide", [](Options& o) { o.remote.wide = false; }},
    {"--no-answer", [](Options& o) { o.remote.noAnswer = true; }},
    {"--voice", [](Options& o) { o.remote.voice = true; }},
    {"--no-dialtone", [](Options& o) { o.remote.noDialtone = true; }},
    {"--dcn-after-rtn", [](Options& o) { o.remote.dcnAfterRtn = true; }},
    {"--no-mr", [](Options& o) { o.remote.mr = false; }},
    {"--no-mmr", [](Options& o) { o.remote.mmr = false; }},
    {"--no-ecm", [](Options& o) { o.remote.ecm = false; }},
};

// Options with a value: false when the value is bad.
const std::map<std::string, Valued> kValued{
    {"--link", [](Options& o, const std::string& v) { return !(o.link = v).empty(); }},
    {"--class", [](Options& o, const std::string& v) { return parseClasses(v, o.classes); }},
    {"--calls", [](Options& o, const std::string& v) { return toInt(v, 1, 1000000, o.calls); }},
    {"--timeout", [](Options& o, const std::string& v) { return toDouble(v, 0.001, 1e7, o.timeout); }},
    {"--speed", [](Options& o, const std::string& v) { return toDouble(v, 0.1, 1000, o.speed); }},
    {"--tiff", [](Options& o, const std::string& v) { return !(o.tiff = v).empty(); }},
    {"--report", [](Options& o, const std::string& v) { return !(o.report = v).empty(); }},
    {"--vanish-after",
     [](Options& o, const std::string& v) {
         int n = 0;
         // Parses into a local and assigns only on success, so a bad value leaves vanishAfter as
         // it was.
         return toInt(v, 0, 1000000000, n) && ((o.vanishAfter = n), true);
     }},
    {"--remote-id", [](Options& o, const std::string& v) { return (o.remote.id = v).size() <= 20; }},
    {"--max-rate",
     [](Options& o, const std::string& v) {
         // 10000 is within range but fails isRate.
         return toInt(v, 2400, 14400, o.remote.maxRate) && isRate(o.remote.maxRate);
     }},
    {"--busy", [](Options& o, const std::string& v) { return toInt(v, 0, 1000000, o.remote.busy); }},
    {"--reject-page", [](Options& o, const std::string& v) { return toInt(v, 1, 100000, o.remote.rejectPage); }},
    {"--reject-times", [](Options& o, const std::string& v) { return toInt(v, 1, 1000, o.remote.rejectTimes); }},
    {"--hangup-after-page",
     [](Options& o, const std::string& v) { return toInt(v, 1, 100000, o.remote.hangupAfterPage); }},
    {"--noise",
     [](Options& o, const std::string& v) {
         double db = 0;
         // As with --vanish-after, noiseDb changes only when the value parses.
         return toDouble(v, -100, 0, db) && ((o.remote.noiseDb = db), true);
     }},
    {"--train-max",
     [](Options& o, const std::string& v) {
         // The same rule as --max-rate: for example, 9600 passes and 9000 fails.
         return toInt(v, 2400, 14400, o.remote.trainMax) && isRate(o.remote.trainMax);
     }},
    {"--fail-training", [](Options& o, const std::string& v) { return toInt(v, 1, 1000, o.remote.failTraining); }},
    {"--ecm-spoil", [](Options& o, const std::string& v) { return parseSpoils(v, o.remote.ecmSpoil); }},
    {"--ecm-spoil-rounds", [](Options& o, const std::string& v) { return toInt(v, 1, 1000, o.remote.ecmSpoilRounds); }},
};

} // namespace

std::optional<Options> parseOptions(int argc, char** argv, std::string& error)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help returns at once, so later arguments, even bad ones, go unchecked, and --link is not
        // needed.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (const auto flag = kFlags.find(arg); flag != kFlags.end()) {
            flag->second(o);
            continue;
        }
        const auto valued = kValued.find(arg);
        if (valued == kValued.end()) {
            error = "unknown option " + arg + "\n" + usage();
            return std::nullopt;
        }
        // ++i consumes the value, so it is not read as an option even when it starts with "--". A
        // name given as the last argument fails here rather than reading past argv.
        if (i + 1 >= argc || !valued->second(o, argv[++i])) {
            error = "bad or missing value for " + arg + "\n" + usage();
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of --no-ecm and --ecm-spoil makes no difference.
    if (!o.remote.ecm && !o.remote.ecmSpoil.empty()) {
        error = "--ecm-spoil needs a remote that offers ECM (drop --no-ecm)\n";
        return std::nullopt;
    }
    // The only required option, checked last, so that an unknown or bad option is reported first.
    if (o.link.empty()) {
        error = "--link PATH is required\n" + usage();
        return std::nullopt;
    }
    return o;
}

} // namespace vmodem
