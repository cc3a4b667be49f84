// tslink-cli: the batch tool. Each subcommand lives in cmd_<name>.cpp and
// calls the same tslink_core functions as the GUI; the options, --help,
// usage errors and exit statuses they share are in CommandLine.h.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "cli/CommandLine.h"
#include "cli/GisCommands.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "records/Utf8Path.h"

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

const Command kCommands[] = {
    {"list", CmdList, "the listing of a *.TSM file or another instrument's field file"},
    {"polar", CmdPolar, "the polar export (.dat) of a *.TSM file"},
    {"reduce", CmdReduce, "coordinates (*.BDT) computed from the observations of a *.TSM or field file"},
    {"export", CmdExport, "a job (*.BDT) as .pts, CSV, DXF, the user format or GIS"},
    {"import", CmdImport, "a .pts, CSV, GIS or field file as a job (*.BDT)"},
    {"update", CmdUpdate, "a job (*.BDT) rebuilt as Record > Update and Save do"},
    {"download", CmdDownload, "receive a job or measurements from the instrument"},
    {"upload", CmdUpload, "send a job's points to the instrument"},
    {"recover", CmdRecover, "write what a download journal holds (a download cut short)"},
    {"capture", CmdCapture, "take the bytes another instrument sends in its own format"},
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "Usage: tslink-cli COMMAND [OPTIONS] [FILE]\n\n"
                     "Moves survey data between files and a total station; the same\n"
                     "conversions and transfers as the tslink program.\n\nCommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  %-10s%s\n", c.name, c.summary);
    std::fprintf(to, "\n"
                     "tslink-cli COMMAND --help shows the options of a command and an example.\n"
                     "tslink-cli --version shows the version.\n\n"
                     "Options every command takes: -o FILE output (- for standard output),\n"
                     "-q quiet, -v verbose; a file name - reads standard input; -- ends the options.\n\n"
                     "Exit status: 0 done; 1 bad input, or a file that cannot be read or written;\n"
                     "2 usage error; 3 link failure (port, line, cancel, time-out) or nothing received.\n");
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        PrintUsage(stdout);
        return kExitDone;
    }
    if (first == "--version") {
        std::printf("tslink-cli %s\n", TSLINK_VERSION);
        return kExitDone;
    }
    for (const Command& c : kCommands)
        if (first == c.name) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "tslink-cli: unknown command '%s'\n", first.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

#ifdef _WIN32
// Windows hands the C runtime's argv over in the ANSI code page, which
// cannot hold every file name ("D:\测量\site.BDT" on an English Windows):
// the arguments are taken from the wide command line as UTF-8, the
// encoding every file call of tslink takes them in.
std::vector<std::string> WideArguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return args;
}

// Messages name files in UTF-8: the console shows them so while the
// program runs, and gets its own code page back at the end.
UINT g_consoleCodePage = 0;
void RestoreConsoleCodePage() { ::SetConsoleOutputCP(g_consoleCodePage); }
void UseUtf8Console() {
    g_consoleCodePage = ::GetConsoleOutputCP();
    if (g_consoleCodePage != 0 && g_consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}
#endif

} // namespace

// Whatever escapes a command (memory running out included) ends the program
// with one line and exit status 1 instead of an abort. The line is printed
// with fputs so that no further memory is needed.
int main(int argc, char** argv) {
    try {
        // A signal that ends the program mid-save takes the temporary file
        // with it.
        InstallSaveSignalCleanup();
        UseBinaryStdio();
        SetUpGisFormats();
#ifdef _WIN32
        UseUtf8Console();
        std::vector<std::string> args = WideArguments();
        if (!args.empty()) {
            std::vector<char*> pointers;
            for (std::string& a : args) pointers.push_back(&a[0]);
            pointers.push_back(nullptr);
            return Run(static_cast<int>(args.size()), pointers.data());
        }
#endif
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("tslink-cli: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fputs("tslink-cli: ", stderr);
        std::fputs(e.what(), stderr);
        std::fputs("\n", stderr);
    } catch (...) {
        std::fputs("tslink-cli: unexpected error\n", stderr);
    }
    return kExitFailed;
}
