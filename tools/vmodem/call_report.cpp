/*
 * Renders a CallRecord as one JSON object and appends it to the report file as one line. Helpers
 * render the string list, the page modes and the times in seconds; toJson writes every field in a
 * fixed order, passing strings through jsonQuoted. appendReport opens the file in append mode for
 * each record.
 */
#include "call_report.h"

#include "base/jsontext.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vmodem {

namespace {

std::string list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + jsonQuoted(items[i]);
    return out + "]";
}

std::string modes(const std::vector<PageMode>& pages)
{
    std::string out = "[";
    for (std::size_t i = 0; i < pages.size(); ++i)
        out += std::string(i ? "," : "") + "{\"coding\":" + jsonQuoted(pages[i].coding) + ",\"ecm\":"
               + (pages[i].ecm ? "true" : "false") + ",\"frame_size\":" + std::to_string(pages[i].frameSize) + "}";
    return out + "]";
}

std::string seconds(double s)
{
    char buf[32];
    // Three decimals: 12.3456 gives "12.346".
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

} // namespace

std::string toJson(const CallRecord& c)
{
    std::ostringstream o;
    // Numbers are written unquoted, so a hangup_code of -1 appears as -1.
    o << "{\"call\":" << c.number << ",\"class\":" << jsonQuoted(c.faxClass) << ",\"dial\":" << jsonQuoted(c.dial)
      << ",\"result\":" << jsonQuoted(c.result) << ",\"result_text\":" << jsonQuoted(c.resultText)
      << ",\"pages\":" << c.pages << ",\"pages_rejected\":" << c.pagesRejected << ",\"bit_rate\":" << c.bitRate
      << ",\"resolution\":" << jsonQuoted(c.resolution) << ",\"width\":" << c.width
      << ",\"station_id\":" << jsonQuoted(c.stationId) << ",\"commands\":" << list(c.commands)
      << ",\"line_seconds\":" << seconds(c.lineSeconds) << ",\"wall_seconds\":" << seconds(c.wallSeconds)
      << ",\"tiff\":" << jsonQuoted(c.tiff) << ",\"bad_rows\":" << c.badRows
      << ",\"frames_sent_early\":" << c.framesSentEarly << ",\"underruns\":" << c.underruns
      << ",\"trainings\":" << c.trainings << ",\"hangup_code\":" << c.hangupCode
      << ",\"page_modes\":" << modes(c.pageModes) << ",\"ppr_sent\":" << c.pprSent << ",\"rnr_sent\":" << c.rnrSent
      << ",\"ctc_received\":" << c.ctcReceived << ",\"eor_received\":" << c.eorReceived
      << ",\"frames_spoilt\":" << c.framesSpoilt << ",\"notes\":" << list(c.notes) << "}";
    return o.str();
}

bool appendReport(const std::string& path, const CallRecord& c)
{
    // A file that does not exist is created; if it cannot be opened, the later writes do nothing.
    std::ofstream out(path, std::ios::app);
    out << toJson(c) << '\n';
    out.flush();
    // True only when opening, writing and flushing all succeeded.
    return static_cast<bool>(out);
}

} // namespace vmodem
