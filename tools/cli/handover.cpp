#include "clicommands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The full program lies beside this one; found through the running executable, never through
// PATH, so that another program of that name cannot stand in for it.
std::string programPath(const char* program)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + program;
}

} // namespace

int HandOver(const std::string& name, const Args& args)
{
    return HandOverTo(kFullProgram, name, args);
}

int HandOverTo(const char* programName, const std::string& name, const Args& args)
{
    const std::string program = programPath(programName);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    if (!program.empty())
        ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "telvane-cli: %s needs %s, which cannot be started: %s\n", name.c_str(), programName,
                 program.empty() ? "no path" : std::strerror(errno));
    return 1;
}
