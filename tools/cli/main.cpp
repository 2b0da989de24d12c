/*
 * Dispatches the first argument to a command and holds the two shared error reporters:
 * reportFailure for failures, which returns exit code 1, and usageError for misuse, which returns
 * exit code 2.
 */
#include "clicommands.h"

#include "fax/components/adexcept.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const Overview =
    "usage: telvane-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  convert   turn a document (PDF, TIFF, PNG, JPEG, BMP or text) into an APF fax file\n"
    "  info      show the file header and the page headers of an APF file\n"
    "  render    decode the pages of an APF file into PNG images\n"
    "  export    write the pages of an APF file as a TIFF Class F file\n"
    "\n"
    "telvane-cli COMMAND --help describes one command.\n";

} // namespace

int reportFailure(int code, const std::string& context)
{
    // The code is narrowed to 16 bits for ErrorMsg; a code with no text prints as "error", for
    // example "telvane-cli: in.pdf: error (code N)".
    std::string text = ErrorMsg(static_cast<std::int16_t>(code));
    if (text.empty())
        text = "error";
    std::fprintf(stderr, "telvane-cli: %s%s%s (code %d)\n", context.c_str(), context.empty() ? "" : ": ", text.c_str(), code);
    return 1;
}

int usageError(const std::string& message, const char* usage)
{
    std::fprintf(stderr, "telvane-cli: %s\n\n%s", message.c_str(), usage);
    return 2;
}

int main(int argc, char** argv)
{
    // Only the first argument is checked for help. With no arguments at all, the overview goes to
    // stderr with exit 2; with --help it goes to stdout with exit 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(Overview, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    // The command gets every argument after its name.
    const Args args(argv + 2, argv + argc);
    if (command == "convert")
        return convertCommand(args);
    if (command == "info")
        return infoCommand(args);
    if (command == "render")
        return renderCommand(args);
    if (command == "export")
        return exportCommand(args);
    std::fprintf(stderr, "telvane-cli: unknown command '%s'\n\n%s", command.c_str(), Overview);
    return 2;
}
