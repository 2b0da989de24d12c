#include "call_report.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vmodem {

std::string jsonQuote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char ch : s) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Control bytes and anything outside ASCII come from the DTE; keep the JSON valid.
            if (ch < 0x20 || ch >= 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                out += buf;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    return out + "\"";
}

namespace {

std::string list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + jsonQuote(items[i]);
    return out + "]";
}

std::string seconds(double s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

} // namespace

std::string toJson(const CallRecord& c)
{
    std::ostringstream o;
    o << "{\"call\":" << c.number << ",\"class\":" << jsonQuote(c.faxClass) << ",\"dial\":" << jsonQuote(c.dial)
      << ",\"result\":" << jsonQuote(c.result) << ",\"result_text\":" << jsonQuote(c.resultText)
      << ",\"pages\":" << c.pages << ",\"pages_rejected\":" << c.pagesRejected << ",\"bit_rate\":" << c.bitRate
      << ",\"resolution\":" << jsonQuote(c.resolution) << ",\"width\":" << c.width
      << ",\"station_id\":" << jsonQuote(c.stationId) << ",\"commands\":" << list(c.commands)
      << ",\"line_seconds\":" << seconds(c.lineSeconds) << ",\"wall_seconds\":" << seconds(c.wallSeconds)
      << ",\"tiff\":" << jsonQuote(c.tiff) << ",\"bad_rows\":" << c.badRows
      << ",\"frames_sent_early\":" << c.framesSentEarly << ",\"underruns\":" << c.underruns
      << ",\"trainings\":" << c.trainings << ",\"hangup_code\":" << c.hangupCode << ",\"notes\":" << list(c.notes)
      << "}";
    return o.str();
}

bool appendReport(const std::string& path, const CallRecord& c)
{
    std::ofstream out(path, std::ios::app);
    out << toJson(c) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

} // namespace vmodem
