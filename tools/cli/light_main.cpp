// telvane-cli: the commands that need only the fax path; the others run in telvane-cli-qt.

#include "clicommands.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"convert", kConvertSummary, convertLightCommand},
    {"info", kInfoSummary, infoCommand},
    {"render", kRenderSummary, HandOver},
};

} // namespace

int main(int argc, char** argv) { return runCli(argc, argv, kCommands); }
