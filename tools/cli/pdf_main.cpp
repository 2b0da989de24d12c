// telvane-cli-pdf: convert of a PDF, without Qt; telvane-cli hands it over here.

#include "clicommands.h"

#include "platform/files/partfiles.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"convert", kConvertSummary, convertPdfCommand},
    {"info", kInfoSummary, HandOver},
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
