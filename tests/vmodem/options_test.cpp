// The virtual modem's command line: the remote's capabilities and the ECM frames it spoils.
#include <gtest/gtest.h>

#include "options.h"
#include "vmodem_harness.h"

#include <fstream>
#include <sstream>

using namespace vmodem;

namespace {

// Puts a program name and a --link value in front, so each case lists only the options under test.
// parseOptions gets char pointers into the strings of `args`, a by-value copy that outlives the
// call.
std::optional<Options> parse(std::vector<std::string> args, std::string& error)
{
    args.insert(args.begin(), {"telvane-vmodem", "--link", "/tmp/x"});
    std::vector<char*> argv;
    // data() on a non-const string yields the mutable char* that argv needs.
    for (std::string& a : args)
        argv.push_back(a.data());
    return parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

// Without options the remote offers MR, MMR and ECM; --no-mr and --no-mmr leave ECM on, and
// --no-ecm alone also withdraws MMR.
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
    // Worked forms: "1:0" gives {1, 1, 0}, and "2:3:255,1:7" gives {2, 3, 255} then {1, 1, 7}. The
    // parser must refuse each of these: a last number of 256, a leading 0, "1:0:1", a one-part or
    // four-part item, an empty item, a non-number, zero rounds, and any spoil list given together
    // with --no-ecm.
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
        // Prints the arguments of the failing case next to any failure.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto o = parse(c.args, error);
        if (c.spoil.empty()) {
            EXPECT_FALSE(o);
            // A refusal must name --ecm-spoil in its error text.
            EXPECT_NE(error.find("--ecm-spoil"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(o) << error;
        EXPECT_EQ(o->remote.ecmSpoil, c.spoil);
        EXPECT_EQ(o->remote.ecmSpoilRounds, c.rounds);
    }
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program through /bin/sh so stdout and stderr land in separate files, since runProgram
// sends both to one log. Wrong options exit with 2; help exits with 0 and writes nothing to
// stderr.
TEST(VmodemProgram, HelpIsARequestOnStdoutAndAWrongOptionAnErrorOnStderr)
{
    const struct {
        const char* args;
        int exitCode;
        const char* out; // the start of stdout
        const char* err; // found on stderr
    } cases[] = {
        {"--help", 0, "usage: telvane-vmodem", ""},
        {"-h", 0, "usage: telvane-vmodem", ""},
        {"--link /tmp/x --help", 0, "usage: telvane-vmodem", ""},
        {"--frobnicate", 2, "", "unknown option --frobnicate"},
        {"--link /tmp/x --speed 0", 2, "", "bad or missing value for --speed"},
    };
    vmtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The > redirections truncate out and err, so each case sees only its own output.
        const std::string command =
            std::string(VMODEM_PROGRAM) + " " + c.args + " >" + dir.path("out") + " 2>" + dir.path("err");
        EXPECT_EQ(vmtest::runProgram({"/bin/sh", "-c", command}, dir.path("log")), c.exitCode);
        const std::string out = slurp(dir.path("out"));
        const std::string err = slurp(dir.path("err"));
        // An empty expectation demands an empty stream. Otherwise stdout must begin with the text
        // (rfind at 0 is a prefix test), while stderr need only contain it.
        if (*c.out == '\0')
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        if (*c.err == '\0')
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
}

} // namespace
