/*
 * Turns the arguments after "send" into a SendOptions value, or into the message that explains the
 * wrong usage. parseSendOptions walks the arguments in order. A lone "--" ends the options, a word
 * of two or more characters starting with "-" goes to parseOne, and anything else is a file.
 * parseOne looks the name up first in the table of switches, which set a bool member through a
 * member pointer, then in the table of value options, whose handlers store and check the value.
 * Every handler returns an empty text on success, and the first non-empty one stops the whole
 * parse.
 */
#include "sendoptions.h"

#include "base/outsidetext.h"
#include "fax/engine/awfax.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>

// The defaults and ranges given here are the ones the SendOptions initialisers and the checks
// below use, so a change to one needs the other.
const char* const SendUsage =
    "usage: telvane-cli send FILE... --device PATH --to NUMBER[^NAME] [--to ...] [options]\n"
    "\n"
    "Sends one fax, made of the FILEs in order, to each recipient in turn through a fax modem.\n"
    "A FILE is an APF fax file or a document: a PDF, a TIFF file, a PNG or JPEG picture, a\n"
    "scanned page (BMP) or a text file; documents are converted first, the type following the\n"
    "file's content.\n"
    "\n"
    "  --device PATH          the modem's serial device (for example /dev/ttyUSB0)\n"
    "  --to NUMBER[^NAME]     a recipient; NAME fills $R in the header line\n"
    "  --class auto|1|2|2.0   the modem's fax class (default: auto, which detects it)\n"
    "  --station-id TEXT      this station's ID, 20 printable ASCII characters at most (default: Kelmora Z310)\n"
    "  --header TEXT          the header line on every page; '' sends none ($D date, $T time,\n"
    "                         $I station ID, $R recipient, $P page, $N pages, $$ a dollar)\n"
    "  --cover FILE           a cover page: an APF file or a text file\n"
    "  --fine                 convert documents at fine resolution\n"
    "  --attempts N           dial attempts per recipient, 1 to 100 (default 3)\n"
    "  --retry-wait SECONDS   wait before redialling a busy number, 0 to 3600 (default 60)\n"
    "  --max-rate BPS         highest bit rate: 2400, 4800, 7200, 9600, 12000 or 14400\n"
    "                         (default 14400)\n"
    "  --coding auto|mh|mr|mmr\n"
    "                         how page rows are coded on the line: mh one-dimensional, mr\n"
    "                         two-dimensional, mmr T.6 (needs error correction); auto takes\n"
    "                         the best the remote offers (default: auto)\n"
    "  --ecm, --no-ecm        use error correction when the remote and the modem offer it, or\n"
    "                         never (default: --ecm)\n"
    "  --modem-init TEXT      one AT command sent before the program's own initialisation\n"
    "  --history FILE         append the fax history to FILE\n"
    "  --log                  write the dispatch log TELVANE.LOG beside the (first) fax file\n"
    "  --trace                write the port trace TELVANE.TRC beside the (first) fax file\n"
    "  --json                 JSON on stdout: an object per page the remote accepted, and\n"
    "                         one per recipient with its result\n"
    "  --quiet                show no progress\n"
    "\n"
    "Exit code 0 when every recipient got the fax, 1 when any failed, 2 for wrong usage.\n";

namespace {

// Only plain digits are accepted, so the sign, leading blanks and "+" that strtoul would allow are
// refused. Capping the text at 9 digits keeps the number below 10^9, so strtoul cannot overflow
// even with a 32-bit unsigned long. For example, "0100" gives 100, which passes a 1..100 range. On
// any failure `value` is left untouched and keeps its default.
bool parseUnsigned(const std::string& text, unsigned low, unsigned high, unsigned& value)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })
        || text.size() > 9)
        return false;
    const unsigned long parsed = std::strtoul(text.c_str(), nullptr, 10);
    if (parsed < low || parsed > high)
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

// Counts every byte below 0x20, and DEL, as a control character. Bytes from 0x80 up pass, because
// the cast to unsigned char keeps them large.
bool hasControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The text is split at the first caret. With no caret, substr(0, npos) takes the whole text and
// the name stays empty. "0123^Ann" checks "0123" as the number and takes "Ann" as the name; any
// later carets stay in the name. Each --to appends one recipient, so recipients keep their
// command-line order and repeats are kept.
std::string parseRecipient(const std::string& text, SendOptions& o)
{
    const std::size_t caret = text.find('^');
    const outside::Checked number = outside::CheckFaxNumber(text.substr(0, caret));
    if (!number.Ok())
        return "--to: " + number.Problem;
    SendRecipient r{number.Value, caret == std::string::npos ? std::string() : text.substr(caret + 1)};
    if (hasControl(r.Name))
        return "--to: the name must not hold control characters";
    o.Recipients.push_back(r);
    return {};
}

// Matches exactly and with case, so "2" and "2.0" are different classes and "Auto" is refused.
std::string parseClass(const std::string& text, SendOptions& o)
{
    static const std::map<std::string, TFaxClass> classes{
        {"auto", fcDetect}, {"1", fcClass1}, {"2", fcClass2}, {"2.0", fcClass2_0}};
    const auto found = classes.find(text);
    if (found == classes.end())
        return "--class needs auto, 1, 2 or 2.0";
    o.Class = found->second;
    return {};
}

// Whether MMR is allowed is checked only after every argument is read, since --no-ecm may come
// before or after --coding.
std::string parseCoding(const std::string& text, SendOptions& o)
{
    return ParseLineCoding(text, o.Coding) ? std::string() : std::string("--coding needs auto, mh, mr or mmr");
}

// The range check 0..14400 runs first, then membership in the list. "9600" passes; "9000" is
// within the range but not listed, so it fails.
std::string parseRate(const std::string& text, SendOptions& o)
{
    static const std::array<unsigned, 6> rates{2400, 4800, 7200, 9600, 12000, 14400};
    unsigned rate = 0;
    if (!parseUnsigned(text, 0, 14400, rate) || std::find(rates.begin(), rates.end(), rate) == rates.end())
        return "--max-rate needs 2400, 4800, 7200, 9600, 12000 or 14400";
    o.MaxRate = rate;
    return {};
}

// Options that take a value: what each does with it, returning a message on a bad value.
using ValueOption = std::function<std::string(const std::string&, SendOptions&)>;

// Built once, on the first call. The text handlers store the value before checking it, while the
// numeric ones write only a value that passed. Repeating an option replaces the earlier value,
// except --to, which appends.
const std::map<std::string, ValueOption>& valueOptions()
{
    static const std::map<std::string, ValueOption> options{
        {"--device",
         [](const std::string& v, SendOptions& o) {
             o.Device = v;
             return v.empty() ? std::string("--device needs a path") : std::string();
         }},
        {"--to", parseRecipient},
        {"--class", parseClass},
        {"--station-id",
         [](const std::string& v, SendOptions& o) {
             o.StationID = v;
             const outside::Checked id = outside::CheckStationID(v);
             return id.Ok() ? std::string() : "--station-id: " + id.Problem;
         }},
        {"--header",
         [](const std::string& v, SendOptions& o) {
             o.Header = v;
             // An empty header passes, which is how "--header ''" sends no header line. The 255
             // limit counts bytes.
             return v.size() > 255 || hasControl(v) ? std::string("--header needs at most 255 printable characters")
                                                    : std::string();
         }},
        {"--cover",
         [](const std::string& v, SendOptions& o) {
             o.Cover = v;
             return v.empty() ? std::string("--cover needs a file") : std::string();
         }},
        {"--attempts",
         [](const std::string& v, SendOptions& o) {
             return parseUnsigned(v, 1, 100, o.Attempts) ? std::string()
                                                         : std::string("--attempts needs a number from 1 to 100");
         }},
        {"--retry-wait",
         [](const std::string& v, SendOptions& o) {
             return parseUnsigned(v, 0, 3600, o.RetryWait) ? std::string()
                                                           : std::string("--retry-wait needs seconds from 0 to 3600");
         }},
        {"--max-rate", parseRate},
        {"--coding", parseCoding},
        {"--modem-init",
         [](const std::string& v, SendOptions& o) {
             o.ModemInit = v;
             const outside::Checked init = outside::CheckModemInit(v);
             return init.Ok() ? std::string() : "--modem-init: " + init.Problem;
         }},
        {"--history",
         [](const std::string& v, SendOptions& o) {
             o.History = v;
             return v.empty() ? std::string("--history needs a file") : std::string();
         }},
    };
    return options;
}

// Options without a value: the switch each sets, and to what.
struct FlagOption {
    // The bool member of SendOptions that the switch sets. --ecm and --no-ecm share Ecm, so
    // whichever comes last on the line wins.
    bool SendOptions::*Field;
    bool Value;
};

const std::map<std::string, FlagOption>& flagOptions()
{
    static const std::map<std::string, FlagOption> flags{
        {"--fine", {&SendOptions::Fine, true}},   {"--ecm", {&SendOptions::Ecm, true}},
        {"--no-ecm", {&SendOptions::Ecm, false}}, {"--log", {&SendOptions::Log, true}},
        {"--trace", {&SendOptions::Trace, true}}, {"--json", {&SendOptions::Json, true}},
        {"--quiet", {&SendOptions::Quiet, true}}, {"--help", {&SendOptions::Help, true}},
        {"-h", {&SendOptions::Help, true}},
    };
    return flags;
}

// "--attempts=5" splits into the name "--attempts" and the value "5". "--attempts 5" instead takes
// args[i+1] and moves `i` onto it, so the caller's loop skips the value. The "=" split applies
// only to names starting with "--", so "-h=x" is looked up whole and reported as unknown.
// "--device=" gives an empty value, which the handler then refuses.
std::string parseOne(const std::vector<std::string>& args, std::size_t& i, SendOptions& o)
{
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inlineValue = true;
    }
    // Switches are tried first, and "--fine=1" is refused because a switch takes no value.
    if (const auto flag = flagOptions().find(name); flag != flagOptions().end()) {
        if (inlineValue)
            return name + " takes no value";
        o.*(flag->second.Field) = flag->second.Value;
        return {};
    }
    const auto option = valueOptions().find(name);
    if (option == valueOptions().end())
        return "unknown option " + name;
    if (!inlineValue) {
        if (i + 1 >= args.size())
            return name + " needs a value";
        // The next argument is taken whatever it looks like, so "--header --quiet" makes "--quiet"
        // the header.
        value = args[++i];
    }
    return option->second(value, o);
}

} // namespace

// Only the first problem is reported: parsing stops at the first bad argument, and the final
// checks stop at the first missing piece, in the order files, device, recipient, then coding.
std::string parseSendOptions(const std::vector<std::string>& args, SendOptions& options)
{
    bool filesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!filesOnly && a == "--") {
            filesOnly = true;
        } else if (!filesOnly && a.size() > 1 && a[0] == '-') {
            if (std::string message = parseOne(args, i, options); !message.empty())
                return message;
            // Help returns at once without the completeness checks, so the other fields may be
            // unset or partly filled.
            if (options.Help)
                return {};
        } else {
            options.Files.push_back(a);
        }
    }
    if (options.Files.empty())
        return "no fax file";
    if (options.Device.empty())
        return "no --device";
    if (options.Recipients.empty())
        return "no --to recipient";
    // Checked after the loop, because --coding mmr and --no-ecm may come in either order.
    if (options.Coding == TLineCoding::MMR && !options.Ecm)
        return "--coding mmr needs error correction: leave out --no-ecm";
    return {};
}
