// The link protocol engine against a scripted instrument: what the
// instrument sends, what the program must answer, and what lands in the job.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/LinkProtocol.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"
#include "tests/core/link_fakes.h"

namespace {

// Appends the payload's BlockChecksum as the block's last byte, as the instrument sends it.
Bytes WithChecksum(const Bytes& payload) {
    Bytes out = payload;
    out.push_back(BlockChecksum(payload.data(), payload.size()));
    return out;
}

// Text followed by `pad` bytes up to `size`; a longer text would be cut to `size`. Each size used
// matches the payload length LookupHeader gives for that record type.
Bytes Padded(const std::string& text, std::size_t size, std::uint8_t pad) {
    Bytes out(text.begin(), text.end());
    out.resize(size, pad);
    return out;
}

// Type 0: PT "OP1", no code, N 1234.567, E 0.005, Z -123456.789.
Bytes BinaryCoordPayload() {
    // 8 + 8 + 5 + 5 + 5 + 1 = 32 bytes, the length LookupHeader gives for header 0xAA.
    return Cat({{0x19, 0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                {0x00, 0x01, 0x23, 0x45, 0x67},
                {0x00, 0x00, 0x00, 0x00, 0x05},
                {0xF1, 0x23, 0x45, 0x67, 0x89},
                {0x00}});
}
// The line the download must store for BinaryCoordPayload.
const std::string kBinaryCoordLine = MakeCoordLine("OP1", "", "1234.567", "0.005", "-123456.789");

// Type 1: point 1, no ID, HA 12.3450, VA 359.5959, SD 12.345,
// station N 1234.567, E 0.005, Z 0.000, heights 1.500 and 1.500.
Bytes BinaryObservationPayload() {
    // 8 + 8 + 4 + 4 + 4 + 5 + 5 + 5 + 3 + 3 + 2 = 51 bytes, the length for header 0xAF.
    return Cat({{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                {0x00, 0x12, 0x34, 0x50},
                {0x03, 0x59, 0x59, 0x59},
                {0x00, 0x01, 0x23, 0x45},
                {0x00, 0x01, 0x23, 0x45, 0x67},
                {0x00, 0x00, 0x00, 0x00, 0x05},
                {0x00, 0x00, 0x00, 0x00, 0x00},
                {0x00, 0x15, 0x00},
                {0x00, 0x15, 0x00},
                {0x00, 0x00}});
}

// Each text payload is padded with zero bytes to its type's length: 53, 56, 47, 39 and 56.
Bytes TextCoordPayload() { return Padded("P1,TREE,1234.567,2345.678,12.345", 53, 0); }
Bytes TextPointPayload() {
    return Padded("P1      TREE    1234.567   2345.678   12.345     1.500  ", 56, 0);
}
Bytes DistancePayload() { return Padded("P2              12.345  90.0000 45.3020 1.600  ", 47, 0); }
Bytes AnglePayload() { return Padded("P3      CP      88.1234 10.0000 1.2    ", 39, 0); }
Bytes StationPayload() {
    return Padded("ST1             100.000    200.000    10.000     1.450  ", 56, 0);
}
// 42 bytes, the type 7 length, with `kind` first and 0x7F last, so both ends of the block show in
// the raw stream.
Bytes RawPayload(std::uint8_t kind) {
    Bytes b(42, 0x00);
    b[0] = kind;
    b[41] = 0x7F;
    return b;
}

// The 60-dash line that the expected listings carry before records of types 3 to 6.
const std::string kSeparator(60, '-');

// The instrument's moves for one accepted record after its header went
// out: wait for 0xBB, send the block; wait for 0x00, send `next`.
std::vector<InstrumentStep> Record(const Bytes& payload, const Bytes& next) {
    // Two steps: on seeing 0xBB the instrument sends the block with its checksum, and on seeing
    // 0x00 it sends `next`, a further header or the 0xEE end byte.
    return {{{0xBB}, WithChecksum(payload)}, {{0x00}, next}};
}

// The instrument sends again after a silence.
std::vector<InstrumentStep> Silence(const Bytes& reply) { return {InstrumentStep{Bytes{}, reply}}; }

std::vector<InstrumentStep> Steps(std::initializer_list<std::vector<InstrumentStep>> parts) {
    std::vector<InstrumentStep> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The fakes are declared before `engine`, so they are built first and the references the engine
// takes point to live objects.
struct Rig {
    ScriptedPort port;
    RecordingJob job;
    RecordingHost host;
    RecordingSleeper sleeper;
    LinkProtocol engine;
    explicit Rig(int coordMode = 1) : engine(port, job, host, sleeper, coordMode) {}

    // Starts the transfer, lets the instrument open with `initial`, and
    // dispatches receive events until the engine asks to close or nothing
    // more happens.
    void Run(bool upload, const Bytes& initial = {}) {
        engine.Start(upload);
        port.Push(initial);
        // In an upload, the first timer tick sends the first 0xAA poll.
        if (upload) engine.TimerTick();
        Loop();
    }
    void Loop() {
        // Each pass handles one receive event or one idle step of the script; the guard turns an
        // endless exchange into a test failure.
        for (int guard = 0; guard < 100000; ++guard) {
            if (engine.CloseRequested()) return;
            if (engine.NeedsDispatch()) {
                // The event carries the count waiting now, as a real receive event would.
                engine.RxChar(port.BytesWaiting());
                continue;
            }
            // Silence steps run only when no event waits.
            if (port.FireIdleStep()) continue;
            return;
        }
        FAIL() << "the exchange did not settle";
    }
};

// ---------------------------------------------------------------------------
// Download

struct DownloadCase {
    const char* legend;
    Bytes initial;                       // the instrument's first bytes
    std::vector<InstrumentStep> script;  // its answers
    Bytes wire;                          // everything the program must send
    std::vector<std::string> lines;      // the line store afterwards
    int count;                           // Label3
    int coordMode;                       // handed back
    int rawMode;                         // -1: untouched
    bool terminated;                     // "Transfer terminated." shown and closing
};

std::vector<DownloadCase> DownloadCases() {
    const Bytes ee = {0xEE};
    const Bytes observation = BinaryObservationPayload();
    std::vector<std::string> binaryObservation =
        RenderBinaryObservation(std::string(observation.begin(), observation.end()));
    // 31 bytes of 0xFF and one 0x02 sum to 31 × 255 + 2 = 7907. Its low 8 bits are 7907 − 30 × 256
    // = 227 = 0xE3, so 0xE3 must be accepted and 0xE2 refused.
    Bytes checksumPayload(32, 0xFF);
    checksumPayload[31] = 0x02;
    std::string checksumLine =
        BinaryCoordToLine(std::string(checksumPayload.begin(), checksumPayload.end()), 0);
    Bytes goodChecksum = checksumPayload;
    goodChecksum.push_back(0xE3);
    Bytes badChecksum = checksumPayload;
    badChecksum.push_back(0xE2);
    Bytes shortBlock = WithChecksum(BinaryCoordPayload());
    // Drops the checksum byte, leaving a block one byte short of what the header announced.
    shortBlock.pop_back();
    // `wire` holds 0xBB for each answered header, and 0x00 or 0xFF for each good or refused block.
    // A coordinate record hands back coordMode 1 and leaves rawMode alone. Types 1 to 6 give 0 and
    // 0, and a raw record sets rawMode to 1.
    return {
        {"type 0 binary coordinate", {0xAA}, Record(BinaryCoordPayload(), ee), {0xBB, 0x00},
         {kBinaryCoordLine}, 1, 1, -1, true},
        {"type 1 binary observation", {0xAF}, Record(BinaryObservationPayload(), ee), {0xBB, 0x00},
         binaryObservation, 1, 0, 0, true},
        {"type 2 text coordinate", {0x06}, Record(TextCoordPayload(), ee), {0xBB, 0x00},
         {MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345")}, 1, 1, -1, true},
        {"type 3 text point", {0xA0}, Record(TextPointPayload(), ee), {0xBB, 0x00},
         {kSeparator, "Pt.:P1 Tgt.h:1.500m N:1234.567m E:2345.678m Z:12.345m Code:TREE"}, 1, 0, 0,
         true},
        {"type 4 distance observation", {0xA1}, Record(DistancePayload(), ee), {0xBB, 0x00},
         {kSeparator, "Pt.:P2 Tgt.h:1.600m HAR:45.3020 ZA:90.0000 Sdist:12.345m Code:"}, 1, 0, 0,
         true},
        {"type 5 angle observation", {0xA2}, Record(AnglePayload(), ee), {0xBB, 0x00},
         {kSeparator, "Pt.:P3 Tgt.h:1.2m HAR:10.0000 ZA:88.1234 Code:CP"}, 1, 0, 0, true},
        {"type 6 station", {0xA3}, Record(StationPayload(), ee), {0xBB, 0x00},
         {kSeparator, "Pt.:ST1 Ins.h:1.450m N0:100.000m E0:200.000m Z0:10.000m Code:"}, 1, 0, 0,
         true},
        {"type 7 raw measurement", {0xA8}, Record(RawPayload(0x81), ee), {0xBB, 0x00},
         {"raw record 1"}, 1, 0, 1, true},
        {"checksum is the low 8 bits of the sum (0xE3)", {0xAA},
         {{{0xBB}, goodChecksum}, {{0x00}, ee}}, {0xBB, 0x00}, {checksumLine}, 1, 1, -1, true},
        {"checksum one below is rejected, the repeat is taken", {0xAA},
         {{{0xBB}, badChecksum}, {{0xFF}, {0xAA}}, {{0xBB}, goodChecksum}, {{0x00}, ee}},
         {0xBB, 0xFF, 0xBB, 0x00}, {checksumLine}, 1, 1, -1, true},
        {"header sent with the block's first bytes: all dropped, no answer", {0xAA, 0x19, 0x1A},
         Steps({Silence({0xAA}), Record(BinaryCoordPayload(), ee)}), {0xBB, 0x00},
         {kBinaryCoordLine}, 1, 1, -1, true},
        {"unknown header 0x41: no answer, still waiting", {0x41},
         Steps({Silence({0xAA}), Record(BinaryCoordPayload(), ee)}), {0xBB, 0x00},
         {kBinaryCoordLine}, 1, 1, -1, true},
        {"end byte at once", {0xEE}, {}, {}, {}, 0, 1, -1, true},
        {"block one byte short: 0xFF, nothing stored, the repeat is taken", {0xAA},
         {{{0xBB}, shortBlock}, {{0xFF}, {0xAA}}, {{0xBB}, WithChecksum(BinaryCoordPayload())},
          {{0x00}, ee}},
         {0xBB, 0xFF, 0xBB, 0x00}, {kBinaryCoordLine}, 1, 1, -1, true},
        {"type 0 then type 4 ends as a listing", {0xAA},
         Steps({Record(BinaryCoordPayload(), {0xA1}), Record(DistancePayload(), ee)}),
         {0xBB, 0x00, 0xBB, 0x00},
         {kBinaryCoordLine, kSeparator,
          "Pt.:P2 Tgt.h:1.600m HAR:45.3020 ZA:90.0000 Sdist:12.345m Code:"},
         2, 0, 0, true},
        {"type 7 then type 4 sets RawMode back to 0", {0xA8},
         Steps({Record(RawPayload(0x81), {0xA1}), Record(DistancePayload(), ee)}),
         {0xBB, 0x00, 0xBB, 0x00},
         {"raw record 1", kSeparator,
          "Pt.:P2 Tgt.h:1.600m HAR:45.3020 ZA:90.0000 Sdist:12.345m Code:"},
         2, 0, 0, true},
        {"type 7 then type 0 leaves RawMode at 1, ends as coordinates", {0xA8},
         Steps({Record(RawPayload(0x81), {0xAA}), Record(BinaryCoordPayload(), ee)}),
         {0xBB, 0x00, 0xBB, 0x00}, {"raw record 1", kBinaryCoordLine}, 2, 1, 1, true},
        {"type 4 then type 7 sets RawMode to 1", {0xA1},
         Steps({Record(DistancePayload(), {0xA8}), Record(RawPayload(0x01), ee)}),
         {0xBB, 0x00, 0xBB, 0x00},
         {kSeparator, "Pt.:P2 Tgt.h:1.600m HAR:45.3020 ZA:90.0000 Sdist:12.345m Code:",
          "raw record 1"},
         2, 0, 1, true},
        {"instrument silent after a rejected block: keeps waiting", {0xAA},
         {{{0xBB}, badChecksum}}, {0xBB, 0xFF}, {}, 0, 1, -1, false},
    };
}

TEST(LinkDownload, Exchanges) {
    for (const DownloadCase& c : DownloadCases()) {
        SCOPED_TRACE(c.legend);
        Rig rig;
        rig.port.script = c.script;
        rig.Run(false, c.initial);
        // `diverged` means the program sent something other than what the script waited for.
        EXPECT_FALSE(rig.port.diverged);
        // Every step of the script must have been used.
        EXPECT_EQ(rig.port.step, c.script.size()) << "the instrument's script did not finish";
        EXPECT_EQ(rig.port.written, c.wire);
        EXPECT_EQ(rig.job.lines, c.lines);
        EXPECT_EQ(rig.engine.TransferCount(), c.count);
        EXPECT_EQ(rig.host.shownCount, c.count);
        EXPECT_EQ(rig.engine.TransferCoordMode(), c.coordMode);
        EXPECT_EQ(rig.job.rawMode, c.rawMode);
        EXPECT_EQ(rig.engine.CloseRequested(), c.terminated);
        EXPECT_TRUE(rig.engine.CloseAllowed());
        // No read that waits on the port was ever started: the engine reads only bytes already
        // there.
        EXPECT_EQ(rig.port.blockingReads, 0);
        if (c.terminated) {
            ASSERT_EQ(rig.host.statuses.size(), 1u);
            EXPECT_EQ(rig.host.statuses[0], "Transfer terminated.");
            // Once closing is requested after the end byte, the engine stays Busy.
            EXPECT_EQ(rig.engine.State(), LinkState::Busy);
        } else {
            EXPECT_EQ(rig.engine.State(), LinkState::AwaitHeader);
        }
        // No pause happens in these downloads; pauses come with a line error or FormClose, tested
        // below.
        EXPECT_TRUE(rig.sleeper.pauses.empty());
    }
}

TEST(LinkDownload, RawRecordsKeptByteForByte) {
    Rig rig;
    Bytes first = RawPayload(0x81);
    Bytes second = RawPayload(0x01);
    // 0xEE and 0xAA inside a block are plain data and must neither end the transfer nor start a
    // header.
    second[5] = 0xEE;
    second[6] = 0xAA;
    rig.port.script = Steps({Record(first, {0xA8}), Record(second, {0xEE})});
    rig.Run(false, {0xA8});
    // The raw stream holds both payloads back to back, without their checksums, and was cleared
    // once for the transfer.
    EXPECT_EQ(FromString(rig.job.rawStream), Cat({first, second}));
    EXPECT_EQ(rig.job.rawClears, 1);
}

TEST(LinkDownload, BlockFollowingTheAcceptByteAtOnceIsKept) {
    // The instrument answers 0xBB with its block before the program's write
    // has even returned: nothing of the block may be thrown away.
    Rig rig;
    rig.port.script = Record(BinaryCoordPayload(), {0xEE});
    rig.Run(false, {0xAA});
    EXPECT_EQ(rig.port.written, (Bytes{0xBB, 0x00}));
    EXPECT_EQ(rig.job.lines, std::vector<std::string>{kBinaryCoordLine});
}

TEST(LinkDownload, CoordinatesConvertedToTheChosenUnit) {
    // Unit 0 keeps the values as sent. Units 1 and 2 scale them by slightly different factors and
    // round to two decimals, so their N values differ in the last digit.
    const struct {
        int unit;
        const char* n;
        const char* e;
        const char* z;
    } cases[] = {
        {0, "1234.567", "0.005", "-123456.789"},
        {1, "4050.42", "0.02", "-405041.96"},
        {2, "4050.41", "0.02", "-405041.15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        Rig rig;
        rig.job.unit = c.unit;
        rig.port.script = Record(BinaryCoordPayload(), {0xEE});
        rig.Run(false, {0xAA});
        ASSERT_EQ(rig.job.lines.size(), 1u);
        EXPECT_EQ(CoordLineN(rig.job.lines[0]), c.n);
        EXPECT_EQ(CoordLineE(rig.job.lines[0]), c.e);
        EXPECT_EQ(CoordLineZ(rig.job.lines[0]), c.z);
    }
}

TEST(LinkDownload, CancelAtEachPoint) {
    // Cancel between records: the dialog closes at once, nothing is sent.
    {
        Rig rig;
        // After the first record the instrument sends nothing more, so Run returns with the engine
        // waiting between records.
        rig.port.script = Record(BinaryCoordPayload(), {});
        rig.Run(false, {0xAA});
        ASSERT_EQ(rig.job.lines.size(), 1u);
        rig.engine.CancelClick();
        EXPECT_TRUE(rig.engine.CloseRequested());
        EXPECT_EQ(rig.port.written, (Bytes{0xBB, 0x00}));
        EXPECT_EQ(rig.job.lines.size(), 1u);
    }
    // Cancel seen while a header waits: 0xEE instead of 0xBB, the header is
    // not read; records taken before stay.
    const struct {
        // `pump` is the number of the host's event pump during which Cancel is clicked.
        int pump;
        Bytes wire;
        std::size_t lines;
    } points[] = {
        {1, {0xEE}, 0},
        {2, {0xBB, 0x00, 0xEE}, 1},
        {3, {0xBB, 0x00, 0xBB, 0x00, 0xEE}, 2},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.pump);
        Rig rig;
        // onPump receives the running count of pumps, so the cancel lands during the chosen one,
        // as a click would.
        rig.host.onPump = [&rig, &p](int n) {
            if (n == p.pump) rig.engine.CancelClick();
        };
        // With three records, cancels after zero, one and two records can all be reached.
        rig.port.script = Steps({Record(BinaryCoordPayload(), {0xAA}),
                                   Record(BinaryCoordPayload(), {0xAA}),
                                   Record(BinaryCoordPayload(), {0xEE})});
        rig.Run(false, {0xAA});
        EXPECT_EQ(rig.port.written, p.wire);
        EXPECT_EQ(rig.job.lines.size(), p.lines);
        EXPECT_TRUE(rig.engine.CloseRequested());
        EXPECT_EQ(rig.engine.State(), LinkState::Busy);
        // The header byte behind the cancel stays in the input.
        EXPECT_EQ(rig.port.input.size(), 1u) << "the waiting header is not read";
        // A cancel shows no "Transfer terminated." status.
        EXPECT_TRUE(rig.host.statuses.empty());
    }
}

TEST(LinkDownload, CountedByteGoneBeforeTheReadIsNotActedOn) {
    // The event said one byte, but it is gone when the handler reads: no
    // read is started (it would block for 20 s) and nothing is sent.
    Rig rig;
    rig.engine.Start(false);
    // The event's count says 1, yet the port is empty.
    rig.engine.RxChar(1);
    EXPECT_EQ(rig.port.blockingReads, 0);
    EXPECT_TRUE(rig.port.written.empty());
    EXPECT_EQ(rig.engine.State(), LinkState::AwaitHeader);
}

TEST(LinkDownload, StaleEventWithNothingWaitingClearsNothing) {
    // A receive event queued while a block was being read arrives after
    // the block: nothing is waiting any more, and the header the instrument
    // is sending right now must not be flushed away by it.
    Rig rig;
    rig.engine.Start(false);
    int clears = rig.port.clears;
    // A count of 0 must leave the input untouched: no clear may run.
    rig.engine.RxChar(0);
    EXPECT_EQ(rig.port.clears, clears);
    EXPECT_EQ(rig.engine.State(), LinkState::AwaitHeader);
}

TEST(LinkDownload, LineErrorEndsTheTransferAndLaterBytesAreIgnored) {
    Rig rig;
    rig.port.script = Record(BinaryCoordPayload(), {});
    rig.Run(false, {0xAA});
    // The line error is reported while the engine waits between records.
    rig.engine.LineError();
    rig.port.Push({0xAA});
    EXPECT_EQ(rig.host.statuses, std::vector<std::string>{"Communication error!"});
    // The error is shown and held for 2000 ms before closing.
    EXPECT_EQ(rig.sleeper.pauses, std::vector<int>{2000});
    EXPECT_TRUE(rig.engine.CloseRequested());
    // A byte arriving afterwards is neither answered nor stored.
    rig.engine.RxChar(rig.port.BytesWaiting());
    EXPECT_EQ(rig.port.written, (Bytes{0xBB, 0x00}));
    EXPECT_EQ(rig.job.lines.size(), 1u);
    EXPECT_FALSE(rig.engine.NeedsDispatch());
}

TEST(LinkDownload, FormClosePaintsThenPauses) {
    Rig rig(1);
    rig.port.script = Record(DistancePayload(), {0xEE});
    rig.Run(false, {0xA1});
    int pumpsBefore = rig.host.pumps;
    // FormClose pumps events once so the window can paint, then pauses 2000 ms, and returns 0.
    EXPECT_EQ(rig.engine.FormClose(), 0);
    EXPECT_EQ(rig.host.pumps, pumpsBefore + 1);
    EXPECT_EQ(rig.sleeper.pauses, std::vector<int>{2000});
}

// The journal sees each accepted header and each record taken, and a
// record before the instrument is told it was taken.
class SinkLog : public LinkRecordSink {
public:
    // Keeps the port so that each record can note how many bytes the program had written at that
    // moment.
    explicit SinkLog(const ScriptedPort& p) : port(p) {}
    const ScriptedPort& port;
    std::vector<std::string> events;
    void HeaderAccepted(int type) override { events.push_back("header " + std::to_string(type)); }
    void RecordTaken(int type, const std::string& payload) override {
        events.push_back("record " + std::to_string(type) + " of " + std::to_string(payload.size()) +
                         " bytes, " + std::to_string(port.written.size()) + " bytes sent so far");
    }
};

TEST(LinkDownload, RecordSinkSeesEachRecordBeforeItIsAcknowledged) {
    Rig rig;
    SinkLog sink(rig.port);
    rig.engine.SetRecordSink(&sink);
    Bytes bad = WithChecksum(DistancePayload());
    // Flipping the checksum's lowest bit makes the type 4 block fail, so it is answered with 0xFF.
    bad.back() ^= 1;
    rig.port.script = Steps({Record(BinaryCoordPayload(), {0xA1}),
                             {{{0xBB}, bad}, {{0xFF}, {0xA8}}},
                             Record(RawPayload(0x81), {0xEE})});
    rig.Run(false, {0xAA});
    EXPECT_EQ(rig.port.written, (Bytes{0xBB, 0x00, 0xBB, 0xFF, 0xBB, 0x00}));
    // "1 bytes sent so far" means only the 0xBB had gone when record 0 was handed over; its 0x00
    // came after. For record 7 the five bytes are 0xBB 0x00 0xBB 0xFF 0xBB.
    EXPECT_EQ(sink.events, (std::vector<std::string>{
                               "header 0", "record 0 of 32 bytes, 1 bytes sent so far",
                               "header 4", // its block is rejected: no record
                               "header 7", "record 7 of 42 bytes, 5 bytes sent so far"}));
}

TEST(LinkDownload, HeaderTableLookup) {
    const struct {
        std::uint8_t header;
        bool found;
        int type;
        int length;
    } rows[] = {
        {0xAA, true, 0, 32}, {0xAF, true, 1, 51}, {0x06, true, 2, 53}, {0xA0, true, 3, 56},
        {0xA1, true, 4, 47}, {0xA2, true, 5, 39}, {0xA3, true, 6, 56}, {0xA8, true, 7, 42},
        {0x41, false, 0, 0}, {0xEE, false, 0, 0}, {0xBB, false, 0, 0}, {0xA4, false, 0, 0},
    };
    for (const auto& r : rows) {
        int type = -1;
        int length = -1;
        // Lengths count the payload without its checksum byte; 0xEE, 0xBB, 0x41 and 0xA4 are not
        // headers.
        EXPECT_EQ(LookupHeader(r.header, type, length), r.found) << int(r.header);
        if (r.found) {
            EXPECT_EQ(type, r.type);
            EXPECT_EQ(length, r.length);
        }
    }
}

// ---------------------------------------------------------------------------
// Upload

const std::vector<std::string> kUploadLines = {
    MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345"),
    MakeCoordLine("p2", "", "-12.5", "0", "1.2995"),
    MakeCoordLine("P3", "X", "9.9996", "-123.5", "12"),
};

// Records are built by the codec itself, so the script can check the wire byte for byte.
Bytes BinaryRecord(const std::string& line, int unit = 0) {
    return FromString(LineToBinaryCoord(line, unit));
}
Bytes TextRecord(const std::string& line, int unit = 0) {
    return FromString(LineToTextCoord(line, unit));
}
// The echo the instrument must send for a good record.
std::uint8_t Sum(const Bytes& b) { return BlockChecksum(b.data(), b.size()); }

struct UploadCase {
    const char* legend;
    std::vector<std::string> lines;
    std::vector<InstrumentStep> script;
    Bytes wire;
    int count;
    std::vector<int> pauses;
    bool terminated;
};

std::vector<UploadCase> UploadCases() {
    const std::string& l1 = kUploadLines[0];
    const std::string& l2 = kUploadLines[1];
    const std::string& l3 = kUploadLines[2];
    Bytes r1 = BinaryRecord(l1), r2 = BinaryRecord(l2), r3 = BinaryRecord(l3);
    Bytes t1 = TextRecord(l1);
    // One more than the right echo, wrapped at 256 by the cast, so it always differs.
    std::uint8_t wrong = static_cast<std::uint8_t>(Sum(r1) + 1);
    // The instrument answers each 0xAA poll with 0xBB for a binary record or 0xB7 for a text one,
    // then echoes the checksum. The program replies 0x00 and polls again, or sends 0xFF, waits 100
    // ms and polls for the same record. After the last record it sends 0x00 0xEE and pauses 2000
    // ms.
    return {
        {"three lines, binary, echoed right",
         kUploadLines,
         {{{0xAA}, {0xBB}}, {r1, {Sum(r1)}}, {{0x00, 0xAA}, {0xBB}}, {r2, {Sum(r2)}},
          {{0x00, 0xAA}, {0xBB}}, {r3, {Sum(r3)}}},
         Cat({{0xAA}, r1, {0x00, 0xAA}, r2, {0x00, 0xAA}, r3, {0x00, 0xEE}}),
         3,
         {2000},
         true},
        {"text form",
         {l1},
         {{{0xAA}, {0xB7}}, {t1, {Sum(t1)}}},
         Cat({{0xAA}, t1, {0x00, 0xEE}}),
         1,
         {2000},
         true},
        {"wrong echo once: 0xFF, 100 ms, poll, the same line again",
         {l1},
         {{{0xAA}, {0xBB}}, {r1, {wrong}}, {{0xFF, 0xAA}, {0xBB}}, {r1, {Sum(r1)}}},
         Cat({{0xAA}, r1, {0xFF, 0xAA}, r1, {0x00, 0xEE}}),
         1,
         {100, 2000},
         true},
        {"unexpected request byte: poll again",
         {l1},
         {{{0xAA}, {0x41}}, {{0xAA}, {0xBB}}, {r1, {Sum(r1)}}},
         Cat({{0xAA, 0xAA}, r1, {0x00, 0xEE}}),
         1,
         {2000},
         true},
        {"two request bytes at once: 0xFF, 100 ms, poll",
         {l1},
         {{{0xAA}, {0xBB, 0xBB}}, {{0xFF, 0xAA}, {0xBB}}, {r1, {Sum(r1)}}},
         Cat({{0xAA, 0xFF, 0xAA}, r1, {0x00, 0xEE}}),
         1,
         {100, 2000},
         true},
        {"two echo bytes at once: 0xFF, 100 ms, poll, the same line again",
         {l1},
         {{{0xAA}, {0xBB}}, {r1, {Sum(r1), 0x00}}, {{0xFF, 0xAA}, {0xBB}}, {r1, {Sum(r1)}}},
         Cat({{0xAA}, r1, {0xFF, 0xAA}, r1, {0x00, 0xEE}}),
         1,
         {100, 2000},
         true},
        {"instrument silent: only the first poll",
         {l1},
         {},
         {0xAA},
         0,
         {},
         false},
    };
}

TEST(LinkUpload, Exchanges) {
    for (const UploadCase& c : UploadCases()) {
        SCOPED_TRACE(c.legend);
        Rig rig;
        rig.job.lines = c.lines;
        rig.port.script = c.script;
        rig.Run(true);
        EXPECT_FALSE(rig.port.diverged);
        EXPECT_EQ(rig.port.step, c.script.size());
        EXPECT_EQ(rig.port.written, c.wire);
        EXPECT_EQ(rig.engine.TransferCount(), c.count);
        EXPECT_EQ(rig.host.shownCount, c.count);
        EXPECT_EQ(rig.sleeper.pauses, c.pauses);
        EXPECT_EQ(rig.engine.CloseRequested(), c.terminated);
        EXPECT_EQ(rig.port.blockingReads, 0);
        EXPECT_EQ(rig.job.lines, c.lines) << "an upload never changes the job";
        if (c.terminated) {
            EXPECT_EQ(rig.host.statuses, std::vector<std::string>{"Transfer terminated."});
            // At the end, UploadIndex has passed every line and the poll timer is off.
            EXPECT_EQ(rig.engine.UploadIndex(), c.lines.size());
            EXPECT_FALSE(rig.host.timer);
        }
    }
}

TEST(LinkUpload, UnitConvertedToMetres) {
    // Unit 0 with 1000 and unit 1 with 3280.84 must give the same N bytes, both turned into one
    // metre value; unit 2's 1000 gives other bytes.
    const struct {
        int unit;
        std::string n;
        Bytes nBytes;
    } cases[] = {
        {0, "1000", {0x00, 0x01, 0x00, 0x00, 0x00}},
        {1, "3280.84", {0x00, 0x01, 0x00, 0x00, 0x00}},
        {2, "1000", {0x00, 0x00, 0x30, 0x48, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        Rig rig;
        rig.job.unit = c.unit;
        rig.job.lines = {MakeCoordLine("A", "", c.n, "0", "0")};
        Bytes record = BinaryRecord(rig.job.lines[0], c.unit);
        rig.port.script = {{{0xAA}, {0xBB}}, {record, {Sum(record)}}};
        rig.Run(true);
        // At least the poll byte and a 32-byte record must have gone out.
        ASSERT_GE(rig.port.written.size(), 1u + 32u);
        // The record starts after the 0xAA poll, and N is the 5 bytes after the two 8-byte name
        // fields: wire offsets 17 to 21.
        EXPECT_EQ(Bytes(rig.port.written.begin() + 1 + 16, rig.port.written.begin() + 1 + 21),
                  c.nBytes);
        EXPECT_EQ(rig.engine.TransferCount(), 1);
    }
}

TEST(LinkUpload, BinaryRecordBytes) {
    // The first line: P1 / TREE / 1234.567 / 2345.678 / 12.345.
    Rig rig;
    rig.job.lines = {kUploadLines[0]};
    // 8 + 8 + 5 + 5 + 5 + 1 = 32 bytes. The instrument's step waits for exactly these, so any
    // other record bytes make the port diverge.
    Bytes expected = Cat({{0x1A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                          {0x1E, 0x1C, 0x0F, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF},
                          {0x00, 0x01, 0x23, 0x45, 0x67},
                          {0x00, 0x02, 0x34, 0x56, 0x78},
                          {0x00, 0x00, 0x01, 0x23, 0x45},
                          {0x00}});
    rig.port.script = {{{0xAA}, {0xBB}}, {expected, {Sum(expected)}}};
    rig.Run(true);
    EXPECT_FALSE(rig.port.diverged);
    EXPECT_EQ(rig.engine.TransferCount(), 1);
}

TEST(LinkUpload, CancelAtEachPoint) {
    const std::string& l1 = kUploadLines[0];
    const std::string& l2 = kUploadLines[1];
    Bytes r1 = BinaryRecord(l1);
    std::uint8_t wrong = static_cast<std::uint8_t>(Sum(r1) + 1);
    const struct {
        const char* legend;
        int pump; // cancel clicked during this pump of pending events
        std::vector<InstrumentStep> script;
        Bytes wire;
        int count;
    } points[] = {
        // ReceiveRequest's pump: 0xEE instead of the record.
        {"request handled", 1, {{{0xAA}, {0xBB}}}, {0xAA, 0xEE}, 0},
        // ReceiveEcho's pump after a good echo: 0x00 goes, no poll, no 0xEE.
        {"echo matched", 2, {{{0xAA}, {0xBB}}, {r1, {Sum(r1)}}}, Cat({{0xAA}, r1, {0x00}}), 1},
        // ... after a wrong echo: 0xFF goes, no poll, no 0xEE.
        {"echo wrong", 2, {{{0xAA}, {0xBB}}, {r1, {wrong}}}, Cat({{0xAA}, r1, {0xFF}}), 0},
        // Second request: the first line stays sent.
        {"second request", 3,
         {{{0xAA}, {0xBB}}, {r1, {Sum(r1)}}, {{0x00, 0xAA}, {0xBB}}},
         Cat({{0xAA}, r1, {0x00, 0xAA, 0xEE}}),
         1},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.legend);
        Rig rig;
        rig.job.lines = {l1, l2};
        rig.host.onPump = [&rig, &p](int n) {
            if (n == p.pump) rig.engine.CancelClick();
        };
        rig.port.script = p.script;
        rig.Run(true);
        EXPECT_EQ(rig.port.written, p.wire);
        EXPECT_EQ(rig.engine.TransferCount(), p.count);
        EXPECT_TRUE(rig.engine.CloseRequested());
        EXPECT_TRUE(rig.engine.CloseAllowed());
        EXPECT_EQ(rig.engine.State(), LinkState::Busy);
        EXPECT_TRUE(rig.host.statuses.empty());
    }
    // Idle, before the instrument's first answer: closes, sends nothing more.
    Rig rig;
    rig.job.lines = {l1};
    rig.Run(true);
    rig.engine.CancelClick();
    EXPECT_TRUE(rig.engine.CloseRequested());
    // A timer tick after Cancel sends no further poll.
    rig.engine.TimerTick();
    EXPECT_EQ(rig.port.written, (Bytes{0xAA}));
}

// With a limit, an instrument that keeps refusing one record's echo ends
// the upload there, as a Cancel at that point would: the last 0xFF goes
// out, then nothing (no poll, no end byte). A good echo starts the count
// again for the next record; without a limit the record is offered again.
TEST(LinkUpload, EchoRefusalLimit) {
    const std::string& l1 = kUploadLines[0];
    const std::string& l2 = kUploadLines[1];
    Bytes r1 = BinaryRecord(l1), r2 = BinaryRecord(l2);
    const std::uint8_t wrong1 = static_cast<std::uint8_t>(Sum(r1) + 1);
    const std::uint8_t wrong2 = static_cast<std::uint8_t>(Sum(r2) + 1);
    // The instrument's refusals of one record: `n` exchanges of `echo`.
    auto refusals = [](const Bytes& record, const Bytes& echo, int n, bool lastPolled) {
        std::vector<InstrumentStep> steps;
        for (int i = 0; i < n; ++i) {
            steps.push_back({record, echo});
            if (i + 1 < n || lastPolled) steps.push_back({{0xFF, 0xAA}, {0xBB}});
        }
        return steps;
    };
    // The program's side of the same refusals: the record, 0xFF, and the next poll where one
    // follows.
    auto refusedWire = [](const Bytes& record, int n, bool lastPolled) {
        Bytes wire;
        for (int i = 0; i < n; ++i) {
            wire = Cat({wire, record, {0xFF}});
            if (i + 1 < n || lastPolled) wire.push_back(0xAA);
        }
        return wire;
    };
    // Ten refusals ending in a give-up are followed by nine polls, so 9 pauses. Case three adds 9
    // polled refusals of the first record to 9 of the second's ten, making 18.
    const struct {
        const char* legend;
        int limit;
        std::vector<InstrumentStep> script;
        Bytes wire;
        bool gaveUp;
        std::size_t index;
        std::size_t pauses; // 100 ms pauses after refusals
    } cases[] = {
        {"ten wrong echoes of the first record", 10,
         Steps({{{{0xAA}, {0xBB}}}, refusals(r1, {wrong1}, 10, false)}),
         Cat({{0xAA}, refusedWire(r1, 10, false)}), true, 0, 9},
        {"ten double echoes of the first record", 10,
         Steps({{{{0xAA}, {0xBB}}}, refusals(r1, {Sum(r1), Sum(r1)}, 10, false)}),
         Cat({{0xAA}, refusedWire(r1, 10, false)}), true, 0, 9},
        {"nine refusals, then taken; ten of the second", 10,
         Steps({{{{0xAA}, {0xBB}}}, refusals(r1, {wrong1}, 9, true), {{r1, {Sum(r1)}}},
                {{{0x00, 0xAA}, {0xBB}}}, refusals(r2, {wrong2}, 10, false)}),
         Cat({{0xAA}, refusedWire(r1, 9, true), r1, {0x00, 0xAA}, refusedWire(r2, 10, false)}), true,
         1, 18},
        {"no limit: the eleventh attempt goes out", 0,
         Steps({{{{0xAA}, {0xBB}}}, refusals(r1, {wrong1}, 10, true), {{r1, {Sum(r1)}}}}),
         Cat({{0xAA}, refusedWire(r1, 10, true), r1, {0x00, 0xAA}}), false, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Rig rig;
        rig.job.lines = {l1, l2};
        // A limit of 0 means no limit.
        rig.engine.SetEchoRefusalLimit(c.limit);
        rig.port.script = c.script;
        rig.Run(true);
        EXPECT_FALSE(rig.port.diverged);
        EXPECT_EQ(rig.port.step, c.script.size());
        EXPECT_EQ(rig.port.written, c.wire);
        EXPECT_EQ(rig.engine.GaveUp(), c.gaveUp);
        // Giving up requests the close just as a Cancel would, with no status shown.
        EXPECT_EQ(rig.engine.CloseRequested(), c.gaveUp);
        EXPECT_TRUE(rig.engine.CloseAllowed());
        // UploadIndex stays on the refused record: 0 for the first, or 1 once the first was taken.
        EXPECT_EQ(rig.engine.UploadIndex(), c.index);
        EXPECT_EQ(rig.sleeper.pauses, std::vector<int>(c.pauses, 100));
        EXPECT_TRUE(rig.host.statuses.empty());
    }
}

TEST(LinkUpload, PollTimerRunsUntilTheFirstAnswer) {
    Rig rig;
    rig.job.lines = {kUploadLines[0]};
    rig.Run(true);
    EXPECT_TRUE(rig.host.timer);
    rig.engine.TimerTick();
    rig.engine.TimerTick();
    // Run sent one poll, and each tick sends one more.
    EXPECT_EQ(rig.port.written, (Bytes{0xAA, 0xAA, 0xAA}));
    EXPECT_GE(rig.port.clears, 4); // start, and before every poll
    Bytes r1 = BinaryRecord(kUploadLines[0]);
    rig.port.Push({0xBB});
    // The request stops the timer and is answered with the first record.
    rig.engine.RxChar(rig.port.BytesWaiting());
    EXPECT_FALSE(rig.host.timer);
    EXPECT_FALSE(rig.engine.PollTimerEnabled());
    rig.engine.TimerTick(); // a tick already queued does nothing now
    EXPECT_EQ(rig.port.written, Cat({{0xAA, 0xAA, 0xAA}, r1}));
}

TEST(LinkUpload, RequestClearedByAPollIsNotActedOn) {
    // The request arrives, then a poll tick clears it before the receive
    // handler runs: the handler must not send a record for a byte it never
    // read, nor block reading one.
    Rig rig;
    rig.job.lines = {kUploadLines[0]};
    rig.Run(true);
    rig.port.Push({0xBB});
    rig.engine.TimerTick();
    rig.engine.RxChar(1); // the count the event carried
    EXPECT_EQ(rig.port.blockingReads, 0);
    // The tick cleared the 0xBB and polled. The receive event then finds nothing and, unlike a
    // download, answers as for a refused exchange: 0xFF, a 100 ms pause and a new poll.
    EXPECT_EQ(rig.port.written, (Bytes{0xAA, 0xAA, 0xFF, 0xAA}));
    EXPECT_EQ(rig.engine.State(), LinkState::AwaitRequest);
    EXPECT_EQ(rig.sleeper.pauses, std::vector<int>{100});
}

TEST(LinkUpload, RealPauses) {
    // The one run with real waiting: a wrong echo costs 100 ms, the end
    // 2000 ms, and FormClose 2000 ms more.
    ScriptedPort port;
    RecordingJob job;
    RecordingHost host;
    job.lines = {kUploadLines[0]};
    Bytes r1 = BinaryRecord(kUploadLines[0]);
    std::uint8_t wrong = static_cast<std::uint8_t>(Sum(r1) + 1);
    port.script = {{{0xAA}, {0xBB}}, {r1, {wrong}}, {{0xFF, 0xAA}, {0xBB}}, {r1, {Sum(r1)}}};
    // RealSleeper sleeps for real, so the elapsed times below measure the engine's pauses.
    LinkProtocol engine(port, job, host, RealSleeper::Instance(), 1);
    auto t0 = std::chrono::steady_clock::now();
    engine.Start(true);
    engine.TimerTick();
    while (engine.NeedsDispatch()) engine.RxChar(port.BytesWaiting());
    auto t1 = std::chrono::steady_clock::now();
    engine.FormClose();
    auto t2 = std::chrono::steady_clock::now();
    using ms = std::chrono::milliseconds;
    EXPECT_TRUE(engine.CloseRequested());
    // 100 ms after the wrong echo and 2000 ms at the end make at least 2100 ms.
    EXPECT_GE(std::chrono::duration_cast<ms>(t1 - t0).count(), 2100);
    EXPECT_GE(std::chrono::duration_cast<ms>(t2 - t1).count(), 2000);
}

} // namespace
