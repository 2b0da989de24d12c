#pragma once

#include <span>
#include <string>
#include <vector>

// One function per command; each gets the arguments after the command's name and returns the
// process exit code: 0 done, 1 failed (the code's text on stderr), 2 wrong usage.
using Args = std::vector<std::string>;

// The command line is three programs built from these sources, so that a command pays only for
// the libraries it uses:
// - telvane-cli, linked without Qt (and without any library a fax conversion does not need): it
//   runs what needs only the fax path (convert of BMP and text in the fax font, info);
// - telvane-cli-pdf, beside it, linked with Poppler but without Qt: convert of a PDF, which
//   telvane-cli hands over to it (HandOverTo), since loading Qt would cost a PDF page's time;
// - telvane-cli-qt, beside it, linked with Qt and whatever else a command needs: it runs every
//   command. telvane-cli hands a command over to it (HandOver) when the command, or the input
//   type a convert asks for, needs more.
// A command that needs Qt (or another large library) goes into the table of telvane-cli-qt with
// its function and into the table of telvane-cli as HandOver; an input type of convert that needs
// it is named by ConvertRequest::needsQt().
struct CliCommand {
    const char* name;
    const char* summary; // one line of the overview
    int (*run)(const std::string& name, const Args& args);
};

// Runs the command argv[1] names from `commands`; prints the overview for --help or none.
int runCli(int argc, char** argv, std::span<const CliCommand> commands);

// Runs the same command line in `program` beside this one (replacing this process); 1 and a
// message when that program cannot be started. HandOver hands over to telvane-cli-qt.
inline constexpr const char* kFullProgram = "telvane-cli-qt";
inline constexpr const char* kPdfProgram = "telvane-cli-pdf";
int HandOverTo(const char* program, const std::string& name, const Args& args);
int HandOver(const std::string& name, const Args& args);

// The overview's line of each command, the same in both programs.
inline constexpr const char* kConvertSummary =
    "turn a document (PDF, TIFF, PNG, JPEG, BMP or text) into an APF fax file";
inline constexpr const char* kInfoSummary = "show the file header and the page headers of an APF file";
inline constexpr const char* kRenderSummary = "decode the pages of an APF file into PNG images";
inline constexpr const char* kSendSummary = "fax files to one or more numbers through a fax modem";
inline constexpr const char* kExportSummary = "write the pages of an APF file as a TIFF Class F file";

int convertCommand(const std::string& name, const Args& args);      // every input type
int convertLightCommand(const std::string& name, const Args& args); // hands over what needs Qt
int convertPdfCommand(const std::string& name, const Args& args);   // PDF; hands over the rest
int infoCommand(const std::string& name, const Args& args);
int renderCommand(const std::string& name, const Args& args);
int sendCommand(const std::string& name, const Args& args);
int exportCommand(const std::string& name, const Args& args);

extern const char* const ConvertUsage;
extern const char* const InfoUsage;
extern const char* const RenderUsage;
extern const char* const ExportUsage;

// Prints "telvane-cli: CONTEXT: TEXT (code N)" for a failure code and returns 1.
int reportFailure(int code, const std::string& context = {});
// Prints a usage error and the command's usage, returns 2.
int usageError(const std::string& message, const char* usage);
