// Line faults tslink-sim does not make, played by a scripted instrument on a
// pseudo-terminal against the real tslink-cli download: stray bytes right
// behind a block, a block cut by a pause, a header sent with its block.
// The instrument must get its answer for every block, and the file must
// hold each accepted record once.
#include <poll.h>
#include <termios.h>

#include "rel_support.h"

using rel::ReadFile;
using rel::TempDir;

namespace {

using Bytes = std::string;

// The instrument's end of a pseudo-terminal pair.
class Instrument {
public:
    Instrument() { master_ = e2e::OpenRawPty(device); }
    ~Instrument() {
        if (master_ >= 0) ::close(master_);
    }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    void Send(const Bytes& b) { (void)!::write(master_, b.data(), b.size()); }

    // What the program sends: waits up to `firstMs` for the first byte, then
    // reads until it has been quiet for `quietMs`.
    Bytes Receive(int firstMs, int quietMs = 100) {
        Bytes out;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, out.empty() ? firstMs : quietMs) <= 0 || !(p.revents & POLLIN)) return out;
            char buf[256];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }

    std::string device;

private:
    int master_ = -1;
};

// A raw measurement record: INST first, then DIST records named by index.
Bytes RawRecord(int index) {
    Bytes r(42, '\0');
    r[0] = static_cast<char>(index == 0 ? 0x81 : 0x01);
    std::string name = std::to_string(10000000 + index).substr(1);
    r.replace(1, name.size(), name);
    return r;
}

char Sum(const Bytes& b) {
    unsigned s = 0;
    for (char c : b) s += static_cast<unsigned char>(c);
    return static_cast<char>(s & 0xFF);
}

// One record the ordinary way: header, wait for 0xBB, block and checksum.
// Returns what came back after the block ("\x00" when taken).
Bytes Offer(Instrument& inst, int index, const Bytes& after = "", int pauseAt = -1) {
    inst.Send("\xA8");
    Bytes ack = inst.Receive(1500);
    if (ack != "\xBB") return "no 0xBB but " + testing::PrintToString(ack);
    Bytes block = RawRecord(index);
    block += Sum(block);
    if (pauseAt >= 0) {
        inst.Send(block.substr(0, static_cast<std::size_t>(pauseAt)));
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        inst.Send(block.substr(static_cast<std::size_t>(pauseAt)));
    } else {
        inst.Send(block + after);
    }
    return inst.Receive(1500);
}

struct Script {
    const char* legend;
    void (*play)(Instrument&, std::vector<Bytes>& replies);
    std::vector<int> kept; // record indexes the file must hold, in order
};

const Script kScripts[] = {
    // The program answers, then finds the stray bytes waiting and clears
    // the line: the answer must not be cleared with them. Whether the
    // answer has left by then is a race, so the case is played ten times.
    {"a stray byte right behind each of ten blocks",
     [](Instrument& inst, std::vector<Bytes>& replies) {
         replies.push_back(Offer(inst, 0));
         for (int i = 1; i <= 10; ++i) replies.push_back(Offer(inst, i, "\x41"));
     },
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"two stray bytes right behind each of ten blocks",
     [](Instrument& inst, std::vector<Bytes>& replies) {
         replies.push_back(Offer(inst, 0));
         for (int i = 1; i <= 10; ++i) replies.push_back(Offer(inst, i, "\x41\x42"));
     },
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"a block cut by a pause longer than the byte gap, then sent again",
     [](Instrument& inst, std::vector<Bytes>& replies) {
         replies.push_back(Offer(inst, 0));
         Bytes cut = Offer(inst, 1, "", 20);
         replies.push_back(cut == "\xFF" ? Bytes("\x00", 1) : "cut block answered " + testing::PrintToString(cut));
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         replies.push_back(Offer(inst, 1));
     },
     {0, 1}},
    {"a header sent together with its block, then sent properly",
     [](Instrument& inst, std::vector<Bytes>& replies) {
         replies.push_back(Offer(inst, 0));
         Bytes block = RawRecord(1);
         inst.Send("\xA8" + block + Sum(block));
         Bytes none = inst.Receive(600);
         replies.push_back(none.empty() ? Bytes("\x00", 1) : "answered " + testing::PrintToString(none));
         replies.push_back(Offer(inst, 1));
     },
     {0, 1}},
};

TEST(LinkFaults, EveryBlockIsAnsweredAndKeptOnce) {
    for (const Script& s : kScripts) {
        SCOPED_TRACE(s.legend);
        TempDir dir;
        Instrument inst;
        const std::string out = dir / "got.TSM";
        pid_t pid = rel::Spawn({TSLINK_CLI_PATH, "download", "--port", inst.device, "-o", out}, dir / "cli.out",
                               dir / "cli.err");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<Bytes> replies;
        s.play(inst, replies);
        inst.Send("\xEE");
        EXPECT_EQ(rel::WaitExit(pid, 30000), 0) << ReadFile(dir / "cli.err");
        for (std::size_t i = 0; i < replies.size(); ++i)
            EXPECT_EQ(replies[i], Bytes("\x00", 1)) << "block " << i << " was not answered 0x00";
        Bytes want;
        for (int k : s.kept) want += RawRecord(k);
        EXPECT_EQ(ReadFile(out), want) << "records kept: " << ReadFile(out).size() / 42;
    }
}

// The user's ways of stopping a download from a terminal: Ctrl-C, a kill,
// and the terminal going away (a closed window or a dropped remote
// session). Each must end the transfer as Cancel does and keep every record
// received so far in the file.
TEST(LinkFaults, StoppingADownloadKeepsEveryRecordReceived) {
    TempDir dir;
    const std::string src = dir / "instrument.TSM";
    Bytes all;
    for (int i = 0; i < 400; ++i) all += RawRecord(i);
    rel::WriteFile(src, all);
    const struct {
        const char* legend;
        int signal;
    } kStops[] = {{"Ctrl-C", SIGINT}, {"kill", SIGTERM}, {"terminal hang-up", SIGHUP}};
    for (const auto& stop : kStops) {
        SCOPED_TRACE(stop.legend);
        const std::string out = dir / "got.TSM";
        std::remove(out.c_str());
        rel::Sim sim({"download", src, "--baud", "9600"});
        ASSERT_FALSE(sim.device.empty());
        pid_t pid = rel::Spawn({TSLINK_CLI_PATH, "download", "--port", sim.device, "--baud", "9600", "-o", out},
                               dir / "cli.out", dir / "cli.err");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(pid, stop.signal);
        EXPECT_EQ(rel::WaitExit(pid, 30000), 3) << ReadFile(dir / "cli.err");
        const Bytes got = ReadFile(out);
        EXPECT_GT(got.size(), 0u) << "no record kept";
        EXPECT_LT(got.size(), all.size()) << "the stop came after the end";
        EXPECT_EQ(got.size() % 42, 0u);
        EXPECT_EQ(got, all.substr(0, got.size()));
    }
}

} // namespace
