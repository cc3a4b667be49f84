#include "interchange/Settings.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/LineReader.h"
#include "records/CoordLine.h"
#include "records/Utf8Path.h"

namespace {

const char kFileName[] = "Commpara";
const char kPortSection[] = "ComPort1";
const char kUserHeader[] = "[UserDefFormat1]";
const char kDefName[] = "DefName=";
const char kDefFileExt[] = "DefFileExt=";
const char kDefOrderWord[] = "DefOrderWord=";

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
#ifdef _WIN32
    if (dir.back() == '\\') return dir + name;
    if (dir.back() != '/') return dir + "\\" + name;
#endif
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool IsWritableFolder(const std::string& dir) {
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(PathFromUtf8(dir), ec)) return false;
#ifdef _WIN32
    // Folder permissions on Windows are access lists the read-only
    // attribute does not show (C:\Program Files): try making a file.
    const std::wstring probe = WideFromUtf8(JoinPath(dir, ".tslink-write-probe"));
    HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
#else
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
#endif
}

// The folders a packaged or `cmake --install`ed program runs from. Even when
// one is writable (for root) the settings do not belong there.
bool IsSystemProgramFolder(const std::string& dir) {
    static const char* const kSystemFolders[] = {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin",
                                                 "/usr/local/sbin"};
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    for (const char* f : kSystemFolders)
        if (d == f) return true;
    return false;
}

// Creates the folder that will hold `path` (and its parents) when missing.
bool EnsureParentFolder(const std::string& path, std::string& error) {
#ifdef _WIN32
    std::string::size_type slash = path.find_last_of("/\\");
#else
    std::string::size_type slash = path.rfind('/');
#endif
    if (slash == std::string::npos || slash == 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(PathFromUtf8(path.substr(0, slash)), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// Reads the settings file whole; a folder in the file's place is refused by
// the reader with the system's reason, and so is a line longer than any
// setting needs (kMaxTextLineBytes), naming it, before it fills the memory.
bool ReadSettingsBytes(const std::string& path, std::string& bytes, std::string& error) {
    return ReadTextFile(path, bytes, error);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string DecimalText(int v) {
    if (v == 0) return "0";
    bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(v))
                               : static_cast<unsigned long long>(v);
    std::string s;
    while (u) {
        s.insert(s.begin(), static_cast<char>('0' + u % 10));
        u /= 10;
    }
    return neg ? "-" + s : s;
}

// A whole-text decimal integer ([blanks][sign]digits[blanks]) within int.
bool ParseInteger(const std::string& text, int& value) {
    std::string t = TrimText(text);
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483647LL - 1) return false;
    value = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------------------
// The INI editor for the port section. Lines are looked at through views, so
// scanning a file allocates nothing but the lines themselves.

bool IsSectionHeader(std::string_view line, std::string_view& name) {
    std::string_view t = TrimTextView(line);
    if (t.size() < 2 || t.front() != '[') return false;
    std::string_view::size_type close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimTextView(t.substr(1, close - 1));
    return true;
}

// Index of the first header line of `section`, or npos.
std::size_t FindSection(const std::vector<std::string>& lines, std::string_view section) {
    std::string_view name;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsSectionHeader(lines[i], name) && EqualNoCase(name, section)) return i;
    return std::string::npos;
}

// End (exclusive) of the section whose header is at `header`.
std::size_t SectionEnd(const std::vector<std::string>& lines, std::size_t header) {
    std::string_view name;
    std::size_t i = header + 1;
    while (i < lines.size() && !IsSectionHeader(lines[i], name)) ++i;
    return i;
}

bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = TrimTextView(line);
    if (t.empty() || t[0] == ';') return false;
    std::string_view::size_type eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimTextView(t.substr(0, eq));
    value = TrimTextView(t.substr(eq + 1));
    return true;
}

// The keys of one section, each looked up once: `values[k]` is the value of
// the first line of the section whose key is `keys[k]` (case-insensitive),
// `found[k]` whether there is one. One pass over the section's lines.
template <std::size_t N>
struct SectionKeys {
    std::size_t header = std::string::npos; // npos: no such section
    std::size_t end = 0;                    // end (exclusive) of the section
    std::array<std::size_t, N> line{};      // where each key stands
    std::array<bool, N> found{};
    std::array<std::string_view, N> values{};
};

template <std::size_t N>
SectionKeys<N> FindSectionKeys(const std::vector<std::string>& lines, std::string_view section,
                               const std::array<const char*, N>& keys) {
    SectionKeys<N> r;
    r.header = FindSection(lines, section);
    if (r.header == std::string::npos) return r;
    r.end = SectionEnd(lines, r.header);
    std::string_view k, v;
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
        if (!SplitKeyLine(lines[i], k, v)) continue;
        for (std::size_t n = 0; n < N; ++n) {
            if (!r.found[n] && EqualNoCase(k, keys[n])) {
                r.found[n] = true;
                r.line[n] = i;
                r.values[n] = v;
                break;
            }
        }
    }
    return r;
}

// Sets `key=value` for each of the keys, in order, in `section`: a key's
// first line in the section is replaced where it stands; missing keys follow
// the last non-blank line of the section, so blank lines between sections
// stay between them; a missing section goes at the end of the file, set off
// from what precedes it by one empty line.
template <std::size_t N>
void WriteSectionKeys(std::vector<std::string>& lines, const std::string& section,
                      const std::array<const char*, N>& keys, const std::array<std::string, N>& values,
                      const std::array<bool, N>& wanted) {
    SectionKeys<N> r = FindSectionKeys(lines, section, keys);
    std::vector<std::string> missing;
    for (std::size_t n = 0; n < N; ++n) {
        if (!wanted[n]) continue;
        std::string entry = std::string(keys[n]) + "=" + values[n];
        if (r.found[n]) lines[r.line[n]] = std::move(entry);
        else missing.push_back(std::move(entry));
    }
    if (missing.empty()) return;
    if (r.header == std::string::npos) {
        if (!lines.empty() && !TrimTextView(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        for (std::string& e : missing) lines.push_back(std::move(e));
        return;
    }
    std::size_t at = r.end;
    while (at > r.header + 1 && TrimTextView(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(missing.begin()),
                 std::make_move_iterator(missing.end()));
}

// The port section's keys, in the order the port component writes them.
enum PortKey : std::size_t { kKeyPort, kKeyBaudRate, kKeyCustomBaudRate, kKeyStopBits, kKeyDataBits,
                             kKeyParity, kKeyFlowControl, kPortKeyCount };
const std::array<const char*, kPortKeyCount> kPortKeys = {"Port",     "BaudRate", "CustomBaudRate",
                                                          "StopBits", "DataBits", "Parity",
                                                          "FlowControl"};

struct BaudEntry {
    BaudRate rate;
    const char* text;
    int value;
};
const BaudEntry kBaudRates[] = {
    {BaudRate::Custom, "Custom", 0},       {BaudRate::Br110, "110", 110},
    {BaudRate::Br300, "300", 300},         {BaudRate::Br600, "600", 600},
    {BaudRate::Br1200, "1200", 1200},      {BaudRate::Br2400, "2400", 2400},
    {BaudRate::Br4800, "4800", 4800},      {BaudRate::Br9600, "9600", 9600},
    {BaudRate::Br14400, "14400", 14400},   {BaudRate::Br19200, "19200", 19200},
    {BaudRate::Br38400, "38400", 38400},   {BaudRate::Br56000, "56000", 56000},
    {BaudRate::Br57600, "57600", 57600},   {BaudRate::Br115200, "115200", 115200},
    {BaudRate::Br128000, "128000", 128000}, {BaudRate::Br256000, "256000", 256000},
};

const StopBits kStopBits[] = {StopBits::One, StopBits::OnePointFive, StopBits::Two};
const Parity kParities[] = {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space};
const FlowControl kFlows[] = {FlowControl::Hardware, FlowControl::Software, FlowControl::None,
                              FlowControl::Custom};

bool ContainsText(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

} // namespace

// ---------------------------------------------------------------------------

std::string SettingsFilePath(const std::string& exeDir) {
    if (IsWritableFolder(exeDir) && !IsSystemProgramFolder(exeDir)) return JoinPath(exeDir, kFileName);
#ifdef _WIN32
    const std::string appData = EnvironmentUtf8(L"APPDATA");
    if (appData.empty()) return JoinPath(exeDir, kFileName);
    return JoinPath(JoinPath(appData, "tslink"), kFileName);
#endif
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) return JoinPath(exeDir, kFileName);
        base = JoinPath(home, ".config");
    }
    return JoinPath(JoinPath(base, "tslink"), kFileName);
}

// The module's file name in UTF-16 on Windows (the ANSI name would lose a
// folder named outside the code page), /proc/self/exe on Linux.
std::string ProgramFolder() { return ExecutableFolder(); }

std::string ProgramSettingsPath() { return SettingsFilePath(ProgramFolder()); }

bool SettingsFileExists(const std::string& path) {
    // Anything at the path counts, so a folder or device in the file's place
    // is reported when it cannot be read instead of passing for no file.
    std::error_code ec;
    return std::filesystem::exists(PathFromUtf8(path), ec);
}

// ---------------------------------------------------------------------------
// Port section

const char* BaudRateText(BaudRate rate) {
    for (const BaudEntry& e : kBaudRates)
        if (e.rate == rate) return e.text;
    return "9600";
}

const char* StopBitsText(StopBits bits) {
    switch (bits) {
    case StopBits::One: return "1";
    case StopBits::OnePointFive: return "1.5";
    case StopBits::Two: return "2";
    }
    return "1";
}

const char* ParityText(Parity parity) {
    switch (parity) {
    case Parity::None: return "None";
    case Parity::Odd: return "Odd";
    case Parity::Even: return "Even";
    case Parity::Mark: return "Mark";
    case Parity::Space: return "Space";
    }
    return "None";
}

const char* FlowControlText(FlowControl flow) {
    switch (flow) {
    case FlowControl::Hardware: return "Hardware";
    case FlowControl::Software: return "Software";
    case FlowControl::None: return "None";
    case FlowControl::Custom: return "Custom";
    }
    return "None";
}

bool BaudRateFromText(const std::string& text, BaudRate& rate) {
    for (const BaudEntry& e : kBaudRates) {
        if (EqualNoCase(text, e.text)) {
            rate = e.rate;
            return true;
        }
    }
    return false;
}

int BaudRateValue(BaudRate rate) {
    for (const BaudEntry& e : kBaudRates)
        if (e.rate == rate) return e.value;
    return 0;
}

int PortBitsPerSecond(const PortSettings& s) {
    return s.baudRate == BaudRate::Custom ? s.customBaudRate : BaudRateValue(s.baudRate);
}

void ReadPortSection(const std::string& fileBytes, PortSettings& s) {
    const std::vector<std::string> lines = SplitTextLines(fileBytes);
    const SectionKeys<kPortKeyCount> keys = FindSectionKeys(lines, kPortSection, kPortKeys);
    auto read = [&keys](PortKey k, std::string& v) {
        if (!keys.found[k]) return false;
        v.assign(keys.values[k].data(), keys.values[k].size());
        return true;
    };
    std::string v;
    if (read(kKeyPort, v)) s.port = v;
    if (read(kKeyBaudRate, v) && !BaudRateFromText(v, s.baudRate)) s.baudRate = BaudRate::Br9600;
    if (s.baudRate == BaudRate::Custom) {
        int custom = 9600;
        if (read(kKeyCustomBaudRate, v) && !ParseInteger(v, custom)) custom = 9600;
        s.customBaudRate = custom;
    }
    if (read(kKeyStopBits, v)) {
        StopBits bits = StopBits::One;
        for (StopBits b : kStopBits)
            if (EqualNoCase(v, StopBitsText(b))) bits = b;
        s.stopBits = bits;
    }
    if (read(kKeyDataBits, v)) {
        int bits = 8;
        for (int b = 5; b <= 8; ++b)
            if (EqualNoCase(v, DecimalText(b))) bits = b;
        s.dataBits = bits;
    }
    if (read(kKeyParity, v)) {
        Parity parity = Parity::None;
        for (Parity p : kParities)
            if (EqualNoCase(v, ParityText(p))) parity = p;
        s.parity = parity;
    }
    if (read(kKeyFlowControl, v)) {
        FlowControl flow = FlowControl::Custom;
        for (FlowControl f : kFlows)
            if (EqualNoCase(v, FlowControlText(f))) flow = f;
        s.flowControl = flow;
    }
}

std::string WritePortSection(const std::string& fileBytes, const PortSettings& s) {
    std::vector<std::string> lines = SplitTextLines(fileBytes);
    const std::array<std::string, kPortKeyCount> values = {
        s.port, BaudRateText(s.baudRate), DecimalText(s.customBaudRate), StopBitsText(s.stopBits),
        DecimalText(s.dataBits), ParityText(s.parity), FlowControlText(s.flowControl)};
    std::array<bool, kPortKeyCount> wanted;
    wanted.fill(true);
    wanted[kKeyCustomBaudRate] = s.baudRate == BaudRate::Custom;
    WriteSectionKeys(lines, kPortSection, kPortKeys, values, wanted);
    return JoinLinesCRLF(lines);
}

bool LoadPortSettings(const std::string& path, PortSettings& s, std::string& error) {
    std::string bytes;
    if (!ReadSettingsBytes(path, bytes, error)) return false;
    ReadPortSection(bytes, s);
    error.clear();
    return true;
}

namespace {

// Holds an exclusive flock on the folder of the settings file for the life
// of the object. Each writer reads the file, edits its own section and
// replaces the file; two programs doing that at once (two windows, each
// storing its settings) would each write the file as it was before the
// other's change and lose it. The folder is locked rather than the file
// because the file is replaced by a rename: a lock on it would stay with
// the old file. Where the folder cannot be opened the write goes on without
// the lock and reports its own error.
class SettingsLock {
public:
    explicit SettingsLock(const std::string& path) {
#ifndef _WIN32
        std::string::size_type slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
#else
        (void)path;
#endif
    }
    ~SettingsLock() {
#ifndef _WIN32
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
#endif
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    int fd_ = -1;
};

// Reads the current file (when there is one), applies `edit` and writes the
// result atomically, all under the settings lock.
template <typename Edit>
bool RewriteSettings(const std::string& path, std::string& error, Edit edit) {
    if (!EnsureParentFolder(path, error)) return false;
    SettingsLock lock(path);
    std::string bytes;
    if (SettingsFileExists(path) && !ReadSettingsBytes(path, bytes, error)) return false;
    if (!WriteFileAtomic(path, edit(bytes), error)) return false;
    error.clear();
    return true;
}

} // namespace

bool StorePortSettings(const std::string& path, const PortSettings& s, std::string& error) {
    return RewriteSettings(path, error, [&](const std::string& bytes) { return WritePortSection(bytes, s); });
}

// ---------------------------------------------------------------------------
// User-defined format

USER_DEF_FORMAT DefaultUserDefFormat() {
    USER_DEF_FORMAT f;
    f.DefName = "Format defined by user";
    f.DefFileExt = "dat";
    for (int k = 0; k < 5; ++k) f.FieldOrder[k] = k;
    f.AddSeqNumber = 0;
    return f;
}

bool ParseUserDefFormat(const std::string& fileBytes, USER_DEF_FORMAT& fmt) {
    const std::vector<std::string> lines = SplitTextLines(fileBytes);
    std::size_t header = 0;
    while (header < lines.size() && TrimTextView(lines[header]) != kUserHeader) ++header;
    if (header == lines.size()) return false;
    if (lines.size() - header - 1 < 3) return false;

    const std::string nameLine = TrimText(lines[header + 1]);
    if (!ContainsText(nameLine, kDefName)) return false;
    const std::string name = nameLine.substr(std::strlen(kDefName));
    if (TrimText(name).empty()) return false;
    fmt.DefName = name;

    const std::string extLine = TrimText(lines[header + 2]);
    if (!ContainsText(extLine, kDefFileExt)) return false;
    const std::string ext = extLine.substr(std::strlen(kDefFileExt));
    if (TrimText(ext).empty()) {
        fmt.DefFileExt.clear();
    } else {
        fmt.DefFileExt = ext.substr(0, 3);
        // The extension becomes a file-name suffix and a file-type pattern;
        // one that could name another folder is not used.
        if (fmt.DefFileExt.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
            fmt.DefFileExt.clear();
    }

    const std::string orderLine = TrimText(lines[header + 3]);
    if (!ContainsText(orderLine, kDefOrderWord)) return false;
    const std::string order = orderLine.substr(std::strlen(kDefOrderWord));
    if (TrimText(order).empty() || order.size() != 6) return false;
    for (int k = 0; k < 6; ++k) {
        char c = order[static_cast<std::size_t>(k)];
        if (c < '0' || c > '9') return false;
        int digit = c - '0';
        if (k < 5) {
            if (digit > 4) return false;
            fmt.FieldOrder[k] = digit;
        } else {
            if (digit > 1) return false;
            fmt.AddSeqNumber = digit;
        }
    }
    return true;
}

std::string ReplaceUserDefFormat(const std::string& fileBytes, const USER_DEF_FORMAT& fmt) {
    std::vector<std::string> lines = SplitTextLines(fileBytes);
    auto removeIf = [&lines](auto pred) {
        std::vector<std::string> kept;
        kept.reserve(lines.size());
        for (std::string& l : lines)
            if (!pred(l)) kept.push_back(std::move(l));
        lines.swap(kept);
    };
    removeIf([](const std::string& l) { return TrimTextView(l).empty(); });
    removeIf([](const std::string& l) { return TrimTextView(l) == kUserHeader; });
    removeIf([](const std::string& l) { return ContainsText(l, kDefName); });
    removeIf([](const std::string& l) { return ContainsText(l, kDefFileExt); });
    removeIf([](const std::string& l) { return ContainsText(l, kDefOrderWord); });

    std::string order;
    for (int k = 0; k < 5; ++k) order += DecimalText(fmt.FieldOrder[k]);
    order += DecimalText(fmt.AddSeqNumber);

    lines.emplace_back();
    lines.emplace_back(kUserHeader);
    lines.push_back(kDefName + fmt.DefName);
    lines.push_back(kDefFileExt + fmt.DefFileExt);
    lines.push_back(kDefOrderWord + order);
    return JoinLinesCRLF(lines);
}

bool LoadUserDefFormat(const std::string& path, USER_DEF_FORMAT& fmt, std::string& error) {
    error.clear();
    if (!SettingsFileExists(path)) return false;
    std::string bytes;
    if (!ReadSettingsBytes(path, bytes, error)) return false;
    return ParseUserDefFormat(bytes, fmt);
}

bool SaveUserDefFormat(const std::string& path, const USER_DEF_FORMAT& fmt, std::string& error) {
    return RewriteSettings(path, error,
                           [&](const std::string& bytes) { return ReplaceUserDefFormat(bytes, fmt); });
}
