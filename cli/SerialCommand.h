// What the commands that talk to an instrument over a serial port
// (download, upload, capture) share: the system's port, the stop that
// Ctrl-C asks for, the count line they keep on a terminal, and the port
// their examples name.
#pragma once

#include <csignal>
#include <string>

#ifdef _WIN32
#include "link/Win32SerialPort.h"
using SystemSerialPort = Win32SerialPort;
#else
#include "link/PosixSerialPort.h"
using SystemSerialPort = PosixSerialPort;
#endif

// The port the --help examples name, as the system names one: "COM3" on
// Windows, "ttyUSB0" elsewhere; and as a full path ("/dev/ttyUSB0").
extern const char kExamplePort[];
extern const char kExamplePortPath[];

// From now on Ctrl-C (on Windows also Ctrl-Break and the console window
// closing; elsewhere also a kill and the terminal going away) sets the flag
// StopRequested() gives, instead of ending the program: the command ends
// its transfer and still writes what came. The flag is set from a signal
// handler or, on Windows, from a thread of its own; a transfer looks at it
// at least every 100 ms.
void CatchStop();
const volatile std::sig_atomic_t& StopRequested();

// True when standard error is a terminal: the count line is shown there only.
bool StderrIsTerminal();

// Clears the count line, as a console that takes no escape sequences too.
void ClearCountLine();

// "Waiting for the instrument on PORT... press Ctrl-C to stop", unless -q.
void SayWaiting(const std::string& port);
