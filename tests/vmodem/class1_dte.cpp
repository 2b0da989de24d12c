/*
 * Scripts the sending side of a Class 1 fax call over T.31. Frames go out DLE-stuffed and ended
 * with DLE ETX, and come back cut from the modem's CONNECT…OK text and unstuffed. receiveFrames
 * keeps issuing AT+FRH=3 until a frame carries the final bit, and commandFrame and sendDcsAndTrain
 * send at V.21 and then read the answer through it. EcmSender splits a page into partial pages;
 * for each one, sendBlock repeats sendFrames and a PPS, resending only the frames a PPR marks. One
 * Result collects counters across all blocks of a page.
 */
#include "class1_dte.h"

#include <thread>

namespace vmtest {

namespace {

constexpr int kMcf = 0x8c;
constexpr int kPpr = 0xbc;
constexpr int kCtr = 0xc4;
constexpr int kErr = 0x1c;
constexpr std::uint8_t kEor = 0xcf;
constexpr std::uint8_t kFcd = 0x06;
constexpr std::uint8_t kRcp = 0x86;
constexpr std::uint8_t kPps = 0xbf; // with the X bit of the calling station, as all it sends
constexpr std::uint8_t kCtc = 0x13;
// Caps the send-and-PPS rounds for one partial page; past it sendBlock fails with "too many
// rounds".
constexpr int kMaxRounds = 10;

} // namespace

std::string frameIn(const std::string& text)
{
    // The frame starts at its 0xff address octet and ends before the first DLE ETX after it; if
    // either is missing the result is empty.
    std::size_t start = text.find(static_cast<char>(0xff));
    std::size_t end = text.find("\x10\x03", start == std::string::npos ? 0 : start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::string out;
    for (std::size_t i = start; i < end; ++i) {
        out += text[i];
        // A doubled DLE stands for one data DLE: the first is kept and the second skipped.
        if (text[i] == 0x10 && i + 1 < end && text[i + 1] == 0x10)
            ++i;
    }
    return out;
}

int fcf(const std::string& frame)
{
    // Octet 2 follows address and control; masking with 0xfe drops the X bit, so 0x2f and 0x2e
    // give the same value.
    return frame.size() >= 3 ? (static_cast<unsigned char>(frame[2]) & 0xfe) : -1;
}

std::string hdlc(const std::vector<std::uint8_t>& bytes)
{
    return stuff(bytes) + "\x10\x03";
}

std::string hdlc(std::initializer_list<int> bytes)
{
    // Each int is narrowed to one byte, so callers can write frames as brace lists of hex
    // literals.
    std::vector<std::uint8_t> octets;
    for (int b : bytes)
        octets.push_back(static_cast<std::uint8_t>(b));
    return hdlc(octets);
}

std::vector<std::string> receiveFrames(ScriptedDte& dte, std::string first)
{
    std::vector<std::string> frames;
    std::string text = std::move(first);
    // At most eight frames are read per call.
    for (int i = 0; i < 8; ++i) {
        // A reply ending in CONNECT still has the frame to come; readFinal appends it and its OK
        // so frameIn sees the whole frame.
        if (endsWith(text, "CONNECT\r\n"))
            text += dte.readFinal(); // the frame and its OK
        const std::string f = frameIn(text);
        // No frame, or a reply not ending in OK, stops the loop and returns the frames collected
        // so far.
        if (f.empty() || !endsWith(text, "OK\r\n"))
            break;
        frames.push_back(f);
        // Octet 1 is the control field: 0x13 has bit 0x10 set and ends the sequence, while 0x03
        // leads to another AT+FRH=3 for the next frame.
        if (static_cast<unsigned char>(f[1]) & 0x10)
            break; // final frame
        text = dte.command("AT+FRH=3");
    }
    return frames;
}

std::vector<std::string> dialAndReadDis(ScriptedDte& dte)
{
    // Both setup commands must end in OK; otherwise no dial happens and no frames are returned.
    if (!endsWith(dte.command("ATE0Q0V1X4S0=0S2=43"), "OK\r\n") || !endsWith(dte.command("AT+FCLASS=1"), "OK\r\n"))
        return {};
    // The dial may take up to 60000 ms, and its answer becomes the first reply so the frames after
    // its CONNECT are read.
    return receiveFrames(dte, dte.command("ATDT5551234", 60000ms));
}

bool frameBit(const std::string& frame, int n)
{
    // Bit n lies in FIF octet (n-1)/8 after the three header octets, counted from the least
    // significant bit: bit 27 is frame octet 6, mask 0x04. Bits beyond the frame read as false.
    const std::size_t octet = 3 + static_cast<std::size_t>(n - 1) / 8;
    return octet < frame.size() && (static_cast<unsigned char>(frame[octet]) & (1 << ((n - 1) % 8)));
}

std::string commandFrame(ScriptedDte& dte, const std::vector<std::uint8_t>& frame)
{
    // Any step that does not end as expected returns an empty string, which fcf turns into -1.
    if (!endsWith(dte.command("AT+FTH=3"), "CONNECT\r\n"))
        return {};
    dte.send(hdlc(frame));
    if (!endsWith(dte.readFinal(), "OK\r\n"))
        return {};
    const auto answer = receiveFrames(dte, dte.command("AT+FRH=3"));
    // Only the last frame read is returned.
    return answer.empty() ? std::string() : answer.back();
}

int sendDcsAndTrain(ScriptedDte& dte, const std::vector<std::uint8_t>& dcsFif)
{
    // Address, final control and FCF 0x83, followed by the FIF as given.
    std::vector<std::uint8_t> dcs{0xff, 0x13, 0x83};
    dcs.insert(dcs.end(), dcsFif.begin(), dcsFif.end());
    if (!endsWith(dte.command("AT+FTH=3"), "CONNECT\r\n"))
        return -1;
    dte.send(hdlc(dcs));
    if (!endsWith(dte.readFinal(), "OK\r\n") || !endsWith(dte.command("AT+FTM=96"), "CONNECT\r\n"))
        return -1;
    dte.send(std::string(1800, '\0') + "\x10\x03"); // 1.5 s of zeros
    if (!endsWith(dte.readFinal(), "OK\r\n"))
        return -1;
    // -1 marks a failed step; otherwise the answer frame's FCF without its X bit is returned.
    const auto answer = receiveFrames(dte, dte.command("AT+FRH=3"));
    return answer.empty() ? -1 : fcf(answer.back());
}

bool EcmSender::sendFrames(const std::vector<std::string>& frames, const std::vector<int>& which, Result& r)
{
    // One AT+FTH=96 opens the high-speed carrier for the whole burst, and each frame then earns
    // its own CONNECT.
    const std::string reply = dte_.command("AT+FTH=96");
    if (!endsWith(reply, "CONNECT\r\n")) {
        r.failure = "AT+FTH=96 answered " + reply;
        return false;
    }
    for (int i : which) {
        std::this_thread::sleep_for(pause_);
        // Frames are already stuffed and terminated by hdlc; every index in which must lie inside
        // frames.
        dte_.send(frames[static_cast<std::size_t>(i)]);
        if (!endsWith(dte_.readFinal(), "CONNECT\r\n")) {
            r.failure = "no CONNECT after frame " + std::to_string(i);
            return false;
        }
    }
    // Three RCP frames end the partial page; the last is final, so the carrier stops.
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t control = i < 2 ? 0x03 : 0x13;
        dte_.send(hdlc({0xff, control, kRcp}));
        if (!endsWith(dte_.readFinal(), i < 2 ? "CONNECT\r\n" : "OK\r\n")) {
            r.failure = "RCP not taken";
            return false;
        }
    }
    return true;
}

bool EcmSender::sendBlock(const std::vector<std::string>& frames, int pageIndex, int block, int postCommand, Result& r)
{
    // The first round sends every frame of the block.
    std::vector<int> which;
    for (int i = 0; i < static_cast<int>(frames.size()); ++i)
        which.push_back(i);
    for (int round = 1; round <= kMaxRounds; ++round) {
        if (!sendFrames(frames, which, r))
            return false;
        // The PPS carries the post-page command (0 inside a page), the page number, the block
        // number and the frame count minus one, each cut to a byte.
        const std::vector<std::uint8_t> pps{0xff,
                                            0x13,
                                            kPps,
                                            static_cast<std::uint8_t>(postCommand),
                                            static_cast<std::uint8_t>(pageIndex),
                                            static_cast<std::uint8_t>(block),
                                            static_cast<std::uint8_t>(frames.size() - 1)};
        const std::string answer = commandFrame(dte_, pps);
        if (fcf(answer) == kMcf)
            return true;
        // A PPR must carry its 32-octet error map, one bit for each of up to 256 frame numbers.
        if (fcf(answer) != kPpr || answer.size() < 3 + 32) {
            r.failure = "PPS answered with FCF " + std::to_string(fcf(answer));
            return false;
        }
        ++r.pprs;
        which.clear();
        // Bit i%8 of map octet i/8 asks for frame i again: a map starting 0x04 asks for frame 2.
        for (int i = 0; i < static_cast<int>(frames.size()); ++i)
            if (static_cast<unsigned char>(answer[3 + static_cast<std::size_t>(i) / 8]) & (1 << (i % 8)))
                which.push_back(i);
        r.asked.push_back(which);
        // r.pprs counts across the whole page, so the fourth, eighth and later PPRs trigger this
        // step; EOR takes precedence over CTC when endRetransmission_ is set.
        if (r.pprs % 4 == 0 && endRetransmission_) {
            if (fcf(commandFrame(dte_, {0xff, 0x13, kEor, static_cast<std::uint8_t>(postCommand)})) != kErr) {
                r.failure = "EOR not answered with ERR";
                return false;
            }
            ++r.eors;
            // After EOR the block counts as done even though frames are still missing, and
            // sendPage moves on.
            return true;
        }
        if (r.pprs % 4 == 0) {
            // After four PPRs for the same block: continue to correct, at the same rate.
            if (fcf(commandFrame(dte_, {0xff, 0x13, kCtc, 0x00, 0x46})) != kCtr) {
                r.failure = "CTC not answered with CTR";
                return false;
            }
            ++r.ctcs;
        }
    }
    r.failure = "too many rounds";
    return false;
}

EcmSender::Result EcmSender::sendPage(const std::vector<std::uint8_t>& data, int pageIndex, int postPage)
{
    Result r;
    const std::size_t size = static_cast<std::size_t>(frameSize_);
    const std::size_t perBlock = static_cast<std::size_t>(framesPerBlock_);
    // Ceiling division: 1000 octets in 256-octet frames give 4 frames, the last carrying 232 data
    // octets.
    const std::size_t frameCount = (data.size() + size - 1) / size;
    for (std::size_t first = 0, block = 0; first < frameCount; first += perBlock, ++block) {
        std::vector<std::string> frames;
        for (std::size_t i = first; i < std::min(frameCount, first + perBlock); ++i) {
            // Frame numbers restart at 0 in each block, matching the bit positions of that block's
            // PPR.
            std::vector<std::uint8_t> f{0xff, 0x03, kFcd, static_cast<std::uint8_t>(i - first)};
            const auto from = data.begin() + static_cast<std::ptrdiff_t>(i * size);
            f.insert(f.end(), from, from + static_cast<std::ptrdiff_t>(std::min(size, data.size() - i * size)));
            f.resize(4 + size, 0); // zero fill to the frame size, which the decoder skips
            frames.push_back(hdlc(f));
        }
        // Only the last block's PPS carries postPage, with bit 0 set; earlier blocks send 0.
        const bool last = first + perBlock >= frameCount;
        // On a failed block, r is returned with confirmed still false and the failure text filled
        // in.
        if (!sendBlock(frames, pageIndex, static_cast<int>(block), last ? postPage | 1 : 0, r))
            return r;
    }
    r.confirmed = true;
    return r;
}

} // namespace vmtest
