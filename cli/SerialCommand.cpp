/*
 * Platform implementations of the stop flag and the count line. On Windows a console control
 * handler sets g_stop; elsewhere sigaction handlers for SIGINT, SIGTERM and SIGHUP set it.
 * StopRequested exposes the flag for transfers to poll.
 */
#include "cli/SerialCommand.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "cli/CommandLine.h"

namespace {

// volatile sig_atomic_t is the type a signal handler may write and the polling loop re-read on
// every check.
volatile std::sig_atomic_t g_stop = 0;

} // namespace

#ifdef _WIN32
const char kExamplePort[] = "COM3";
const char kExamplePortPath[] = "COM3";

namespace {

BOOL WINAPI OnConsoleControl(DWORD) {
    g_stop = 1;
    // Returning TRUE marks the event as handled, so Windows does not run its default handler that
    // ends the process.
    return TRUE;
}

} // namespace

void CatchStop() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StderrIsTerminal() { return ::_isatty(2) != 0; }

// Writes 40 spaces between carriage returns, for consoles that ignore ANSI escapes; elsewhere
// "\033[K" erases to the end of the line.
void ClearCountLine() { std::fprintf(stderr, "\r%40s\r", ""); }
#else
const char kExamplePort[] = "ttyUSB0";
const char kExamplePortPath[] = "/dev/ttyUSB0";

extern "C" void OnStop(int) { g_stop = 1; }

void CatchStop() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Progress written to a terminal that has gone away must not kill us.
    signal(SIGPIPE, SIG_IGN);
}

bool StderrIsTerminal() { return ::isatty(2) != 0; }

void ClearCountLine() { std::fprintf(stderr, "\r\033[K"); }
#endif

const volatile std::sig_atomic_t& StopRequested() { return g_stop; }

void SayWaiting(const std::string& port) {
    if (CurrentVerbosity() != Verbosity::Quiet)
        std::fprintf(stderr, "Waiting for the instrument on %s... press Ctrl-C to stop\n",
                     SerialDevicePath(port).c_str());
}
