#include "cli/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

const char* const kUnitNames[3] = {"m", "ft", "usft"};

namespace {

Verbosity g_verbosity = Verbosity::Normal;

const char kExitStatusText[] =
    "Exit status: 0 done; 1 bad input, or a file that cannot be read or written;\n"
    "2 usage error; 3 link failure (port, line, cancel, time-out) or nothing received.";

void Print(const char* command, const std::string& message) {
    std::fprintf(stderr, "tslink-cli %s: ", command);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

// Validators that rewrite a value to its plain decimal form, so that CLI11's
// own number conversion (which would read "010" as octal) sees only that.
CLI::Validator BaudRate() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            int rate = 0;
            const bool number = ParseWholeNumber(value, rate);
            for (int r : {600, 1200, 2400, 4800, 9600, 19200})
                if (number && rate == r) {
                    value = std::to_string(rate);
                    return {};
                }
            return "must be 600, 1200, 2400, 4800, 9600 or 19200";
        },
        "");
}

CLI::Validator UnitName() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            int unit = -1;
            for (int k = 0; k < 3; ++k)
                if (value == kUnitNames[k]) unit = k;
            if (unit < 0 && (!ParseWholeNumber(value, unit) || unit < 0 || unit > 2))
                return "must be m, ft or usft (or 0, 1 or 2)";
            value = std::to_string(unit);
            return {};
        },
        "");
}

CLI::Validator NonNegativeWhole() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            int n = 0;
            if (!ParseWholeNumber(value, n) || n < 0) return "must be a whole number, 0 or more";
            value = std::to_string(n);
            return {};
        },
        "");
}

CLI::Validator NotEmpty() {
    return CLI::Validator([](std::string& value) -> std::string { return value.empty() ? "empty file name" : ""; },
                          "");
}

// Help text wrapped to 79 columns: descriptions in their column, the
// summary from the left margin.
std::string Wrap(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t space = text.find(' ', from);
        if (space == std::string::npos) space = text.size();
        const std::string word = text.substr(from, space - from);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = space + 1;
    }
    return out + line;
}

constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kOptionColumn = 26;

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() {
        column_width(kOptionColumn);
        label("REQUIRED", "(required)");
    }
    std::string make_option_desc(const CLI::Option* opt) const override {
        return Wrap(opt->get_description(), kHelpWidth - kOptionColumn);
    }
};

} // namespace

Verbosity CurrentVerbosity() { return g_verbosity; }

void PrintError(const char* command, const std::string& message) { Print(command, message); }

void PrintNotice(const char* command, const std::string& message) {
    if (g_verbosity != Verbosity::Quiet) Print(command, message);
}

void PrintDetail(const char* command, const std::string& message) {
    if (g_verbosity == Verbosity::Verbose) Print(command, message);
}

bool ParseWholeNumber(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end) return false;
    value = static_cast<int>(v);
    return true;
}

CommandLine::CommandLine(const char* command, const char* summary, std::vector<std::string> examples)
    : command_(command), app_(Wrap(summary, kHelpWidth), std::string("tslink-cli ") + command) {
    std::string footer = examples.size() == 1 ? "Example:\n" : "Examples:\n";
    for (const std::string& e : examples) footer += "  " + e + "\n";
    footer += "\n";
    footer += kExitStatusText;
    app_.footer(footer);
    formatter_ = std::make_shared<HelpFormatter>();
    app_.formatter(formatter_);
    // Options are -x and --name on every system: CLI11 on Windows would
    // also take /name, and a path such as /data/site.BDT with it.
    app_.allow_windows_style_options(false);
    app_.set_help_flag("-h,--help", "Print this help on standard output and exit");
    app_.add_flag("-q,--quiet", quiet_, "Print only errors and warnings on stderr");
    app_.add_flag("-v,--verbose", verbose_, "Also print details of what is done on stderr");
}

CLI::Option* CommandLine::Input(std::string& path, const char* name, const char* what) {
    return app_.add_option(name, path, std::string(what) + "; - reads standard input")
        ->required()
        ->type_name("")
        ->check(NotEmpty());
}

CLI::Option* CommandLine::Output(std::string& path, const char* what, bool required) {
    CLI::Option* o = app_.add_option("-o,--output", path,
                                     std::string(what) + (required ? "; - writes standard output"
                                                                   : "; standard output when not given or -"));
    o->type_name("FILE")->check(NotEmpty());
    if (required) o->required();
    return o;
}

CLI::Option* CommandLine::Format(std::string& key, const std::vector<std::string>& keys, const std::string& what,
                                 std::function<std::string(const std::string&)> missing) {
    const CLI::Validator member = CLI::IsMember(keys);
    const CLI::Validator check(
        [member, missing](std::string& value) -> std::string {
            std::string error = member(value);
            if (!error.empty() && missing) {
                std::string why = missing(value);
                if (!why.empty()) return why;
            }
            return error;
        },
        member.get_description());
    return app_.add_option("-f,--format", key, what)->required()->type_name("FORMAT")->check(check);
}

CLI::Option* CommandLine::Port(std::string& device) {
    return app_
#ifdef _WIN32
        .add_option("-p,--port", device, "Serial port: COM1 ... COM256")
#else
        .add_option("-p,--port", device, "Serial device: a name in /dev (ttyUSB0, ttyS0) or a full path")
#endif
        ->required()
        ->type_name("DEV");
}

CLI::Option* CommandLine::Baud(int& baud) {
    return app_.add_option("-b,--baud", baud, "Baud rate: 600, 1200, 2400, 4800, 9600 (default) or 19200")
        ->type_name("N")
        ->transform(BaudRate());
}

CLI::Option* CommandLine::Unit(int& unit, const char* what) {
    return app_.add_option("-u,--unit", unit, what)->type_name("m|ft|usft")->transform(UnitName());
}

CLI::Option* CommandLine::Seconds(const char* name, int& seconds, const char* what) {
    return app_.add_option(name, seconds, what)->type_name("S")->transform(NonNegativeWhole());
}

int CommandLine::Parse(int argc, char** argv) {
    g_verbosity = Verbosity::Normal;
    try {
        // argv[0] is the command's own name; CLI11 takes the arguments after it.
        std::vector<std::string> args;
        for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
        app_.parse(args);
    } catch (const CLI::CallForHelp&) {
        const std::string help = app_.help();
        std::fwrite(help.data(), 1, help.size(), stdout);
        std::fflush(stdout);
        return kExitDone;
    } catch (const CLI::ParseError& e) {
        return UsageError(e.what());
    }
    if (quiet_ && verbose_) return UsageError("-q and -v do not go together");
    g_verbosity = quiet_ ? Verbosity::Quiet : verbose_ ? Verbosity::Verbose : Verbosity::Normal;
    return kRun;
}

int CommandLine::UsageError(const std::string& message) const {
    std::string usage = formatter_->make_usage(&app_, app_.get_name());
    while (!usage.empty() && usage.back() == '\n') usage.pop_back();
    std::fprintf(stderr, "tslink-cli %s: %s\n%s (--help for more)\n", command_, message.c_str(), usage.c_str());
    return kExitUsage;
}
