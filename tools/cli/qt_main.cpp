// telvane-cli-qt: every command, with Qt at hand; telvane-cli hands over the commands that need it.

#include "clicommands.h"

#include "platform/files/partfiles.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"convert", kConvertSummary, convertCommand}, {"info", kInfoSummary, infoCommand},
    {"export", kExportSummary, exportCommand},    {"render", kRenderSummary, renderCommand},
    {"send", kSendSummary, sendCommand},
};

} // namespace

int main(int argc, char** argv)
{
    removePartFilesOnSignals(); // an interrupted convert leaves no half-written file
    return runCli(argc, argv, kCommands);
}
