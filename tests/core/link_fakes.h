// Test doubles for the link: a port whose far end is a scripted instrument,
// a job that keeps what it is given, a host that records what the dialog
// would show, and a sleeper that only notes the pauses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One move of the scripted instrument: once the program has sent `expect`
// (counted from where the previous step ended), the instrument sends
// `reply` at once, inside the program's Write. A step with an empty `expect`
// fires when the program has gone idle (waiting, nothing to read): that is
// the instrument sending again after a silence.
struct InstrumentStep {
    Bytes expect;
    Bytes reply;
};

class ScriptedPort : public SerialPort {
public:
    std::deque<std::uint8_t> input;
    Bytes written;
    std::vector<InstrumentStep> script;
    std::size_t step = 0;
    std::size_t matched = 0;      // bytes of `written` consumed by finished steps
    bool diverged = false;        // the program sent something the script did not expect
    int blockingReads = 0;        // reads started with nothing waiting
    int clears = 0;
    bool lineError = false;

    void Push(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

    void ClearBuffer(bool in, bool) override {
        ++clears;
        if (in) input.clear();
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        if (input.empty()) ++blockingReads;
        std::size_t n = 0;
        while (n < count && !input.empty()) {
            buffer[n++] = input.front();
            input.pop_front();
        }
        return n; // a short count stands for the read time-out
    }
    void Write(const std::uint8_t* buffer, std::size_t count) override {
        written.insert(written.end(), buffer, buffer + count);
        Advance();
    }
    std::size_t BytesWaiting() override { return input.size(); }
    bool WaitForBytes(int) override { return !input.empty(); }
    bool TakeLineError(std::string& reason) override {
        if (!lineError) return false;
        lineError = false;
        reason = "device gone";
        return true;
    }

    // Runs the steps whose expected bytes have been sent.
    void Advance() {
        while (!diverged && step < script.size() && !script[step].expect.empty()) {
            const Bytes& e = script[step].expect;
            std::size_t have = written.size() - matched;
            std::size_t cmp = std::min(have, e.size());
            for (std::size_t i = 0; i < cmp; ++i) {
                if (written[matched + i] != e[i]) {
                    diverged = true;
                    return;
                }
            }
            if (have < e.size()) return;
            matched += e.size();
            Push(script[step].reply);
            ++step;
        }
    }
    // The program is idle: a silent step may fire.
    bool FireIdleStep() {
        if (diverged || step >= script.size() || !script[step].expect.empty()) return false;
        if (written.size() != matched) return false;
        Push(script[step].reply);
        ++step;
        return true;
    }
};

class RecordingJob : public LinkJob {
public:
    int unit = 0;
    std::vector<std::string> lines;
    std::string rawStream;
    int rawMode = -1; // -1: never set
    int rawClears = 0;

    int CoordUnit() const override { return unit; }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    void AppendRawRecord(const std::string& record) override {
        rawStream += record;
        lines.push_back("raw record " + std::to_string(rawStream.size() / 42));
    }
    void ClearRawStream() override {
        ++rawClears;
        rawStream.clear();
    }
    void SetRawMode(int mode) override { rawMode = mode; }
    std::size_t LineCount() const override { return lines.size(); }
    std::string Line(std::size_t index) const override { return lines.at(index); }
};

class RecordingHost : public LinkHost {
public:
    int pumps = 0;
    std::function<void(int)> onPump; // called with the pump's number (1, 2, ...)
    int closeRequests = 0;
    std::vector<std::string> statuses;
    int shownCount = 0;
    bool timer = false;

    void ProcessPendingEvents() override {
        ++pumps;
        if (onPump) onPump(pumps);
    }
    void RequestClose() override { ++closeRequests; }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowCount(int count) override { shownCount = count; }
    void SetPollTimer(bool enabled) override { timer = enabled; }
};

class RecordingSleeper : public Sleeper {
public:
    std::vector<int> pauses;
    void Sleep(int ms) override { pauses.push_back(ms); }
};
