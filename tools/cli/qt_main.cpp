// telvane-cli-qt: every command, with Qt at hand; telvane-cli hands over the commands that need it.

#include "clicommands.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"convert", kConvertSummary, convertCommand},
    {"info", kInfoSummary, infoCommand},
    {"render", kRenderSummary, renderCommand},
};

} // namespace

int main(int argc, char** argv) { return runCli(argc, argv, kCommands); }
