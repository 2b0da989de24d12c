// The virtual modem's command line: the remote's capabilities and the ECM frames it spoils.
#include <gtest/gtest.h>

#include "options.h"

using namespace vmodem;

namespace {

std::optional<Options> parse(std::vector<std::string> args, std::string& error)
{
    args.insert(args.begin(), {"telvane-vmodem", "--link", "/tmp/x"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(VmodemOptions, RemoteOffersEveryCodingAndEcmUnlessTold)
{
    std::string error;
    const auto all = parse({}, error);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->remote.mr && all->remote.ecm && all->remote.offersMmr());
    const auto none = parse({"--no-mr", "--no-mmr"}, error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->remote.mr);
    EXPECT_FALSE(none->remote.offersMmr());
    EXPECT_TRUE(none->remote.ecm);
    const auto noEcm = parse({"--no-ecm"}, error);
    ASSERT_TRUE(noEcm);
    EXPECT_FALSE(noEcm->remote.offersMmr()) << "T.6 goes with ECM";
}

TEST(VmodemOptions, EcmSpoilList)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<EcmSpoil> spoil; // empty: the line is refused
        int rounds = 1;
    };
    const Case cases[] = {
        {{"--ecm-spoil", "1:0"}, {{1, 1, 0}}},
        {{"--ecm-spoil", "2:3:255,1:7", "--ecm-spoil-rounds", "4"}, {{2, 3, 255}, {1, 1, 7}}, 4},
        {{"--ecm-spoil", "1:256"}, {}},
        {{"--ecm-spoil", "0:1"}, {}},
        {{"--ecm-spoil", "1:0:1"}, {}},
        {{"--ecm-spoil", "1"}, {}},
        {{"--ecm-spoil", "1:2:3:4"}, {}},
        {{"--ecm-spoil", "1:2,"}, {}},
        {{"--ecm-spoil", "1:2,,3:4"}, {}},
        {{"--ecm-spoil", "1:x"}, {}},
        {{"--ecm-spoil", "1:2", "--ecm-spoil-rounds", "0"}, {}},
        {{"--ecm-spoil", "1:2", "--no-ecm"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto o = parse(c.args, error);
        if (c.spoil.empty()) {
            EXPECT_FALSE(o);
            EXPECT_NE(error.find("--ecm-spoil"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(o) << error;
        EXPECT_EQ(o->remote.ecmSpoil, c.spoil);
        EXPECT_EQ(o->remote.ecmSpoilRounds, c.rounds);
    }
}

} // namespace
