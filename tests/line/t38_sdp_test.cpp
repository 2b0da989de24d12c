// The T.38 attributes of SDP: lenient reading, the answer to an offer, the session agreed, and
// the lines we write.

#include "line/sip/t38_sdp.h"

#include <gtest/gtest.h>

using t38::Params;
using t38::RateManagement;
using t38::UdpEc;

// applyAttribute returns true for every T.38 attribute name it knows, even when the value is
// unusable. An unusable value leaves Params at its default. Names match without regard to case,
// and spaces around a value are trimmed, so "t38faxversion: 2 " gives version 2. A flag set bare
// or with 1 turns on, while 0 or false leaves it off. A datagram size of 100000 is clamped to
// 65535, but one too long to parse is ignored.
TEST(T38Sdp, ReadsEachAttributeLeniently)
{
    struct Case {
        const char* attribute;
        Params expected;
    };
    const Case cases[] = {
        {"T38FaxVersion:3", {.version = 3}},
        {"t38faxversion: 2 ", {.version = 2}},
        {"T38FaxVersion:two", {}},
        {"T38FaxVersion", {}},
        {"T38MaxBitRate:9600", {.maxBitRate = 9600}},
        {"T38MaxBitrate:0", {}}, // 0: not said
        {"T38MaxBitRate:-1", {}},
        {"T38FaxFillBitRemoval", {.fillBitRemoval = true}},
        {"T38FaxFillBitRemoval:1", {.fillBitRemoval = true}},
        {"T38FaxFillBitRemoval:0", {}},
        {"T38FaxTranscodingMMR", {.transcodingMmr = true}},
        {"T38FaxTranscodingJBIG:1", {.transcodingJbig = true}},
        {"T38FaxTranscodingJBIG:false", {}},
        {"T38FaxRateManagement:localTCF", {.rateManagement = RateManagement::localTcf}},
        {"T38FaxRateManagement:LOCALtcf", {.rateManagement = RateManagement::localTcf}},
        {"T38FaxRateManagement:transferredTCF", {}},
        {"T38FaxRateManagement:whatever", {}},
        {"T38FaxRateManagement", {}},
        {"T38FaxMaxBuffer:1800", {.maxBuffer = 1800}},
        {"T38FaxMaxBuffer:lots", {}},
        {"T38FaxMaxDatagram:72", {.maxDatagram = 72}},
        {"T38FaxMaxDatagram:99999999999999999999999", {}}, // overflow: not said
        {"T38FaxMaxDatagram:100000", {.maxDatagram = 65535}},
        {"T38FaxMaxDatagram:0", {}},
        {"T38FaxUdpEC:t38UDPRedundancy", {}},
        {"T38FaxUdpEc:t38udpfec", {.udpEc = UdpEc::fec}},
        {"T38FaxUdpEC:t38UDPNoEC", {.udpEc = UdpEc::none}},
        {"T38FaxUdpEC:", {}},
        {"T38VendorInfo:0 0 0", {}},
    };
    for (const Case& c : cases) {
        Params params;
        EXPECT_TRUE(t38::applyAttribute(c.attribute, params)) << c.attribute;
        EXPECT_EQ(params, c.expected) << c.attribute;
    }
    // Anything that is not exactly a known name returns false and touches nothing. That covers
    // other attributes, empty text, a longer name such as T38FaxVersionX, and the bare prefix T38.
    for (const char* other : {"rtpmap:0 PCMU/8000", "sendrecv", "", ":", "T38FaxVersionX:1", "T38"}) {
        Params params;
        EXPECT_FALSE(t38::applyAttribute(other, params)) << other;
        EXPECT_EQ(params, Params{}) << other;
    }
}

TEST(T38Sdp, FindsTheImageStreamOfAWholeBody)
{
    // Only the attributes between m=image and the next m= line count. The T.38 lines under the
    // audio and video streams must be ignored.
    const std::string sdp = "v=0\r\n"
                            "o=- 1 2 IN IP4 192.0.2.1\r\n"
                            "s=-\r\n"
                            "c=IN IP4 192.0.2.1\r\n"
                            "t=0 0\r\n"
                            "m=audio 0 RTP/AVP 0\r\n"
                            "a=T38FaxVersion:3\r\n" // the audio stream's, not ours
                            "m=image 40000 UDPTL T38\r\n"
                            "a=T38FaxVersion:1\r\n"
                            "a=T38MaxBitRate:14400\r\n"
                            "a=T38FaxFillBitRemoval\r\n"
                            "a=T38FaxRateManagement:transferredTCF\r\n"
                            "a=T38FaxMaxBuffer:262\r\n"
                            "a=T38FaxMaxDatagram:176\r\n"
                            "a=T38FaxUdpEC:t38UDPFEC\r\n"
                            "a=T38VendorInfo:0 0 0\r\n"
                            "a=sendrecv\r\n"
                            "m=video 5000 RTP/AVP 31\r\n"
                            "a=T38FaxMaxDatagram:1\r\n";
    const auto media = t38::findMedia(sdp);
    ASSERT_TRUE(media);
    EXPECT_EQ(media->port, 40000u);
    // T38MaxBitRate:14400 and transferredTCF read back as the defaults, so the expected Params
    // leave those fields unset.
    EXPECT_EQ(
        media->params,
        (Params{.version = 1, .fillBitRemoval = true, .maxBuffer = 262, .maxDatagram = 176, .udpEc = UdpEc::fec}));

    struct Case {
        const char* sdp;
        bool found;
    };
    // A stream is refused for port 0, a missing format, a transport other than UDPTL, or a
    // non-numeric port or one above 65535. A port count such as 4000/2, tabs, doubled spaces, bare
    // LF line ends and a body without a final line end are all accepted.
    const Case cases[] = {
        {"m=image 0 udptl t38\r\na=T38FaxVersion:0\r\n", false}, // refused stream
        {"m=image 4000 udptl\r\n", false},
        {"m=image 4000 RTP/AVP t38\r\n", false},
        {"m=image x udptl t38\n", false},
        {"m=image 70000 udptl t38\n", false},
        {"m=image 4000/2 udptl t38\n", true},
        {"m=image\t4000  udptl t38", true}, // no attributes at all: the defaults
        {"", false},
        {"m=", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t38::findMedia(c.sdp).has_value(), c.found) << c.sdp;
    // A stream with no attributes yields the defaults.
    EXPECT_EQ(t38::findMedia("m=image 4000 udptl t38")->params, Params{});
}

TEST(T38Sdp, AnswersAnOffer)
{
    // The cases show that localParams carries a maxBuffer of 1800 and a maxDatagram of 400, with
    // every other field at its default.
    const Params local = t38::localParams();
    struct Case {
        const char* what;
        Params offer;
        Params answer;
    };
    // The answer takes the lower version and bit rate, adopts the offerer's rate management, and
    // drops fill-bit removal and transcoding. It answers FEC with redundancy but keeps no error
    // correction when that is offered. It always states our own buffer and datagram sizes,
    // whatever the offer says.
    const Case cases[] = {
        {"plain", {}, local},
        {"the lower version", {.version = 3}, local},
        {"the lower bit rate", {.maxBitRate = 9600}, {.maxBitRate = 9600, .maxBuffer = 1800, .maxDatagram = 400}},
        {"their rate management",
         {.rateManagement = RateManagement::localTcf},
         {.rateManagement = RateManagement::localTcf, .maxBuffer = 1800, .maxDatagram = 400}},
        {"no transcoding we cannot do",
         {.fillBitRemoval = true, .transcodingMmr = true, .transcodingJbig = true},
         local},
        {"FEC answered with redundancy", {.udpEc = UdpEc::fec}, local},
        {"no error correction kept",
         {.udpEc = UdpEc::none},
         {.maxBuffer = 1800, .maxDatagram = 400, .udpEc = UdpEc::none}},
        {"their sizes are theirs", {.maxBuffer = 100, .maxDatagram = 50}, local},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t38::answer(c.offer, local), c.answer) << c.what;
    // With our version 3 and their 2, the answer is 2, so the lower version wins on either side.
    EXPECT_EQ(t38::answer({.version = 2}, {.version = 3}).version, 2);
}

TEST(T38Sdp, AgreesOnWhatTheUdptlLayerUses)
{
    const Params ours{.version = 0, .maxBuffer = 1800, .maxDatagram = 400};
    struct Case {
        const char* what;
        Params theirs;
        std::size_t sendMaxDatagram;
        int sendRedundancy;
    };
    // sendMaxDatagram is their stated limit, or kAssumedMaxDatagram when they state none.
    // sendRedundancy is 3 unless they ask for no error correction, in which case it is 0. A
    // request for FEC still gets redundancy.
    const Case cases[] = {
        {"their datagram limit", {.maxDatagram = 176}, 176, 3},
        {"none stated", {}, t38::kAssumedMaxDatagram, 3},
        {"FEC asked: we send redundancy", {.udpEc = UdpEc::fec}, t38::kAssumedMaxDatagram, 3},
        {"no error correction", {.udpEc = UdpEc::none}, t38::kAssumedMaxDatagram, 0},
    };
    for (const Case& c : cases) {
        const t38::Session session = t38::agree(ours, c.theirs);
        EXPECT_EQ(session.sendMaxDatagram, c.sendMaxDatagram) << c.what;
        EXPECT_EQ(session.sendRedundancy, c.sendRedundancy) << c.what;
    }
    const t38::Session session =
        t38::agree(ours, {.version = 2, .rateManagement = RateManagement::localTcf, .maxBuffer = 262});
    // Version 0 is the lower of ours (0) and theirs (2). Rate management and farMaxBuffer are
    // taken from their side.
    EXPECT_EQ(session.version, 0);
    EXPECT_EQ(session.rateManagement, RateManagement::localTcf);
    EXPECT_EQ(session.farMaxBuffer, 262u);
}

TEST(T38Sdp, WritesOurAttributesAndReadsThemBack)
{
    // Every attribute is written, defaults included, and the m= line is written in lowercase.
    EXPECT_EQ(t38::writeMedia(40000, t38::localParams()), "m=image 40000 udptl t38\r\n"
                                                          "a=T38FaxVersion:0\r\n"
                                                          "a=T38MaxBitRate:14400\r\n"
                                                          "a=T38FaxRateManagement:transferredTCF\r\n"
                                                          "a=T38FaxMaxBuffer:1800\r\n"
                                                          "a=T38FaxMaxDatagram:400\r\n"
                                                          "a=T38FaxUdpEC:t38UDPRedundancy\r\n");
    // Three Params to round-trip through writeMedia and findMedia: all defaults, every field
    // changed, and no error correction alone.
    const Params all[] = {
        {},
        {.version = 3,
         .maxBitRate = 33600,
         .fillBitRemoval = true,
         .transcodingMmr = true,
         .transcodingJbig = true,
         .rateManagement = RateManagement::localTcf,
         .maxBuffer = 2000,
         .maxDatagram = 1400,
         .udpEc = UdpEc::fec},
        {.udpEc = UdpEc::none},
    };
    for (const Params& params : all) {
        const auto media = t38::findMedia(t38::writeMedia(5000, params));
        ASSERT_TRUE(media);
        EXPECT_EQ(media->params, params);
    }
}
