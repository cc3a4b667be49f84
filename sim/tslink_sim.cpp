// tslink-sim: a virtual total station on a pseudo-terminal (or a serial
// device), for trying tslink and tslink-cli without an instrument.
//
//   tslink-sim download FILE [--as binary|text] [options]
//       FILE.BDT: coordinate records (type 0 binary, or type 2 text with
//       --as text); FILE.TSM: raw measurement records (type 7); any other
//       file: a description of observation records, one a line:
//         1|PT|ID|HA|VA|SD|N|E|Z|IH|RH   binary observation
//         2|TEXT                         text coordinate record: TEXT
//                                        ("PT,CODE,N,E,Z") padded with
//                                        blanks to 53 bytes, as some
//                                        instruments send it
//         3|PT|CODE|N|E|Z|HT             text point
//         4|PT|CODE|SD|ZA|HAR|HT         distance observation
//         5|PT|CODE|ZA|HAR|HT            angle observation
//         6|PT|CODE|N0|E0|Z0|IH          station
//       ('#' starts a comment line). Sends each record (header, waits for
//       0xBB, block + checksum, waits for 0x00; 0xFF makes it send the
//       record again), then 0xEE.
//   tslink-sim upload -o OUT.BDT [--form binary|text] [options]
//       Answers the program's polls with 0xBB (binary) or 0xB7 (text),
//       echoes the checksum of each record and saves the records it took as
//       a job file when the program sends 0xEE.
//
// Options:
//   --port DEV        use this device instead of a new pseudo-terminal
//   --baud N          pace the bytes of both directions as on a line at N
//                     baud (10 bits a byte); 0 (default): no pacing
//   --faults P        with probability P a record attempt carries a fault
//   --fault-kinds K   comma list of checksum,short,noise,echo (default all)
//   --seed S          seed of the fault choice (default 1)
//   --stall-at N      download: after 0xBB for record N the block never
//                     comes; the instrument says nothing more (a stalled line)
//   --silent-after N  download: after N records taken the instrument says
//                     nothing more, not even the end byte (0: from the start)
//   --refuse-echo N   upload: from the Nth record on every echo is wrong
//   --timeout S       give up after S seconds without a byte (default 120)
//   --verbose         log the exchange on stderr
//
// The first line on stdout is the device the program should open. Exit
// status: 0 done, 1 error, 2 usage, 3 the program cancelled or went away.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

struct Options {
    std::string mode;
    std::string file;
    std::string out;
    bool text = false;
    std::string port;
    int baud = 0;
    double faults = 0.0;
    std::string faultKinds = "checksum,short,noise,echo";
    unsigned seed = 1;
    int timeoutS = 120;
    bool verbose = false;
    long stallAt = 0;      // 1-based record; 0: never
    long silentAfter = -1; // records; -1: never
    long refuseEcho = 0;   // 1-based record; 0: never
};

bool g_verbose = false;

template <typename... Args>
void Log(const char* fmt, Args... args) {
    if (!g_verbose) return;
    std::fputs("tslink-sim: ", stderr);
    if constexpr (sizeof...(Args) == 0)
        std::fputs(fmt, stderr); // a message without arguments is printed as it is
    else
        std::fprintf(stderr, fmt, args...);
    std::fputs("\n", stderr);
}

// ---------------------------------------------------------------------------
// The line: a pseudo-terminal master or a device, with optional pacing.

class Line {
public:
    int fd = -1;
    bool pty = false;
    std::string device;
    std::chrono::nanoseconds byteTime{0};
    Clock::time_point txFree{};
    Clock::time_point rxFree{};
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;

    bool OpenPty(std::string& error) {
        fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
            error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        const char* name = ::ptsname(fd);
        if (!name) {
            error = "cannot name the pseudo-terminal";
            return false;
        }
        device = name;
        // Raw mode on the terminal side before the program opens it, so
        // nothing is echoed or translated even before it sets its own mode.
        int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (s < 0) {
            error = std::string("cannot open ") + name + ": " + std::strerror(errno);
            return false;
        }
        termios tio{};
        ::tcgetattr(s, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(s, TCSANOW, &tio);
        ::close(s);
        pty = true;
        return true;
    }

    bool OpenDevice(const std::string& path, int baud, std::string& error) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
            speed_t sp = B9600;
            switch (baud) {
            case 600: sp = B600; break;
            case 1200: sp = B1200; break;
            case 2400: sp = B2400; break;
            case 4800: sp = B4800; break;
            case 19200: sp = B19200; break;
            default: break;
            }
            ::cfsetispeed(&tio, sp);
            ::cfsetospeed(&tio, sp);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        device = path;
        return true;
    }

    void SetBaud(int baud) {
        if (baud > 0) byteTime = std::chrono::nanoseconds(10'000'000'000LL / baud);
    }

    // True while the program has the terminal side open (a pty master
    // reports a hang-up while no one has it open).
    bool PeerOpen() {
        if (!pty) return true;
        pollfd p{fd, 0, 0};
        ::poll(&p, 1, 0);
        return !(p.revents & POLLHUP);
    }

    bool WaitPeer(int timeoutMs) {
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (PeerOpen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void WaitPeerGone(int timeoutMs) {
        if (!pty) return;
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end && PeerOpen())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    void Send(const Bytes& bytes) {
        if (byteTime.count() == 0) {
            WriteAll(bytes.data(), bytes.size());
            bytesSent += bytes.size();
            return;
        }
        // Nothing is answered before the bytes it answers have come in.
        // Byte i of the burst is due (i + 1) byte times after the line is
        // free; a late wake-up writes the bytes already due at once, so the
        // rate stays the line's and lateness does not add up.
        const Clock::time_point base = std::max({Clock::now(), txFree, rxFree});
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            std::this_thread::sleep_until(base + byteTime * static_cast<long>(sent + 1));
            const auto now = Clock::now();
            std::size_t due = sent;
            while (due < bytes.size() && base + byteTime * static_cast<long>(due + 1) <= now) ++due;
            if (due == sent) due = sent + 1;
            WriteAll(bytes.data() + sent, due - sent);
            sent = due;
        }
        txFree = base + byteTime * static_cast<long>(bytes.size());
        bytesSent += bytes.size();
    }

    // Reads one byte; -1 on time-out, -2 when the program went away.
    int ReadByte(int timeoutMs) {
        std::uint8_t b;
        int r = ReadSome(&b, 1, timeoutMs);
        return r == 1 ? b : r;
    }

    // Reads up to n bytes: waits `firstMs` for the first, then `gapMs`
    // between bytes. Returns the count, or -2 when the program went away
    // before anything came.
    int ReadBlock(std::uint8_t* buf, std::size_t n, int firstMs, int gapMs) {
        std::size_t got = 0;
        while (got < n) {
            int r = ReadSome(buf + got, n - got, got == 0 ? firstMs : gapMs);
            if (r == -2 && got == 0) return -2;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        return static_cast<int>(got);
    }

    // Throws away what is waiting (after `quietMs` of silence).
    void Drain(int quietMs) {
        std::uint8_t buf[256];
        while (ReadSome(buf, sizeof buf, quietMs) > 0) {
        }
    }

private:
    void WriteAll(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    int ReadSome(std::uint8_t* buf, std::size_t n, int timeoutMs) {
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left < 0) left = 0;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
            if (r < 0 && errno == EINTR) continue;
            if (r > 0 && (p.revents & POLLIN)) {
                ssize_t got = ::read(fd, buf, n);
                if (got > 0) {
                    bytesReceived += static_cast<std::uint64_t>(got);
                    // The program's bytes start on the line once ours have
                    // ended; they take their byte times to come in.
                    if (byteTime.count() > 0)
                        rxFree = std::max(txFree, rxFree) + byteTime * got;
                    return static_cast<int>(got);
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (pty) return -2;
            } else if (r > 0 && (p.revents & POLLHUP)) {
                return -2;
            }
            if (left == 0) return -1;
        }
    }
};

// ---------------------------------------------------------------------------
// Faults

enum class Fault { None, Checksum, Short, Noise, Echo };

class Faults {
public:
    Faults(double p, const std::string& kinds, unsigned seed) : rate_(p), rng_(seed) {
        if (kinds.find("checksum") != std::string::npos) allowed_.push_back(Fault::Checksum);
        if (kinds.find("short") != std::string::npos) allowed_.push_back(Fault::Short);
        if (kinds.find("noise") != std::string::npos) allowed_.push_back(Fault::Noise);
        if (kinds.find("echo") != std::string::npos) allowed_.push_back(Fault::Echo);
    }
    // A fault for one attempt, among those that apply to the direction.
    Fault Pick(bool upload) {
        std::vector<Fault> fit;
        for (Fault f : allowed_) {
            if (upload && (f == Fault::Echo || f == Fault::Noise)) fit.push_back(f);
            if (!upload && f != Fault::Echo) fit.push_back(f);
        }
        if (fit.empty() || rate_ <= 0) return Fault::None;
        std::uniform_real_distribution<double> u(0.0, 1.0);
        if (u(rng_) >= rate_) return Fault::None;
        std::uniform_int_distribution<std::size_t> k(0, fit.size() - 1);
        ++injected;
        return fit[k(rng_)];
    }
    int injected = 0;

private:
    double rate_;
    std::mt19937 rng_;
    std::vector<Fault> allowed_;
};

// ---------------------------------------------------------------------------
// Records the instrument offers

struct Record {
    std::uint8_t header;
    Bytes payload;
};

std::uint8_t Sum(const Bytes& b) {
    std::uint8_t s = 0;
    for (std::uint8_t x : b) s = static_cast<std::uint8_t>(s + x);
    return s;
}

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Pad(const std::string& s, std::size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Digit pairs to packed-decimal bytes: "dd" -> nibbles, "0-" -> 0x0F,
// "-d" -> 0xF0 + d.
Bytes PackPairs(const std::string& digits) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        char a = digits[i], b = digits[i + 1];
        if (b == '-') out.push_back(0x0F);
        else if (a == '-') out.push_back(static_cast<std::uint8_t>(0xF0 + (b - '0')));
        else out.push_back(static_cast<std::uint8_t>(((a - '0') << 4) | (b - '0')));
    }
    return out;
}

// A number field of n bytes (3 decimals).
Bytes PackNumber(const std::string& text, std::size_t n) {
    std::string digits = FixedNumberText(text); // 10 characters
    return PackPairs(digits.substr(10 - 2 * n));
}

// An angle DDD.MMSS in 4 bytes.
Bytes PackAngle(const std::string& text) {
    std::string t = TrimText(text);
    std::size_t dot = t.find('.');
    std::string whole = dot == std::string::npos ? t : t.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
    frac = (frac + "0000").substr(0, 4);
    std::string digits = whole + frac;
    if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
    return PackPairs(digits.substr(digits.size() - 8));
}

std::vector<std::string> SplitBar(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = line.find('|', start);
        out.push_back(TrimText(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

bool LoadRecords(const Options& o, std::vector<Record>& records, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(o.file, bytes, error)) {
        error = o.file + ": " + error;
        return false;
    }
    if (EndsWithNoCase(o.file, ".TSM")) {
        if (bytes.size() % 42 != 0) {
            error = o.file + ": size is not a multiple of 42 bytes";
            return false;
        }
        for (std::size_t i = 0; i < bytes.size(); i += 42)
            records.push_back({0xA8, ToBytes(bytes.substr(i, 42))});
        return true;
    }
    if (EndsWithNoCase(o.file, ".BDT")) {
        for (const std::string& line : SplitTextLines(bytes)) {
            if (TrimText(line).empty()) continue;
            if (o.text) {
                std::string t = CoordLinePT(line) + "," + CoordLineCode(line) + "," +
                                CoordLineN(line) + "," + CoordLineE(line) + "," + CoordLineZ(line);
                Bytes p = ToBytes(t.substr(0, 53));
                p.resize(53, 0x00);
                records.push_back({0x06, p});
            } else {
                Bytes p = ToBytes(LineToBinaryCoord(line, 0));
                p.resize(32, 0x00);
                records.push_back({0xAA, p});
            }
        }
        return true;
    }
    int lineNo = 0;
    for (const std::string& raw : SplitTextLines(bytes)) {
        ++lineNo;
        std::string line = TrimText(raw);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = SplitBar(line);
        auto need = [&](std::size_t n) {
            if (f.size() == n) return true;
            error = o.file + ":" + std::to_string(lineNo) + ": expected " + std::to_string(n - 1) +
                    " fields after the type";
            return false;
        };
        const std::string& type = f[0];
        if (type == "1") {
            if (!need(11)) return false;
            Bytes p = ToBytes(EncodeName(f[1], 8));
            Bytes id = ToBytes(EncodeName(f[2], 8));
            p.insert(p.end(), id.begin(), id.end());
            for (const Bytes& part : {PackAngle(f[3]), PackAngle(f[4]), PackNumber(f[5], 4),
                                      PackNumber(f[6], 5), PackNumber(f[7], 5), PackNumber(f[8], 5),
                                      PackNumber(f[9], 3), PackNumber(f[10], 3)})
                p.insert(p.end(), part.begin(), part.end());
            p.resize(51, 0x00);
            records.push_back({0xAF, p});
        } else if (type == "2") {
            if (!need(2)) return false;
            records.push_back({0x06, ToBytes(Pad(f[1], 53))});
        } else if (type == "3" || type == "6") {
            if (!need(7)) return false;
            std::string t = Pad(f[1], 8) + Pad(f[2], 8) + Pad(f[3], 11) + Pad(f[4], 11) +
                            Pad(f[5], 11) + Pad(f[6], 7);
            records.push_back({static_cast<std::uint8_t>(type == "3" ? 0xA0 : 0xA3), ToBytes(t)});
        } else if (type == "4") {
            if (!need(7)) return false;
            std::string t = Pad(f[1], 8) + Pad(f[2], 8) + Pad(f[3], 8) + Pad(f[4], 8) +
                            Pad(f[5], 8) + Pad(f[6], 7);
            records.push_back({0xA1, ToBytes(t)});
        } else if (type == "5") {
            if (!need(6)) return false;
            std::string t = Pad(f[1], 8) + Pad(f[2], 8) + Pad(f[3], 8) + Pad(f[4], 8) + Pad(f[5], 7);
            records.push_back({0xA2, ToBytes(t)});
        } else {
            error = o.file + ":" + std::to_string(lineNo) + ": unknown record type '" + type + "'";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The two directions

// The instrument has stopped talking: whatever the program sends is taken
// and dropped until it goes away (or nothing has come for the time-out).
int StayQuiet(Line& line, int timeoutMs, const char* why) {
    std::fprintf(stderr, "tslink-sim: %s; saying nothing more\n", why);
    for (;;) {
        int b = line.ReadByte(timeoutMs);
        if (b == -2) return 3;
        if (b == -1) {
            std::fprintf(stderr, "tslink-sim: the program is still there after %d s\n",
                         timeoutMs / 1000);
            return 3;
        }
        std::fprintf(stderr, "tslink-sim: the program sent 0x%02X\n", b);
    }
}

int RunDownload(Line& line, const Options& o, Faults& faults) {
    std::vector<Record> records;
    std::string error;
    if (!LoadRecords(o, records, error)) {
        std::fprintf(stderr, "tslink-sim: %s\n", error.c_str());
        return 1;
    }
    const int timeoutMs = o.timeoutS * 1000;
    if (!line.WaitPeer(timeoutMs)) {
        std::fprintf(stderr, "tslink-sim: no program opened %s\n", line.device.c_str());
        return 3;
    }
    // The program clears its buffers right after it opens the port.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::size_t taken = 0;
    for (std::size_t i = 0; i < records.size();) {
        const Record& r = records[i];
        if (o.silentAfter >= 0 && static_cast<long>(taken) == o.silentAfter)
            return StayQuiet(line, timeoutMs, "gone silent");
        Fault fault = faults.Pick(false);
        if (fault == Fault::Noise) {
            Log("noise byte before record %ld", static_cast<long>(i + 1));
            line.Send({0x41});
            line.Drain(300); // no answer is expected
        }
        line.Send({r.header});
        int answer = -1;
        auto waitEnd = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < waitEnd) {
            answer = line.ReadByte(1000);
            if (answer == -2) {
                std::fprintf(stderr, "tslink-sim: the program went away\n");
                return 3;
            }
            if (answer == 0xBB || answer == 0xEE) break;
            // No answer: the header was lost (the program was not ready);
            // offer it again.
            if (answer == -1) line.Send({r.header});
        }
        if (answer == 0xEE) {
            std::fprintf(stderr, "tslink-sim: the program cancelled after %zu records\n", taken);
            line.WaitPeerGone(2000);
            return 3;
        }
        if (answer != 0xBB) {
            std::fprintf(stderr, "tslink-sim: no answer from the program\n");
            return 3;
        }
        Bytes block = r.payload;
        block.push_back(Sum(r.payload));
        if (fault == Fault::Checksum) {
            Log("bad checksum on record %ld", static_cast<long>(i + 1));
            block.back() = static_cast<std::uint8_t>(block.back() + 1);
        } else if (fault == Fault::Short) {
            Log("short block on record %ld", static_cast<long>(i + 1));
            block.pop_back();
        }
        if (o.stallAt > 0 && static_cast<long>(i + 1) == o.stallAt)
            return StayQuiet(line, timeoutMs, "stalled where a block should come");
        line.Send(block);
        int reply = line.ReadByte(timeoutMs);
        if (reply == -2) {
            std::fprintf(stderr, "tslink-sim: the program went away\n");
            return 3;
        }
        if (reply == 0x00) {
            ++taken;
            ++i;
            Log("record %ld taken", static_cast<long>(taken));
        } else {
            Log("record %ld rejected, sending it again", static_cast<long>(i + 1));
            line.Drain(50);
        }
    }
    line.Send({0xEE});
    std::fprintf(stderr, "tslink-sim: sent %zu records, %d faults injected\n", taken,
                 faults.injected);
    line.WaitPeerGone(5000);
    return 0;
}

std::string TextRecordToLine(const std::string& rec) {
    auto col = [&](std::size_t from, std::size_t width) {
        return from < rec.size() ? TrimText(rec.substr(from, width)) : std::string();
    };
    return MakeCoordLine(col(0, 8), col(8, 8), col(16, 11), col(27, 11), col(38, 11));
}

int RunUpload(Line& line, const Options& o, Faults& faults) {
    const int timeoutMs = o.timeoutS * 1000;
    const std::size_t length = o.text ? 49 : 32;
    std::vector<std::string> lines;
    int result = 3;
    if (!line.WaitPeer(timeoutMs)) {
        std::fprintf(stderr, "tslink-sim: no program opened %s\n", line.device.c_str());
        return 3;
    }
    for (;;) {
        int b = line.ReadByte(timeoutMs);
        if (b == -1 || b == -2) {
            std::fprintf(stderr, "tslink-sim: %s after %zu records\n",
                         b == -1 ? "no byte from the program" : "the program went away",
                         lines.size());
            break;
        }
        if (b == 0xEE) {
            result = 0;
            break;
        }
        if (b != 0xAA) continue; // 0xFF and strays: wait for the next poll
        line.Drain(0);           // polls queued while we were slow
        Fault fault = faults.Pick(true);
        if (fault == Fault::Noise) {
            Log("noise instead of a request");
            line.Send({0x41});
            continue;
        }
        Bytes rec(length);
        int got = 0;
        bool gone = false;
        for (;;) {
            line.Send({static_cast<std::uint8_t>(o.text ? 0xB7 : 0xBB)});
            // The program sends a record in one go; a lone poll byte after
            // a silence means our request was lost (a poll of the program
            // cleared it): answer that poll.
            got = line.ReadBlock(rec.data(), length, 2000, 60);
            if (got == -2) gone = true;
            if (got <= 0 || got == static_cast<int>(length)) break;
            bool polls = true;
            for (int k = 0; k < got; ++k) polls = polls && rec[static_cast<std::size_t>(k)] == 0xAA;
            if (polls) {
                Log("request lost, asking again");
                continue;
            }
            // A record cut by a slow line: wait for the rest, and echo what
            // came in any case, so the program rejects a wrong one and offers
            // it again rather than waiting for an echo forever.
            int more = line.ReadBlock(rec.data() + got, length - static_cast<std::size_t>(got), 1000, 1000);
            if (more > 0) got += more;
            break;
        }
        if (gone) break;
        if (got <= 0) continue;
        if (got != static_cast<int>(length)) Log("short record (%d bytes)", got);
        std::uint8_t echo = Sum(rec);
        const bool refused = o.refuseEcho > 0 && static_cast<long>(lines.size() + 1) >= o.refuseEcho;
        if (fault == Fault::Echo || refused) {
            Log("wrong echo");
            echo = static_cast<std::uint8_t>(echo + 1);
        }
        line.Send({echo});
        int reply = line.ReadByte(5000);
        if (reply == 0x00) {
            std::string r(rec.begin(), rec.end());
            lines.push_back(o.text ? TextRecordToLine(r) : BinaryCoordToLine(r, 0));
            Log("record %ld taken", static_cast<long>(lines.size()));
        } else if (reply == -2) {
            break;
        }
        // 0xFF: the program offers the same line again after its poll.
    }
    std::string error;
    if (!o.out.empty() && !WriteFileAtomic(o.out, JoinLinesCRLF(lines), error)) {
        std::fprintf(stderr, "tslink-sim: cannot write %s: %s\n", o.out.c_str(), error.c_str());
        return 1;
    }
    std::fprintf(stderr, "tslink-sim: received %zu records, %d faults injected\n", lines.size(),
                 faults.injected);
    return result;
}

const char kHelp[] =
    "Usage: tslink-sim download FILE [--as binary|text] [options]\n"
    "       tslink-sim upload -o OUT.BDT [--form binary|text] [options]\n"
    "       tslink-sim --help | --version\n"
    "\n"
    "A virtual total station: it opens a pseudo-terminal pair, prints the device\n"
    "the program should open on its first line of output, and plays the\n"
    "instrument's side of one transfer.\n"
    "\n"
    "  download FILE       send the records of FILE, then the end byte: a .BDT job\n"
    "                      as binary coordinate records (or text with --as text),\n"
    "                      a .TSM file as raw records, any other file as the\n"
    "                      observation records it describes one a line\n"
    "  upload -o OUT.BDT   take the records the program sends and save them\n"
    "                      as a job (--form text asks for text records)\n"
    "\n"
    "Options:\n"
    "  --port DEV          serve a real serial device instead of a pseudo-terminal\n"
    "  --baud N            pace the bytes as a line at N baud would\n"
    "  --faults P          give each record attempt a fault with probability P\n"
    "  --fault-kinds K     choose among checksum,short,noise,echo\n"
    "  --seed S            the seed of the faults\n"
    "  --stall-at N        download: the block of record N never comes\n"
    "  --silent-after N    download: nothing more after N records, not even the end\n"
    "  --refuse-echo N     upload: every echo from record N on is wrong\n"
    "  --timeout S         give up after S seconds without a byte (default 120)\n"
    "  --verbose           log the exchange on stderr\n"
    "\n"
    "Example:\n"
    "  tslink-sim download tests/data/link/job.BDT     # prints e.g. /dev/pts/4\n"
    "  tslink-cli download -p /dev/pts/4 -o got.BDT    # in another terminal\n"
    "\n"
    "Exit status: 0 done; 1 an error (file, device); 2 usage error;\n"
    "3 the program cancelled or went away.\n";

// A usage error: the message and the usage on stderr, exit status 2.
int Usage(const char* message) {
    if (message) std::fprintf(stderr, "tslink-sim: %s\n", message);
    std::fwrite(kHelp, 1, std::strchr(kHelp, '\n') - kHelp + 1, stderr);
    std::fprintf(stderr, "tslink-sim --help shows every option.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    Options o;
    o.mode = argv[1];
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("tslink-sim %s\n", TSLINK_VERSION);
            return 0;
        }
    }
    if (o.mode != "download" && o.mode != "upload") return Usage("unknown command");
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--as" || a == "--form") {
            if (!(v = value(a.c_str()))) return Usage("missing value");
            std::string f = v;
            if (f == "text") o.text = true;
            else if (f == "binary") o.text = false;
            else return Usage("--as/--form takes binary or text");
        } else if (a == "-o") {
            if (!(v = value("-o"))) return Usage("missing value");
            o.out = v;
        } else if (a == "--port") {
            if (!(v = value("--port"))) return Usage("missing value");
            o.port = v;
        } else if (a == "--baud") {
            if (!(v = value("--baud"))) return Usage("missing value");
            o.baud = std::atoi(v);
        } else if (a == "--faults") {
            if (!(v = value("--faults"))) return Usage("missing value");
            o.faults = std::atof(v);
        } else if (a == "--fault-kinds") {
            if (!(v = value("--fault-kinds"))) return Usage("missing value");
            o.faultKinds = v;
        } else if (a == "--seed") {
            if (!(v = value("--seed"))) return Usage("missing value");
            o.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        } else if (a == "--timeout") {
            if (!(v = value("--timeout"))) return Usage("missing value");
            o.timeoutS = std::atoi(v);
        } else if (a == "--stall-at" || a == "--silent-after" || a == "--refuse-echo") {
            if (!(v = value(a.c_str()))) return Usage("missing value");
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (!*v || *end || n < 0) return Usage((a + " takes a count").c_str());
            if (a == "--stall-at") o.stallAt = n;
            else if (a == "--silent-after") o.silentAfter = n;
            else o.refuseEcho = n;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(("unknown option " + a).c_str());
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return Usage("one file only");
        }
    }
    if (o.mode == "download" && o.file.empty()) return Usage("download needs a FILE");
    if (o.mode == "upload" && o.out.empty()) return Usage("upload needs -o OUT.BDT");
    if (o.timeoutS <= 0) o.timeoutS = 120;
    g_verbose = o.verbose;

    Line line;
    std::string error;
    bool ok = o.port.empty() ? line.OpenPty(error) : line.OpenDevice(o.port, o.baud, error);
    if (!ok) {
        std::fprintf(stderr, "tslink-sim: %s\n", error.c_str());
        return 1;
    }
    line.SetBaud(o.baud);
    std::printf("%s\n", line.device.c_str());
    std::fflush(stdout);

    Faults faults(o.faults, o.faultKinds, o.seed);
    return o.mode == "download" ? RunDownload(line, o, faults) : RunUpload(line, o, faults);
}
