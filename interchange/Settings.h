// The settings file `Commpara`: where it lives, the serial port section
// [ComPort1] and the user-defined export format section [UserDefFormat1].
//
// The file is INI-shaped 8-bit text with CR LF line ends and is never
// cached: every command that needs a setting reads it again. Two writers
// share it and each keeps the other's lines:
//   - the port section is edited in place by a small INI editor of our own
//     (keys updated where they stand, missing keys added at the end of the
//     section, a missing section appended at the end of the file);
//   - the user-format section is rewritten by SaveUserDefFormat, which drops
//     every blank line and every line of an old user-format section and
//     appends the new section at the end.
// Every write replaces the file atomically, so a failed write leaves the
// old file as it was, and holds a lock (flock) from reading the file to
// replacing it, so two programs storing their settings at once each keep
// the other's change. A line longer than kMaxTextLineBytes makes the file
// unreadable ("line N is longer than 65536 bytes").
//
// The text-level functions (ReadPortSection, WritePortSection,
// ParseUserDefFormat, ReplaceUserDefFormat) take and return the whole
// file's bytes and never fail; the Load/Store/Save functions add the file
// access and report a readable reason when the file cannot be read or
// written.
#pragma once

#include <string>

// ---------------------------------------------------------------------------
// Location

// The one settings path every read and write uses: exeDir + "/Commpara"
// while exeDir is a writable folder (the portable layout, settings beside the
// program) other than a system program folder (/usr/bin, /usr/local/bin, ...
// where the package installs); otherwise the per-user configuration folder,
// $XDG_CONFIG_HOME/tslink/Commpara or ~/.config/tslink/Commpara.
std::string SettingsFilePath(const std::string& exeDir);

// The folder of the running program (Linux: /proc/self/exe; Windows: the
// module's file name), "." when it cannot be found.
std::string ProgramFolder();

// The program's settings file, SettingsFilePath(ProgramFolder()): the one
// path the window and tslink-cli both use.
std::string ProgramSettingsPath();

// True when a file exists at `path` ("the settings file exists").
bool SettingsFileExists(const std::string& path);

// ---------------------------------------------------------------------------
// Port section [ComPort1]

enum class BaudRate {
    Custom, Br110, Br300, Br600, Br1200, Br2400, Br4800, Br9600, Br14400, Br19200,
    Br38400, Br56000, Br57600, Br115200, Br128000, Br256000
};
enum class StopBits { One, OnePointFive, Two };
enum class Parity { None, Odd, Even, Mark, Space };
enum class FlowControl { Hardware, Software, None, Custom };

// The basic settings group of the serial port, with the port's fixed
// start-up configuration as defaults: "COM1", 9600 baud, 8 data bits, no
// parity, one stop bit, no flow control.
struct PortSettings {
    std::string port = "COM1";
    BaudRate baudRate = BaudRate::Br9600;
    int customBaudRate = 9600; // used only when baudRate is Custom
    StopBits stopBits = StopBits::One;
    int dataBits = 8;          // 5..8
    Parity parity = Parity::None;
    FlowControl flowControl = FlowControl::None;

    bool operator==(const PortSettings& o) const {
        return port == o.port && baudRate == o.baudRate && customBaudRate == o.customBaudRate &&
               stopBits == o.stopBits && dataBits == o.dataBits && parity == o.parity &&
               flowControl == o.flowControl;
    }
};

// The texts the file holds for each value ("9600", "Custom", "1.5", "Even",
// "None", ...).
const char* BaudRateText(BaudRate rate);
const char* StopBitsText(StopBits bits);
const char* ParityText(Parity parity);
const char* FlowControlText(FlowControl flow);

// Reads a baud-rate text as the file does (case-insensitive); false when
// it names no rate of the list.
bool BaudRateFromText(const std::string& text, BaudRate& rate);
// Bits per second of a listed rate; 0 for Custom.
int BaudRateValue(BaudRate rate);
// Bits per second the port runs at: the listed rate, or customBaudRate.
int PortBitsPerSecond(const PortSettings& s);

// Reads the [ComPort1] section of the file's bytes into `s`. Section and key
// names are compared without regard to case; a missing key (or section)
// leaves its setting as it was. Values are compared without regard to case;
// a value that matches nothing reads as BaudRate 9600, StopBits 1,
// DataBits 8, Parity None, FlowControl Custom. CustomBaudRate is read
// (default 9600) only when the rate read is Custom.
void ReadPortSection(const std::string& fileBytes, PortSettings& s);

// Returns the file's bytes with the [ComPort1] keys Port, BaudRate,
// (CustomBaudRate when the rate is Custom), StopBits, DataBits, Parity and
// FlowControl set to `s`. Every other line stays where it is.
std::string WritePortSection(const std::string& fileBytes, const PortSettings& s);

// Loads the port section from the file at `path`. Callers load only when the
// file exists. False with `error` set when the file cannot be read.
bool LoadPortSettings(const std::string& path, PortSettings& s, std::string& error);

// Stores `s` into the port section of the file at `path` (created when
// missing, with its folder). False with `error` set when the file exists but
// cannot be read, or cannot be written; the old file then stays unchanged.
bool StorePortSettings(const std::string& path, const PortSettings& s, std::string& error);

// ---------------------------------------------------------------------------
// User-defined export format [UserDefFormat1]

// Record field indexes used by FieldOrder: 0 = PT, 1 = N, 2 = E, 3 = Z,
// 4 = CODE.
struct USER_DEF_FORMAT {
    std::string DefName;    // title shown in the export file-type list
    std::string DefFileExt; // extension without a dot, 0..3 characters
    int FieldOrder[5];      // record field written in output fields 1..5
    int AddSeqNumber;       // 1: each line starts with its sequence number
};

// "Format defined by user", "dat", 0 1 2 3 4, no sequence number.
USER_DEF_FORMAT DefaultUserDefFormat();

// Reads the first [UserDefFormat1] section of the file's bytes. True when a
// complete, valid section was read into `fmt`; on false `fmt` may be partly
// written and callers take DefaultUserDefFormat() instead.
// An extension holding '/', '\' or a NUL byte would turn a file-type pattern
// into a path: such an extension reads as empty.
bool ParseUserDefFormat(const std::string& fileBytes, USER_DEF_FORMAT& fmt);

// Returns the file's bytes with every blank line and every line of an old
// user-format section removed (wherever they stand), followed by one empty
// line and the new section. `fileBytes` empty: a new file.
std::string ReplaceUserDefFormat(const std::string& fileBytes, const USER_DEF_FORMAT& fmt);

// The user format of the file at `path`. False when there is no file or no
// valid section (`error` empty) or when the file cannot be read (`error`
// holds the reason).
bool LoadUserDefFormat(const std::string& path, USER_DEF_FORMAT& fmt, std::string& error);

// Replaces the user-format section of the file at `path` (created when
// missing, with its folder). False with `error` set when the file exists but
// cannot be read, or cannot be written; the old file then stays unchanged.
bool SaveUserDefFormat(const std::string& path, const USER_DEF_FORMAT& fmt, std::string& error);
