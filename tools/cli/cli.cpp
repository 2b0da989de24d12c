/*
 * Runs the command named by the first argument from a table of commands, and holds the shared ways
 * a command reports failures and usage errors on stderr. Failures return 1 and usage errors return
 * 2, which each command passes on as the exit code.
 */
#include "clicommands.h"

#include "fax/messages/adexcept.h"

#include <cstdio>
#include <cstring>

namespace {

void printOverview(std::FILE* out, std::span<const CliCommand> commands)
{
    std::fputs("usage: telvane-cli COMMAND [ARGUMENTS]\n\ncommands:\n", out);
    for (const CliCommand& command : commands)
        std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
    std::fputs("\ntelvane-cli COMMAND --help describes one command.\n", out);
}

} // namespace

int reportFailure(int code, const std::string& context)
{
    // ErrorMsg takes a 16-bit code; an empty text falls back to "error" so the message names
    // something.
    std::string text = ErrorMsg(static_cast<std::int16_t>(code));
    if (text.empty())
        text = "error";
    // With an empty context the colon is left out: code -5 and no context print "telvane-cli: TEXT
    // (code -5)".
    std::fprintf(stderr, "telvane-cli: %s%s%s (code %d)\n", context.c_str(), context.empty() ? "" : ": ", text.c_str(),
                 code);
    return 1;
}

int reportDocumentFailure(int code, const std::string& file, const std::string& problem)
{
    if (code == ecOutOfMemory && !problem.empty()) {
        // Refused by its declared size before any memory was asked for: the words say it all.
        std::fprintf(stderr, "telvane-cli: %s: %s (code %d)\n", file.c_str(), problem.c_str(), code);
        return 1;
    }
    // Other failures print the code's text, with the problem joined to the file name as the
    // context.
    return reportFailure(code, problem.empty() ? file : file + ": " + problem);
}

int usageError(const std::string& message, const char* usage)
{
    std::fprintf(stderr, "telvane-cli: %s\n\n%s", message.c_str(), usage);
    return 2;
}

int runCli(int argc, char** argv, std::span<const CliCommand> commands)
{
    // No command at all prints the overview on stderr and exits 2 as wrong usage; an explicit
    // --help or -h prints it on stdout and exits 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printOverview(argc < 2 ? stderr : stdout, commands);
        return argc < 2 ? 2 : 0;
    }
    const std::string name = argv[1];
    // The command gets only the arguments after its name; the first matching name in the table
    // runs.
    const Args args(argv + 2, argv + argc);
    for (const CliCommand& command : commands)
        if (name == command.name)
            return command.run(name, args);
    std::fprintf(stderr, "telvane-cli: unknown command '%s'\n\n", name.c_str());
    printOverview(stderr, commands);
    return 2;
}
