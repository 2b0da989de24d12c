#pragma once

#include <string>
#include <vector>

// One function per command; each gets the arguments after the command's name and returns the
// process exit code: 0 done, 1 failed (the code's text on stderr), 2 wrong usage.
using Args = std::vector<std::string>;

int convertCommand(const Args& args);
int infoCommand(const Args& args);
int renderCommand(const Args& args);
int exportCommand(const Args& args);

extern const char* const ConvertUsage;
extern const char* const InfoUsage;
extern const char* const RenderUsage;
extern const char* const ExportUsage;

// Prints "telvane-cli: TEXT (code N)" for a failure code and returns 1.
int reportFailure(int code, const std::string& context = {});
// Prints a usage error and the command's usage, returns 2.
int usageError(const std::string& message, const char* usage);
