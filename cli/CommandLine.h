// The conventions every tslink-cli command shares: its options (the same
// name for the same thing in every command), its --help, its usage errors,
// its exit statuses and how much it says on stderr.
//
// A command builds one CommandLine, adds the shared options it takes and any
// of its own through App(), and calls Parse():
//
//   CommandLine cl("export", "Writes a job in an interchange format.",
//                  {"tslink-cli export -f dxf site.BDT -o site.DXF"});
//   cl.Format(args.format, {"pts", "csv"}, "the file format");
//   cl.Input(args.input, "IN.BDT", "the job file");
//   cl.Output(args.output, "the exported file");
//   cl.App().add_option("--settings", args.settings, "...");
//   if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// Exit statuses, the same for every command (listed in every --help).
enum ExitStatus : int {
    kExitDone = 0,     // done
    kExitFailed = 1,   // bad input, or a file that cannot be read or written
    kExitUsage = 2,    // the command line is wrong
    kExitLink = 3,     // the link failed (port, line, cancel, time-out) or nothing was received
};

// How much a command says on stderr besides its errors and warnings.
enum class Verbosity { Quiet, Normal, Verbose };

// Set by -q/-v when a command line is parsed.
Verbosity CurrentVerbosity();

// "tslink-cli COMMAND: message" on stderr. Errors and warnings always show;
// notices (progress, what a command skipped on purpose) not with -q;
// details only with -v.
void PrintError(const char* command, const std::string& message);
void PrintNotice(const char* command, const std::string& message);
void PrintDetail(const char* command, const std::string& message);

// The coordinate units of a job, as --unit names them: 0 m, 1 ft, 2 usft.
extern const char* const kUnitNames[3];

class CommandLine {
public:
    // `summary` is the first line of --help; `examples` are shown under it,
    // one command line each.
    CommandLine(const char* command, const char* summary, std::vector<std::string> examples);

    // The command's own options go here.
    CLI::App& App() { return app_; }
    const char* Command() const { return command_; }

    // The input file, a positional argument; "-" reads standard input.
    CLI::Option* Input(std::string& path, const char* name, const char* what);
    // -o, --output FILE; "-" writes standard output, as does leaving out
    // an output that is not `required`.
    CLI::Option* Output(std::string& path, const char* what, bool required = false);
    // -f, --format KEY, one of `keys`. A key that is not one of them gets
    // the reason `missing` gives for it, when it gives one (a format this
    // build leaves out), else the list of keys.
    CLI::Option* Format(std::string& key, const std::vector<std::string>& keys, const std::string& what,
                        std::function<std::string(const std::string&)> missing = {});
    // -p, --port DEV: a name in /dev (ttyUSB0) or a full path.
    CLI::Option* Port(std::string& device);
    // -b, --baud N: 600, 1200, 2400, 4800, 9600 or 19200.
    CLI::Option* Baud(int& baud);
    // -u, --unit m|ft|usft (or 0|1|2): the coordinate unit of the job.
    CLI::Option* Unit(int& unit, const char* what);

    // NAME S: a whole number of seconds, 0 or more.
    CLI::Option* Seconds(const char* name, int& seconds, const char* what);

    // Return of Parse when the command should go on and run.
    static constexpr int kRun = -1;
    // Parses argv (argv[0] is the command's name). --help prints on stdout
    // and gives kExitDone; a wrong command line prints the error and the
    // usage line on stderr and gives kExitUsage; otherwise kRun.
    int Parse(int argc, char** argv);

    // Reports a usage error found after parsing (e.g. two options that do
    // not go together); returns kExitUsage.
    int UsageError(const std::string& message) const;

private:
    const char* command_;
    CLI::App app_;
    std::shared_ptr<CLI::Formatter> formatter_;
    bool quiet_ = false;
    bool verbose_ = false;
};

// Reads a whole number as the commands have always read one (strtol:
// leading blanks and a sign allowed, nothing after the digits).
bool ParseWholeNumber(const std::string& text, int& value);
