// libFuzzer target: the link protocol engine fed whatever an instrument (or
// line noise) might send. The input picks the direction and the unit, then
// holds chunks of bytes that arrive one receive event at a time. The engine
// must never crash, read past its buffer, block on a byte that is not there
// or count more records than it could have taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"

namespace {

class FuzzPort : public SerialPort {
public:
    std::deque<std::uint8_t> input;
    std::size_t written = 0;
    void ClearBuffer(bool in, bool) override {
        if (in) input.clear();
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        std::size_t n = 0;
        while (n < count && !input.empty()) {
            buffer[n++] = input.front();
            input.pop_front();
        }
        return n;
    }
    void Write(const std::uint8_t*, std::size_t count) override { written += count; }
    std::size_t BytesWaiting() override { return input.size(); }
    bool WaitForBytes(int) override { return !input.empty(); }
    bool TakeLineError(std::string&) override { return false; }
};

class FuzzJob : public LinkJob {
public:
    int unit = 0;
    std::vector<std::string> lines;
    std::string raw;
    int CoordUnit() const override { return unit; }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    void AppendRawRecord(const std::string& record) override {
        if (record.size() != 42) std::abort();
        raw += record;
    }
    void ClearRawStream() override { raw.clear(); }
    void SetRawMode(int) override {}
    std::size_t LineCount() const override { return lines.size(); }
    std::string Line(std::size_t i) const override { return lines.at(i); }
};

class FuzzHost : public LinkHost {
public:
    LinkProtocol* engine = nullptr;
    int cancelAt = -1;
    int pumps = 0;
    void ProcessPendingEvents() override {
        if (++pumps == cancelAt && engine) engine->CancelClick();
    }
    void RequestClose() override {}
    void ShowStatus(const std::string&) override {}
    void ShowCount(int) override {}
    void SetPollTimer(bool) override {}
};

class NoSleep : public Sleeper {
public:
    void Sleep(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool upload = data[0] & 1;
    FuzzPort port;
    FuzzJob job;
    job.unit = (data[0] >> 1) % 3;
    FuzzHost host;
    host.cancelAt = data[1] == 0 ? -1 : data[1];
    NoSleep sleeper;
    if (upload) {
        job.lines = {"P1       TREE     1234.567    2345.678    12.345",
                     "p2                -12.5       0           1.2995", "X"};
    }
    LinkProtocol engine(port, job, host, sleeper, 1);
    host.engine = &engine;
    engine.Start(upload);
    std::size_t i = 2;
    while (i < size && !engine.CloseRequested()) {
        std::size_t chunk = data[i++] % 64;
        for (std::size_t k = 0; k < chunk && i < size; ++k) port.input.push_back(data[i++]);
        if (upload && (chunk & 1)) engine.TimerTick();
        int guard = 0;
        while (engine.NeedsDispatch() && ++guard < 1000) engine.RxChar(port.BytesWaiting());
    }
    if (!upload && engine.TransferCount() > static_cast<int>(size / 2)) std::abort();
    if (upload && engine.UploadIndex() > job.lines.size()) std::abort();
    return 0;
}
