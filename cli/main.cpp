// tslink-cli: the batch tool. Each subcommand lives in cmd_<name>.cpp and
// calls the same tslink_core functions as the GUI.
//
// Exit status: 0 done; 1 a file or port error (one line on stderr);
// 2 a usage error; 3 a transfer cancelled or cut short.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const Command kCommands[] = {
    {"list", CmdList, "list IN.TSM [-o OUT]"},
    {"polar", CmdPolar, "polar IN.TSM [-o OUT]"},
    {"export", CmdExport, "export --format pts|csv|dxf|user [--settings FILE] IN.BDT [-o OUT]"},
    {"import", CmdImport, "import --format pts|csv IN [-o OUT.BDT]"},
    {"download", CmdDownload,
     "download --port DEV [--baud N] [--unit 0|1|2] [--idle-timeout S] -o OUT"},
    {"upload", CmdUpload, "upload --port DEV [--baud N] [--unit 0|1|2] IN.BDT"},
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "Usage: tslink-cli COMMAND [OPTIONS]\n\n");
    std::fprintf(to, "Moves survey data between files and a total station; the same\n"
                     "conversions as the tslink program.\n\nCommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  tslink-cli %s\n", c.usage);
    std::fprintf(to, "\n  tslink-cli --help | --version\n\n"
                     "Exit status: 0 done, 1 file or port error, 2 usage error,\n"
                     "3 transfer cancelled or cut short.\n");
}

} // namespace

const char* CommandUsage(const char* name) {
    for (const Command& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return c.usage;
    return "";
}

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "tslink-cli %s: %s\nUsage: tslink-cli %s\n", command, message.c_str(),
                 CommandUsage(command));
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("tslink-cli %s\n", TSLINK_VERSION);
        return 0;
    }
    for (const Command& c : kCommands)
        if (first == c.name) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "tslink-cli: unknown command '%s'\n", first.c_str());
    PrintUsage(stderr);
    return 2;
}
