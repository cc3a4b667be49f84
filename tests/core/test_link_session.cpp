// One transfer as tslink-cli and the transfer dialog run it: the session
// loop over the POSIX port on a pseudo-terminal, with an instrument played
// by a thread. Cancel comes as a flag from another thread (the dialog's
// button) or as an interrupt (Ctrl-C) and must end the transfer within half
// a second wherever it stands, a stalled block read included.
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "link/LinkSession.h"
#include "link/LinkWorker.h"
#include "link/PosixSerialPort.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"
#include "tests/core/link_fakes.h"

namespace {

using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// The instrument's end of a pseudo-terminal pair.
class FarEnd {
public:
    FarEnd() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        device = ::ptsname(master);
    }
    ~FarEnd() { ::close(master); }
    void Send(const Bytes& b) { (void)!::write(master, b.data(), b.size()); }
    // Everything the program sent until `quietMs` passed without a byte.
    Bytes Receive(int firstMs, int quietMs = 100) {
        Bytes out;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, out.empty() ? firstMs : quietMs) <= 0 || !(p.revents & POLLIN)) return out;
            std::uint8_t buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return out;
            out.insert(out.end(), buf, buf + n);
        }
    }
    int master = -1;
    std::string device;
};

class NoPause : public Sleeper {
public:
    void Sleep(int) override {}
};

Bytes CoordBlock() {
    std::string rec = LineToBinaryCoord(MakeCoordLine("P1", "", "1.5", "2.5", "3.5"), 0);
    Bytes b(rec.begin(), rec.end());
    b.resize(32, 0);
    b.push_back(BlockChecksum(b.data(), 32));
    return b;
}

volatile std::sig_atomic_t g_interrupt = 0;

// A download whose second block stalls: nothing of it comes after 0xBB (the
// read would wait its 23 s total limit), or it stops half-way (cancelled
// before the 200 ms gap has passed). Cancel, as the dialog's flag or as
// Ctrl-C's interrupt, ends the read at once: the block is rejected (0xFF, as
// a time-out would), the first record stays, the transfer ends cancelled.
TEST(LinkSession, CancelEndsAStalledBlockReadWithinHalfASecond) {
    const struct {
        const char* legend;
        std::size_t sent; // bytes of the second block before the stall
        int cancelAfterMs;
        bool byFlag;
    } cases[] = {
        {"no byte of the block, Cancel button", 0, 400, true},
        {"no byte of the block, Ctrl-C", 0, 400, false},
        {"half the block, Cancel button", 16, 100, true},
        {"half the block, Ctrl-C", 16, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FarEnd far;
        PosixSerialPort port;
        std::string error;
        ASSERT_TRUE(port.Open(far.device, 19200, error)) << error;
        std::atomic<bool> cancel{false};
        g_interrupt = 0;
        LinkSessionOptions options;
        if (c.byFlag) options.cancel = &cancel;
        else options.interrupt = &g_interrupt;
        RecordingJob job;
        NoPause sleeper;
        Clock::time_point cancelledAt{};
        Bytes answers;
        std::thread instrument([&] {
            const Bytes block = CoordBlock();
            auto take = [&](int firstMs) {
                Bytes b = far.Receive(firstMs);
                answers.insert(answers.end(), b.begin(), b.end());
            };
            std::this_thread::sleep_for(ms(200)); // the session clears the line as it starts
            far.Send({0xAA});
            take(2000); // 0xBB
            far.Send(block);
            take(2000); // 0x00
            far.Send({0xAA});
            take(2000); // 0xBB
            far.Send(Bytes(block.begin(), block.begin() + static_cast<long>(c.sent)));
            std::this_thread::sleep_for(ms(c.cancelAfterMs));
            cancelledAt = Clock::now();
            if (c.byFlag) cancel = true;
            else g_interrupt = 1;
            take(1000); // 0xFF
        });
        LinkSessionResult r = RunLinkSession(port, job, sleeper, 1, options);
        const auto ended = Clock::now();
        instrument.join();
        EXPECT_EQ(r.end, LinkSessionEnd::Cancelled);
        EXPECT_EQ(r.transferCount, 1);
        EXPECT_EQ(job.lines.size(), 1u);
        EXPECT_EQ(answers, (Bytes{0xBB, 0x00, 0xBB, 0xFF}));
        EXPECT_LT(std::chrono::duration_cast<ms>(ended - cancelledAt).count(), 500);
    }
}

// An upload to an instrument that never answers ends after the idle time,
// as a download does; only polls went out.
TEST(LinkSession, IdleTimeoutEndsAnUploadToASilentInstrument) {
    FarEnd far;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(far.device, 9600, error)) << error;
    RecordingJob job;
    job.lines = {MakeCoordLine("P1", "", "1", "2", "3")};
    NoPause sleeper;
    LinkSessionOptions options;
    options.upload = true;
    options.idleTimeoutMs = 400;
    const auto t0 = Clock::now();
    LinkSessionResult r = RunLinkSession(port, job, sleeper, 1, options);
    const long took = static_cast<long>(std::chrono::duration_cast<ms>(Clock::now() - t0).count());
    EXPECT_EQ(r.end, LinkSessionEnd::IdleTimeout);
    EXPECT_EQ(r.transferCount, 0);
    EXPECT_GE(took, 390);
    EXPECT_LT(took, 1500);
    const Bytes sent = far.Receive(100, 50);
    ASSERT_FALSE(sent.empty());
    for (std::uint8_t b : sent) EXPECT_EQ(b, 0xAA);
}

// The transfer on a worker thread, as the transfer dialog runs it: the
// caller's thread is free all along, sees the progress, and its Cancel ends
// a block read that waits for a block that never comes within half a
// second. The worker tells of each change as it happens.
TEST(LinkSession, WorkerRunsTheTransferAndTakesCancelFromAnotherThread) {
    FarEnd far;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(far.device, 19200, error)) << error;
    RecordingJob job;
    NoPause sleeper;
    std::atomic<int> notes{0};
    LinkWorker worker;
    worker.Start(port, job, sleeper, 1, LinkSessionOptions(), [&notes] { ++notes; });
    std::this_thread::sleep_for(ms(200)); // the session clears the line as it starts
    far.Send({0xAA});
    ASSERT_EQ(far.Receive(2000), Bytes{0xBB});
    far.Send(CoordBlock());
    ASSERT_EQ(far.Receive(2000), Bytes{0x00});
    far.Send({0xAA});
    ASSERT_EQ(far.Receive(2000), Bytes{0xBB});
    // The block does not come; the worker sits in the read.
    std::this_thread::sleep_for(ms(300));
    LinkProgress p = worker.Progress();
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.status, kStatusTransferring);
    EXPECT_FALSE(p.done);
    const int notesBefore = notes;
    EXPECT_GE(notesBefore, 2); // the status, the count
    const auto t0 = Clock::now();
    worker.Cancel();
    while (!worker.Progress().done && Clock::now() - t0 < std::chrono::seconds(30))
        std::this_thread::sleep_for(ms(5));
    EXPECT_LT(std::chrono::duration_cast<ms>(Clock::now() - t0).count(), 500);
    EXPECT_GT(notes, notesBefore) << "the end is told";
    LinkSessionResult r = worker.Join();
    EXPECT_EQ(r.end, LinkSessionEnd::Cancelled);
    EXPECT_EQ(r.transferCount, 1);
    EXPECT_EQ(job.lines.size(), 1u);
    EXPECT_EQ(far.Receive(500), Bytes{0xFF});
}

// A worker left running (its window destroyed) is cancelled and waited for.
TEST(LinkSession, WorkerGoingAwayEndsItsTransfer) {
    FarEnd far;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(far.device, 9600, error)) << error;
    RecordingJob job;
    NoPause sleeper;
    const auto t0 = Clock::now();
    {
        LinkWorker worker;
        worker.Start(port, job, sleeper, 1, LinkSessionOptions(), nullptr);
        std::this_thread::sleep_for(ms(100));
    }
    EXPECT_LT(std::chrono::duration_cast<ms>(Clock::now() - t0).count(), 600);
}

} // namespace
