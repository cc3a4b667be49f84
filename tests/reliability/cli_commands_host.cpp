// The two helpers tslink-cli's main() gives its subcommands, so the tests can
// call the subcommands (cli/cmd_*.cpp) in their own process and swap the
// file-writing layer under them.
#include <cstdio>
#include <string>

#include "cli/commands.h"

const char* CommandUsage(const char* name) { return name; }

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "tslink-cli %s: %s\n", command, message.c_str());
    return 2;
}
