// libFuzzer target: the link protocol engine, both directions, against an
// instrument (or line noise) scripted by the input. Everything runs in
// memory: the port is a queue of bytes and the pauses take no time.
//
// Input: byte 0 picks the direction (bit 0: upload), the unit (bits 1-2,
// modulo 3) and the upload's limit of refused echoes (bits 3-4, 0: none);
// byte 1 the event pump at which Cancel is clicked (0: never);
// then chunks, each a control byte and up to 63 bytes:
//   bits 0-5  the number of bytes that follow;
//   bit 6     the chunk answers the engine: it arrives as soon as the
//             engine writes (a block after 0xBB, a request after a poll,
//             an echo after a record); a chunk without it, or one the
//             engine waits for in vain, arrives when its turn comes;
//   bit 7     the 100 ms poll timer ticks before the chunk's turn.
// The engine must never crash, block or read past its buffer, and it must
// keep its word: every block it acknowledged went to the record sink (the
// journal) first and then to the job, whole; every record it sends is the
// record of the line it is at, in the form asked for.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class FuzzJob : public LinkJob {
public:
    int unit = 0;
    std::vector<std::string> lines;
    std::size_t appended = 0; // lines and raw records handed over
    int CoordUnit() const override { return unit; }
    void AppendLine(const std::string& line) override {
        lines.push_back(line);
        ++appended;
    }
    void AppendRawRecord(const std::string& record) override {
        Check(record.size() == 42);
        ++appended;
    }
    void ClearRawStream() override {}
    void SetRawMode(int) override {}
    std::size_t LineCount() const override { return lines.size(); }
    std::string Line(std::size_t i) const override { return lines.at(i); }
};

// One chunk of the instrument's side.
struct Chunk {
    std::string bytes;
    bool answer = false;
    bool tick = false;
};

class FuzzPort : public SerialPort {
public:
    std::string input;    // bytes delivered; those before `head` were read
    std::size_t head = 0;
    std::vector<Chunk> script;
    std::size_t next = 0; // the script's next chunk
    const LinkProtocol* engine = nullptr;
    const FuzzJob* job = nullptr;
    bool upload = false;
    std::uint8_t lastRequest = 0; // the last 0xBB / 0xB7 taken by the engine
    std::size_t acks = 0;

    void ClearBuffer(bool in, bool) override {
        if (in) {
            input.clear();
            head = 0;
        }
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, input.size() - head);
        std::memcpy(buffer, input.data() + head, n);
        head += n;
        if (n == 1) lastRequest = buffer[0];
        return n;
    }
    void Write(const std::uint8_t* buffer, std::size_t count) override {
        if (upload && (count == kBinaryCoordSize || count == kTextCoordUploadSize)) CheckRecord(buffer, count);
        if (!upload && count == 1 && buffer[0] == kBlockAccepted) ++acks;
        if (next < script.size() && script[next].answer) Deliver();
    }
    void Deliver() {
        if (head == input.size()) ClearBuffer(true, false);
        input += script[next].bytes;
        ++next;
    }
    std::size_t BytesWaiting() override { return input.size() - head; }
    bool WaitForBytes(int) override { return BytesWaiting() > 0; }
    bool TakeLineError(std::string&) override { return false; }

private:
    // An upload record is the line the engine is at, in the form the
    // instrument asked for.
    void CheckRecord(const std::uint8_t* buffer, std::size_t count) {
        Check(engine && engine->UploadIndex() < job->lines.size());
        const std::size_t index = engine->UploadIndex();
        const bool binary = count == kBinaryCoordSize;
        Check(lastRequest == (binary ? kRequestBinary : kRequestText));
        // The same line goes again after every refused echo: each form of
        // it is encoded once.
        if (expected.empty()) expected.resize(job->lines.size());
        std::string& want = expected[index][binary ? 0 : 1];
        if (want.empty())
            want = binary ? LineToBinaryCoord(job->lines[index], job->unit) : LineToTextCoord(job->lines[index], job->unit);
        Check(count == want.size() && std::equal(buffer, buffer + count, want.begin(),
                                                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    }
    std::vector<std::array<std::string, 2>> expected; // binary and text record of each line
};

// The journal's side: sees each record before the instrument is told.
class FuzzSink : public LinkRecordSink {
public:
    const FuzzPort* port = nullptr;
    std::size_t taken = 0;
    void HeaderAccepted(int type) override { Check(type >= 0 && type <= 7); }
    void RecordTaken(int type, const std::string& payload) override {
        Check(type >= 0 && type <= 7);
        Check(static_cast<int>(payload.size()) == HeaderTable()[static_cast<std::size_t>(type)].length);
        Check(port->acks == taken); // not yet acknowledged
        ++taken;
    }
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
    FuzzJob job;
    job.unit = (data[0] >> 1) % 3;
    FuzzPort port;
    port.upload = upload;
    port.job = &job;
    FuzzHost host;
    host.cancelAt = data[1] == 0 ? -1 : data[1];
    NoSleep sleeper;
    if (upload) {
        job.lines = {MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345"),
                     MakeCoordLine("p2", "", "-12.5", "0", "1.2995"), MakeCoordLine("X", "#%", "5.", ".5", "-0.0004")};
    }
    LinkProtocol engine(port, job, host, sleeper, 1);
    host.engine = &engine;
    port.engine = &engine;
    FuzzSink sink;
    sink.port = &port;
    engine.SetRecordSink(&sink);
    engine.SetEchoRefusalLimit((data[0] >> 3) & 3);
    for (std::size_t i = 2; i < size;) {
        const std::uint8_t control = data[i++];
        Chunk c;
        for (std::size_t k = 0; k < (control & 0x3Fu) && i < size; ++k) c.bytes += static_cast<char>(data[i++]);
        c.answer = (control & 0x40) != 0;
        c.tick = (control & 0x80) != 0;
        port.script.push_back(std::move(c));
    }
    engine.Start(upload);
    while (port.next < port.script.size() && !engine.CloseRequested()) {
        const std::size_t turn = port.next;
        if (upload && port.script[turn].tick) engine.TimerTick(); // its poll may take the chunk as answer
        if (port.next == turn) port.Deliver();
        for (int guard = 0; engine.NeedsDispatch() && guard < 1000; ++guard) engine.RxChar(port.BytesWaiting());
    }
    if (upload) {
        Check(engine.UploadIndex() <= job.lines.size());
        Check(engine.TransferCount() == static_cast<int>(engine.UploadIndex()));
        if (engine.GaveUp()) Check(!engine.Finished() && engine.UploadIndex() < job.lines.size());
    } else {
        // Every block acknowledged went to the journal and reached the job.
        Check(port.acks == static_cast<std::size_t>(engine.TransferCount()));
        Check(sink.taken == port.acks);
        Check(job.appended >= port.acks);
    }
    return 0;
}
