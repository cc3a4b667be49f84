/*
 * Puts a Windows COM port behind the link's SerialPort interface. Open checks the name, takes a
 * named mutex for the port, opens the device with no sharing, and sets the DCB line settings and
 * read time-outs that return at once. Read, WaitForBytes and DrainOutput then poll the driver's
 * queues through ClearCommError in 1 ms slices and look at the abort check on each slice. Failures
 * are noted once through NoteLineError, and TakeLineError hands each one out once. Open resets
 * that error state; Read, Write, ClearBuffer, WaitForBytes and DrainOutput return at once while
 * the port is closed.
 */
#include "link/Win32SerialPort.h"

#ifdef _WIN32

#include <algorithm>
#include <chrono>
#include <cstring>

#include <windows.h>

#include "records/Utf8Path.h"

namespace {

using Clock = std::chrono::steady_clock;

// A time slice of the waits: the port is looked at this often while
// nothing comes (at 19200 baud two bytes' time).
constexpr int kSliceMs = 1;

// The milliseconds left until `t`, clamped to 0 once `t` has passed, so a caller can test `<= 0`
// for expiry. duration_cast truncates, so 0.9 ms left already reads as 0.
long MsUntil(Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left < 0 ? 0 : static_cast<long>(left);
}

// The header stores handles as void*; this turns them back into HANDLE for the API calls.
HANDLE H(void* h) { return static_cast<HANDLE>(h); }

// Only the letters of `a` are folded to upper case, so `b` must already be upper case: "com"
// matches "COM", but comparing against "com" never matches.
bool AsciiEqualNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i]) return false;
    }
    return true;
}

// The number n of "COMn" (1..256), or 0.
int ComNumber(const std::string& name) {
    // Takes 4 to 6 characters, that is "COM" and one to three digits. For example "com12" gives
    // 12, while "COM0" and "COM012" are refused by the leading-zero test and "COM257" is refused
    // by the range.
    if (name.size() < 4 || name.size() > 6 || !AsciiEqualNoCase(name.substr(0, 3), "COM")) return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return name[3] != '0' && n >= 1 && n <= 256 ? n : 0;
}

bool IsDevicePath(const std::string& name) { return name.size() > 4 && name.compare(0, 4, "\\\\.\\") == 0; }

} // namespace

// Asks the system for the English text of `code` in a buffer it allocates, which LocalFree then
// frees, and converts it to UTF-8. Trailing line ends, spaces and full stops are stripped so the
// text reads inside a sentence, as in "Cannot open port COM3: Access is denied". When no text
// comes back, it falls back to "Windows error N".
std::string WindowsErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n && text) message = Utf8FromWide(std::wstring(text, n));
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "Windows error " + std::to_string(code);
    return message;
}

bool IsComPortName(const std::string& name) { return ComNumber(name) != 0 || IsDevicePath(name); }

bool IsSupportedBaud(int baud) { return baud > 0; }

std::string SerialDevicePath(const std::string& name) {
    if (const int n = ComNumber(name)) return "\\\\.\\COM" + std::to_string(n);
    return name;
}

Win32SerialPort::~Win32SerialPort() { Close(); }

bool Win32SerialPort::Open(const std::string& name, int baud, std::string& error) {
    SerialLineConfig config;
    config.baud = baud;
    return Open(name, config, error);
}

bool Win32SerialPort::Open(const std::string& name, const SerialLineConfig& config, std::string& error) {
    // Closing first means a reopen drains and releases the previous handle and mutex before
    // anything new is taken.
    Close();
    const std::string prefix = "Cannot open port " + name + ": ";
    if (!IsComPortName(name)) {
        error = prefix + "not a port name (COM1 ... COM256)";
        return false;
    }
    if (config.baud <= 0) {
        error = prefix + "unsupported baud rate " + std::to_string(config.baud);
        return false;
    }
    // One tslink program at a time on a port, also where the driver lets a
    // second program open it (Wine's ports on Linux devices).
    HANDLE guard = ::CreateMutexW(nullptr, TRUE, (L"Local\\tslink-port-" + WideFromUtf8(SerialDevicePath(name).substr(4))).c_str());
    // ERROR_ALREADY_EXISTS means some other holder created the mutex first. Closing this handle
    // leaves the mutex with that holder.
    if (guard && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(guard);
        error = prefix + "the port is in use by another program";
        return false;
    }
    // No sharing: one program at a time on the line, as on Linux; a port
    // another program holds gives "Access is denied".
    HANDLE h = ::CreateFileW(WideFromUtf8(SerialDevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    // Every failed open releases the guard. Access-denied and sharing errors get a hint that the
    // port is busy, and not-found errors get a hint about missing ports.
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (guard) ::CloseHandle(guard);
        error = prefix + WindowsErrorText(err);
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
            error += " (the port is in use by another program)";
        else if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            error += " (no such port on this computer; Device Manager lists the COM ports)";
        return false;
    }
    // Used only after the device is open: it closes both the port and the guard, so a failed
    // configuration step holds nothing.
    auto fail = [&](const std::string& why) {
        error = prefix + why;
        ::CloseHandle(h);
        if (guard) ::CloseHandle(guard);
        return false;
    };
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    // Starting from the driver's current state keeps the driver's values in every DCB field not
    // set below.
    if (!::GetCommState(h, &dcb)) return fail(WindowsErrorText(::GetLastError()));
    dcb.BaudRate = static_cast<DWORD>(config.baud);
    dcb.fBinary = TRUE;
    dcb.fParity = config.parity != SerialLineConfig::Parity::None;
    // CTS gates the output only with hardware flow control, RTS does the handshake then (see
    // below), and DTR stays off in every mode.
    dcb.fOutxCtsFlow = config.flow == SerialLineConfig::Flow::Hardware;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = dcb.fInX = config.flow == SerialLineConfig::Flow::Software;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = config.flow == SerialLineConfig::Flow::Hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    // With FALSE, a line error such as a parity error does not make the driver stop the reads and
    // writes that follow.
    dcb.fAbortOnError = FALSE;
    // The range is checked before SetCommState, so the driver never sees a size outside 5..8.
    if (config.dataBits < 5 || config.dataBits > 8)
        return fail("unsupported data bits " + std::to_string(config.dataBits));
    dcb.ByteSize = static_cast<BYTE>(config.dataBits);
    switch (config.parity) {
    case SerialLineConfig::Parity::None: dcb.Parity = NOPARITY; break;
    case SerialLineConfig::Parity::Odd: dcb.Parity = ODDPARITY; break;
    case SerialLineConfig::Parity::Even: dcb.Parity = EVENPARITY; break;
    case SerialLineConfig::Parity::Mark: dcb.Parity = MARKPARITY; break;
    case SerialLineConfig::Parity::Space: dcb.Parity = SPACEPARITY; break;
    }
    switch (config.stopBits) {
    case SerialLineConfig::StopBits::One: dcb.StopBits = ONESTOPBIT; break;
    case SerialLineConfig::StopBits::OnePointFive: dcb.StopBits = ONE5STOPBITS; break;
    case SerialLineConfig::StopBits::Two: dcb.StopBits = TWOSTOPBITS; break;
    }
    if (!::SetCommState(h, &dcb))
        return fail("the driver refused the line settings (" + WindowsErrorText(::GetLastError()) + ")");
    // Reads return at once with what has come; the waits are ours, in time
    // slices, so an abort is seen within one. A write the driver cannot
    // pass on in 5 s gives up, as on Linux.
    COMMTIMEOUTS t;
    std::memset(&t, 0, sizeof t);
    // MAXDWORD interval time-out with zero read totals makes ReadFile return at once with whatever
    // is queued, even nothing. Writes get a 5000 ms total with no per-byte part.
    t.ReadIntervalTimeout = MAXDWORD;
    t.WriteTotalTimeoutConstant = 5000;
    if (!::SetCommTimeouts(h, &t)) return fail(WindowsErrorText(::GetLastError()));
    ::SetupComm(h, 4096, 4096);
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // Fields are set only after every step has succeeded. Clearing the line-error state keeps an
    // error from an earlier session from being reported in this one.
    handle_ = h;
    guard_ = guard;
    lineError_ = false;
    lineErrorReported_ = false;
    lineErrorReason_.clear();
    return true;
}

void Win32SerialPort::Close() {
    if (!handle_) return;
    // The drain is not abortable, so answers still go out after a Cancel, for at most
    // kOutputDrainLimitMs. Whatever is still queued then is aborted and discarded before
    // CloseHandle.
    if (!DrainOutput(kOutputDrainLimitMs, false)) ::PurgeComm(H(handle_), PURGE_TXABORT | PURGE_TXCLEAR);
    ::CloseHandle(H(handle_));
    handle_ = nullptr;
    // The mutex is released only after the port handle is closed.
    if (guard_) ::CloseHandle(H(guard_));
    guard_ = nullptr;
}

// Read takes these values when it starts, so the change applies from the next Read.
void Win32SerialPort::SetReadTimeouts(int gapMs, int perByteMs, int constantMs) {
    gapMs_ = gapMs;
    perByteMs_ = perByteMs;
    constantMs_ = constantMs;
}

// The first error wins. lineError_ is cleared only in Open, so later errors in the same session
// are dropped.
void Win32SerialPort::NoteLineError(const std::string& reason) {
    if (lineError_) return;
    lineError_ = true;
    lineErrorReason_ = reason;
}

// GetLastError is read before any other call can overwrite it. The listed codes are reported as a
// disconnection, and any other code keeps its system text.
void Win32SerialPort::NoteSystemError(const char* what) {
    const DWORD err = ::GetLastError();
    // A removed USB adapter and a closed far end of the line.
    if (err == ERROR_DEVICE_REMOVED || err == ERROR_BAD_COMMAND || err == ERROR_GEN_FAILURE ||
        err == ERROR_OPERATION_ABORTED || err == ERROR_BROKEN_PIPE)
        NoteLineError("the device was disconnected");
    else
        NoteLineError(std::string(what) + ": " + WindowsErrorText(err));
}

// `in` and `out` are zeroed first, so callers see 0 on failure. A failing ClearCommError is taken
// as an unusable device and recorded as a line error.
bool Win32SerialPort::QueueSizes(std::size_t& in, std::size_t& out) {
    in = out = 0;
    if (!handle_) return false;
    DWORD errors = 0;
    COMSTAT st;
    std::memset(&st, 0, sizeof st);
    if (!::ClearCommError(H(handle_), &errors, &st)) {
        NoteSystemError("the port failed");
        return false;
    }
    in = st.cbInQue;
    out = st.cbOutQue;
    return true;
}

// Returns true when the output queue is empty, and also when the port is closed or the queue
// cannot be queried. It returns false only on the deadline or an abort. The empty test comes
// before the deadline test, so a queue that empties exactly at the deadline still counts.
bool Win32SerialPort::DrainOutput(int limitMs, bool abortable) {
    if (!handle_) return true;
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        std::size_t in = 0, out = 0;
        if (!QueueSizes(in, out) || out == 0) return true;
        if (Clock::now() >= end || (abortable && Aborted())) return false;
        ::Sleep(kSliceMs);
    }
}

void Win32SerialPort::ClearBuffer(bool input, bool output) {
    if (!handle_) return;
    // Output is drained (abortable) rather than purged, and input is discarded only after that
    // drain.
    if (output) DrainOutput(kOutputDrainLimitMs, true); // our answers go out, never thrown away
    if (input) ::PurgeComm(H(handle_), PURGE_RXCLEAR);
}

// The total deadline is count × perByteMs_ + constantMs_; with the defaults, 10 bytes give 21000
// ms. The gap deadline starts at the first byte and moves on with each piece, so the read ends
// gapMs_ after the last byte. It sleeps a slice only when the queue is empty; otherwise it tries
// ReadFile again at once.
std::size_t Win32SerialPort::Read(std::uint8_t* buffer, std::size_t count) {
    if (!handle_ || count == 0) return 0;
    const auto total =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(count) * perByteMs_ + constantMs_);
    Clock::time_point gapEnd{};
    std::size_t got = 0;
    while (got < count && !Aborted()) {
        long wait = MsUntil(total);
        if (got > 0) wait = std::min(wait, MsUntil(gapEnd));
        if (wait <= 0) break; // time-out: a short count
        DWORD n = 0;
        if (!::ReadFile(H(handle_), buffer + got, static_cast<DWORD>(count - got), &n, nullptr)) {
            NoteSystemError("reading failed");
            break;
        }
        if (n > 0) {
            got += n;
            gapEnd = Clock::now() + std::chrono::milliseconds(gapMs_);
            continue;
        }
        std::size_t in = 0, out = 0;
        // A zero-byte read is followed by a queue check so a vanished device ends the read with a
        // line error instead of spinning until the time-out.
        if (!QueueSizes(in, out)) break;
        if (in == 0) ::Sleep(kSliceMs);
    }
    return got;
}

void Win32SerialPort::Write(const std::uint8_t* buffer, std::size_t count) {
    if (!handle_) return;
    std::size_t done = 0;
    // `stalled` moves forward on every accepted piece, so 5 s is the limit without progress, not
    // for the whole write. An abort returns with no error noted.
    auto stalled = Clock::now() + std::chrono::milliseconds(5000);
    while (done < count) {
        if (Aborted()) return;
        DWORD n = 0;
        // Pieces are at most 4096 bytes, the queue size asked of SetupComm.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 4096));
        if (!::WriteFile(H(handle_), buffer + done, piece, &n, nullptr)) {
            NoteSystemError("writing failed");
            return;
        }
        if (n > 0) {
            done += n;
            stalled = Clock::now() + std::chrono::milliseconds(5000);
            continue;
        }
        // The driver took nothing in its write time-out (flow control, or
        // a far end that does not read).
        if (MsUntil(stalled) <= 0) {
            NoteLineError("the line took no byte for 5 seconds");
            return;
        }
    }
}

// Returns 0 when closed or when the query fails; a failed query also records a line error.
std::size_t Win32SerialPort::BytesWaiting() {
    std::size_t in = 0, out = 0;
    QueueSizes(in, out);
    return in;
}

// False on time-out, abort or device failure; a caller tells these apart through TakeLineError.
// With 0 ms the queue is looked at once.
bool Win32SerialPort::WaitForBytes(int milliseconds) {
    if (!handle_) return false;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        std::size_t in = 0, out = 0;
        if (!QueueSizes(in, out)) return false;
        if (in > 0) return true;
        if (Clock::now() >= end || Aborted()) return false;
        ::Sleep(kSliceMs);
    }
}

// The reported flag stays set until the next Open, so each session reports at most one error.
bool Win32SerialPort::TakeLineError(std::string& reason) {
    if (!lineError_ || lineErrorReported_) return false;
    lineErrorReported_ = true;
    reason = lineErrorReason_;
    return true;
}

#endif
