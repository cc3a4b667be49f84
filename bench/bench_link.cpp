// The instrument link through a pseudo-terminal against tslink-sim: 2000
// type-0 records down and 2000 up, paced at 19200 baud (how close the
// transfer comes to the wire's own time) and unpaced (records per second).
// Downloads run with the download journal (as tslink-cli and the window run
// them, second argument 1) and without it (0), so its cost shows.
//
// tslink-sim is looked for beside the build's programs (../tslink-sim from
// this executable) or at $TSLINK_SIM.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "job/Download.h"
#include "job/Job.h"
#include "job/Upload.h"
#include "link/DownloadJournal.h"
#include "link/LinkSession.h"
#include "link/PosixSerialPort.h"
#include "records/JobText.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
// This count is also the transferCount that OneTransfer requires and the basis of every throughput
// counter, so the job file and the in-memory records hold exactly this many entries.
constexpr int kRecords = 2000;
// Bytes on the wire per record: download header, 0xBB, 32 + checksum,
// reply; upload poll, request, 32, echo, reply.
constexpr int kWireBytesPerRecord = 36;
using Bytes32 = std::vector<std::uint8_t>;

// Uses $TSLINK_SIM first, then the folder of this running executable read from /proc/self/exe. If
// readlink fails it returns the bare name, which execv treats as a path relative to the current
// directory, since execv does not search PATH.
std::string SimPath() {
    if (const char* env = std::getenv("TSLINK_SIM")) return env;
    char buf[4096];
    // readlink does not add a terminator, so the string below is built from the returned length n.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "tslink-sim";
    std::string self(buf, static_cast<std::size_t>(n));
    std::string dir = self.substr(0, self.find_last_of('/'));
    return dir + "/../tslink-sim";
}

// Writes the download job once per process and keeps its path in a static, so every transfer in a
// run serves the same file; the pid in the name keeps concurrent runs apart.
std::string JobFile() {
    static std::string path;
    if (!path.empty()) return path;
    path = "/tmp/tslink-bench-link-" + std::to_string(::getpid()) + ".BDT";
    std::vector<std::string> lines;
    for (int i = 0; i < kRecords; ++i) {
        // Record i gets name P(i+1), code C0 to C6, N 1000+i plus .125, E 5000-i plus .5 and Z
        // 12.345. For example, i = 0 gives P1, C0, 1000.125, 5000.5.
        lines.push_back(MakeCoordLine("P" + std::to_string(i + 1), "C" + std::to_string(i % 7),
                                      std::to_string(1000 + i) + ".125",
                                      std::to_string(5000 - i) + ".5", "12.345"));
    }
    std::ofstream(path, std::ios::binary) << JoinLinesCRLF(lines);
    return path;
}

// Runs tslink-sim as a child process. The first line it writes to stdout is taken as the device
// path to open.
struct SimProcess {
    pid_t pid = -1;
    std::string device;
    std::string outPath;

    bool Start(const std::vector<std::string>& args) {
        // Removes the output file before the fork, so a line left by an earlier run with the same
        // pid is not read as the device.
        outPath = "/tmp/tslink-bench-sim-" + std::to_string(::getpid()) + ".out";
        ::unlink(outPath.c_str());
        pid = ::fork();
        // Only the child sees pid 0. If execv returns, _exit(127) leaves without running
        // destructors or atexit handlers copied from the parent.
        if (pid == 0) {
            int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open("/dev/null", O_WRONLY);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Polls up to 500 times with 5 ms sleeps, about 2.5 s in all, reopening the file each
        // round so new output is seen. An empty first line means the simulator has not started.
        for (int i = 0; i < 500 && device.empty(); ++i) {
            std::ifstream in(outPath);
            std::getline(in, device);
            if (device.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !device.empty();
    }
    // Returns the exit status, or -1 if the child did not exit normally. Resetting pid keeps the
    // destructor from waiting a second time.
    int Wait() {
        int st = 0;
        ::waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // Kills and reaps a simulator that was never waited for, for example when OneTransfer returns
    // early after a port or journal error.
    ~SimProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait();
        }
    }
};

// Waits shorter than 1000 ms are really slept. Waits of 1000 ms or more return at once, so long
// pauses requested by the session stay out of the measured time.
class BatchSleeper : public Sleeper {
public:
    void Sleep(int ms) override {
        if (ms < 1000) RealSleeper::Instance().Sleep(ms);
    }
};

// One transfer; returns seconds from the first record taken to the end.
double OneTransfer(bool upload, int baud, bool journaled, benchmark::State& state, double& total) {
    // Every transfer starts a fresh simulator. Download mode serves JobFile, and upload mode
    // writes what it receives to a pid-named .BDT file.
    SimProcess sim;
    std::vector<std::string> args = {SimPath()};
    if (upload) {
        args.insert(args.end(), {"upload", "-o", "/tmp/tslink-bench-up-" + std::to_string(::getpid()) + ".BDT"});
    } else {
        args.insert(args.end(), {"download", JobFile()});
    }
    args.insert(args.end(), {"--baud", std::to_string(baud), "--timeout", "60"});
    if (!sim.Start(args)) {
        state.SkipWithError("tslink-sim did not start (set TSLINK_SIM)");
        return 0;
    }
    PosixSerialPort port;
    std::string error;
    // Baud 0 tells the simulator not to pace, but the port is still opened at 19200.
    if (!port.Open(sim.device, baud > 0 ? baud : 19200, error)) {
        state.SkipWithError(error.c_str());
        return 0;
    }
    // The job side as tslink-cli hands it in: a download's receiver, or an
    // upload's sender of the job file's lines.
    Job job(JobDocument::kNoRowLimit, false);
    if (upload) {
        std::ifstream in(JobFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // For an upload, the document is refilled from the job file's CRLF text, so the sender
        // sends the same kRecords records that downloads serve.
        job.Doc().SetLines(SplitTextLines(s.str()));
    }
    DownloadReceiver received(job.Doc());
    UploadSender sender(job.Doc());
    // Both sides are built over the same document, but the session drives only the one chosen
    // here.
    LinkJob& side = upload ? static_cast<LinkJob&>(sender) : received;
    BatchSleeper sleeper;
    LinkSessionOptions o;
    o.upload = upload;
    DownloadJournal journal;
    const std::string journalFolder = "/tmp/tslink-bench-journal-" + std::to_string(::getpid());
    // The journal is finished before t1 is taken, so its closing cost counts. Removing its folder
    // happens after t1 and is not timed.
    if (journaled) {
        if (!journal.Create(journalFolder, JournalInfo(), error)) {
            state.SkipWithError(error.c_str());
            return 0;
        }
        o.records = &journal;
    }
    Clock::time_point first{};
    // The clock at count 1 starts the steady span, which leaves out the connection and the first
    // record. If no record is ever counted, the transferCount check below fails anyway.
    o.onCount = [&first](int n) {
        if (n == 1) first = Clock::now();
    };
    auto t0 = Clock::now();
    LinkSessionResult r = RunLinkSession(port, side, sleeper, 1, o);
    if (journaled) journal.Finish(JournalEnd::Finished);
    auto t1 = Clock::now();
    // Handing the download to the job happens after t1, outside both timings.
    if (!upload) job.TakeDownload(received, r.coordMode);
    if (journaled) std::system(("rm -rf " + journalFolder).c_str());
    port.Close();
    sim.Wait();
    // Any end other than Finished, or a count other than kRecords, skips the benchmark, and 0 is
    // returned.
    if (r.end != LinkSessionEnd::Finished || r.transferCount != kRecords) {
        state.SkipWithError("transfer did not finish");
        return 0;
    }
    total = std::chrono::duration<double>(t1 - t0).count();
    return std::chrono::duration<double>(t1 - first).count();
}

void BM_Link(benchmark::State& state, bool upload) {
    const int baud = static_cast<int>(state.range(0));
    // Only downloads are journaled; uploads ignore the second argument.
    const bool journaled = !upload && state.range(1) != 0;
    double steady = 0, total = 0, last = 0;
    int n = 0;
    for (auto _ : state) {
        double t = 0;
        last = OneTransfer(upload, baud, journaled, state, t);
        // Under UseManualTime the reported time is this steady span, from the first record to the
        // end.
        state.SetIterationTime(last);
        steady += last;
        total += t;
        ++n;
    }
    // No counters are set when no iteration ran or every transfer failed and returned 0.
    if (n == 0 || steady <= 0) return;
    // The span starts at the first record, so kRecords-1 records fall inside it. For example, 1999
    // records over 2.0 s gives 999.5 records per second.
    state.counters["records_per_s"] = (kRecords - 1) / (steady / n);
    state.counters["total_s"] = total / n;
    if (baud > 0) {
        // Wire time of the records after the first (10 bits a byte).
        const double wire = (kRecords - 1) * kWireBytesPerRecord * 10.0 / baud;
        state.counters["wire_s"] = wire;
        state.counters["wire_over_elapsed"] = wire / (steady / n);
    }
}

void BM_LinkDownload(benchmark::State& state) { BM_Link(state, false); }
void BM_LinkUpload(benchmark::State& state) { BM_Link(state, true); }

// The engine alone, with an instrument that answers inside the program's
// writes: what the protocol code costs per record without any line.
class InstantInstrument : public SerialPort {
public:
    // in and pos are the bytes the program will read and the read position; records are the
    // 33-byte blocks to serve, and next is the one on offer.
    std::vector<std::uint8_t> in;
    std::size_t pos = 0;
    std::vector<Bytes32> records;
    std::size_t next = 0;
    // Replaces any unread input with one header byte: 0xAA while records remain, 0xEE after the
    // last one.
    void Offer() {
        in.clear();
        pos = 0;
        in.push_back(next < records.size() ? 0xAA : 0xEE);
    }
    void ClearBuffer(bool input, bool) override {
        if (input) {
            in.clear();
            pos = 0;
        }
    }
    std::size_t Read(std::uint8_t* b, std::size_t n) override {
        std::size_t k = 0;
        while (k < n && pos < in.size()) b[k++] = in[pos++];
        return k;
    }
    // Only single-byte writes matter. 0xBB loads the current block for reading, and 0x00 moves to
    // the next record and offers again; all other writes are ignored.
    void Write(const std::uint8_t* b, std::size_t n) override {
        if (n == 1 && b[0] == 0xBB) {
            const Bytes32& r = records[next];
            in.assign(r.begin(), r.end());
            pos = 0;
        } else if (n == 1 && b[0] == 0x00) {
            ++next;
            Offer();
        }
    }
    std::size_t BytesWaiting() override { return in.size() - pos; }
    // Silence: the instrument sends its header (again).
    bool WaitForBytes(int) override {
        // Refills only once everything offered has been read, and always reports bytes ready, so
        // the session never sees a timeout here.
        if (BytesWaiting() == 0) Offer();
        return true;
    }
    bool TakeLineError(std::string&) override { return false; }
};

// Records are built once, outside the timing. Each line is encoded with unit 0, padded or cut to
// 32 bytes, and followed by the BlockChecksum of those 32 bytes.
void BM_EngineDownloadInMemory(benchmark::State& state) {
    std::vector<Bytes32> records;
    for (int i = 0; i < kRecords; ++i) {
        std::string rec = LineToBinaryCoord(
            MakeCoordLine("P" + std::to_string(i + 1), "C", std::to_string(1000 + i) + ".125",
                          "5000.5", "12.345"),
            0);
        Bytes32 b(rec.begin(), rec.end());
        b.resize(32);
        b.push_back(BlockChecksum(b.data(), 32));
        records.push_back(b);
    }
    for (auto _ : state) {
        // A fresh instrument and job for every iteration start each run at record 0 with an empty
        // receiver.
        InstantInstrument port;
        port.records = records;
        Job job(JobDocument::kNoRowLimit, false);
        DownloadReceiver received(job.Doc());
        BatchSleeper sleeper;
        LinkSessionOptions o;
        LinkSessionResult r = RunLinkSession(port, received, sleeper, 1, o);
        if (r.transferCount != kRecords) state.SkipWithError("not all records taken");
        benchmark::DoNotOptimize(received.Lines().data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_EngineDownloadInMemory)->Unit(benchmark::kMillisecond);
// Arguments are {baud, journaled}. Paced transfers run once each and report seconds, since 2000
// records at 19200 baud take about 37 s on the wire.
BENCHMARK(BM_LinkDownload)->Args({19200, 0})->Args({19200, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LinkUpload)->Args({19200, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
// Unpaced runs, with baud 0, repeat three times and report milliseconds.
BENCHMARK(BM_LinkDownload)->Args({0, 0})->Args({0, 1})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkUpload)->Args({0, 0})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
