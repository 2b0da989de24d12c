// telvane-cli: the commands that need only the fax path; the others run in telvane-cli-qt.

#include "clicommands.h"

#include "platform/files/partfiles.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"convert", kConvertSummary, convertLightCommand},
    {"info", kInfoSummary, infoCommand},
    {"export", kExportSummary, HandOver},
    {"render", kRenderSummary, HandOver},
    {"send", kSendSummary, HandOver},
};

} // namespace

int main(int argc, char** argv)
{
    removePartFilesOnSignals(); // an interrupted convert leaves no half-written file
    return runCli(argc, argv, kCommands);
}
