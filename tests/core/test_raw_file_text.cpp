// The listing and the polar export written block by block: the same bytes
// as the whole-stream texts and as the export's defining walk, on streams
// that cross the block sizes and on files read from a disk or a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "rawconv/RawFileText.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "tests/core/test_raw_records.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Collects the text; can be told to fail at its n-th write.
class StringSink : public TextSink {
public:
    bool Write(const char* data, std::size_t size, std::string& error) override {
        if (++writes == failAt) {
            error = "No space left on device";
            return false;
        }
        EXPECT_GT(size, 0u);
        largest = std::max(largest, size);
        text.append(data, size);
        return true;
    }
    std::string text;
    int writes = 0;
    int failAt = 0;
    std::size_t largest = 0;
};

// Where two long texts part (gtest's own diff of megabytes would take
// minutes): "" when they are equal.
std::string FirstDifference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "texts of " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           " bytes part at byte " + std::to_string(at) + ": got \"" + got.substr(from, 80) + "\" want \"" +
           want.substr(from, 80) + "\"";
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// A stream of `n` records: stations, backsights and distances on `links`
// link values, with other kinds, names and codes mixed in.
std::string Stream(std::mt19937& rng, int n, int links, int stationEvery, unsigned bsPercent = 20) {
    const int others[] = {0, 2, 4, 5, 129, 130, 131, 9, 200};
    std::string s;
    for (int i = 0; i < n; ++i) {
        int kind;
        const unsigned roll = rng() % 100;
        if (rng() % static_cast<unsigned>(stationEvery) == 0) kind = 3;
        else if (roll < bsPercent) kind = 6;
        else if (roll < std::max(bsPercent + 5, 85u)) kind = 1;
        else kind = others[rng() % (sizeof others / sizeof others[0])];
        RawRecordBuilder r(kind);
        r.Frame("P" + std::to_string(i), rng() % 3 ? "" : "C7", static_cast<float>(rng() % 4000) / 8.0f,
                static_cast<int>(rng() % static_cast<unsigned>(links)));
        r.U32(27, rng()).U32(31, rng()).F32(23, static_cast<float>(rng() % 100000) / 16.0f);
        if (kind == 131) r.U8(1, static_cast<int>(rng() % 4)).U8(2, static_cast<int>(rng() % 4));
        s += r.str();
    }
    return s;
}

class RawFileText : public ::testing::Test {
protected:
    void SetUp() override { ResetRawDecodeState(); }
    void TearDown() override { ResetRawDecodeState(); }
};

TEST_F(RawFileText, ExportEqualsTheWalkAndTheWholeText) {
    std::mt19937 rng(1207);
    const struct {
        const char* legend;
        int rounds;
        int records;
        int links;
        int stationEvery;
        unsigned bsPercent;
    } kCases[] = {
        {"small streams, many links", 800, 60, 256, 5, 20},
        {"small streams, few links", 800, 60, 3, 4, 20},
        {"DIST runs longer than a block", 3, 5000, 2, 200, 10},
        {"BS runs longer than a block, read backwards in blocks", 3, 5000, 1, 300, 80},
        {"around the block size", 3, 3121, 3, 150, 40},
        {"one link shared by many stations", 2, 1200, 1, 8, 20},
        {"no station", 2, 500, 4, 1 << 30, 20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        for (int round = 0; round < c.rounds; ++round) {
            TheRawDecodeState().LengthUnit = static_cast<int>(rng() % 3);
            TheRawDecodeState().AngleUnit = static_cast<int>(rng() % 3);
            TheRawDecodeState().BigEndian = rng() % 2;
            // Many small streams of any length; the large ones at their size.
            const int n = c.rounds > 10 ? static_cast<int>(rng() % static_cast<unsigned>(c.records + 1)) : c.records;
            std::string stream = Stream(rng, n, c.links, c.stationEvery, c.bsPercent);
            if (rng() % 4 == 0) stream += std::string(rng() % 42, '\3'); // a partial record
            RawMemorySource source(stream);
            StringSink sink;
            std::string error;
            ASSERT_EQ(WriteRawExport(source, sink, error), RawTextFailure::None) << error;
            const std::string expected = Joined(PlainWalk(stream));
            ASSERT_EQ(FirstDifference(sink.text, expected), "") << "round " << round;
            ASSERT_EQ(FirstDifference(sink.text, RawExportFileText(stream)), "") << "round " << round;
            EXPECT_LE(sink.largest, 70000u) << "text leaves in blocks";
            // Sorted in memory instead of a scratch file: the same text.
            RawMemoryScratch memory;
            StringSink inMemory;
            ASSERT_EQ(WriteRawExport(source, inMemory, memory, error), RawTextFailure::None) << error;
            ASSERT_EQ(FirstDifference(inMemory.text, expected), "") << "round " << round << " in memory";
        }
    }
}

TEST_F(RawFileText, ListingEqualsTheWholeTextAndSetsTheSameState) {
    std::mt19937 rng(99);
    for (int n : {0, 1, 1559, 1560, 1561, 4000}) {
        SCOPED_TRACE(n);
        std::string stream = RawInst("KLX420    ") + Stream(rng, n, 4, 6);
        ResetRawDecodeState();
        const std::string whole = RawListingFileText(stream);
        const RawDecodeState after = TheRawDecodeState();

        ResetRawDecodeState();
        RawMemorySource source(stream);
        StringSink sink;
        std::string error;
        ASSERT_EQ(WriteRawListing(source, sink, error), RawTextFailure::None) << error;
        EXPECT_EQ(FirstDifference(sink.text, whole), "");
        EXPECT_EQ(TheRawDecodeState().BigEndian, after.BigEndian);
        EXPECT_EQ(TheRawDecodeState().LengthUnit, after.LengthUnit);
        EXPECT_EQ(TheRawDecodeState().AngleUnit, after.AngleUnit);

        ResetRawDecodeState();
        ASSERT_EQ(ApplyRawListingState(source, error), RawTextFailure::None) << error;
        EXPECT_EQ(TheRawDecodeState().BigEndian, after.BigEndian);
        EXPECT_EQ(TheRawDecodeState().LengthUnit, after.LengthUnit);
        EXPECT_EQ(TheRawDecodeState().AngleUnit, after.AngleUnit);
    }
}

TEST_F(RawFileText, AFailingSinkStopsTheTextAndSaysSo) {
    std::mt19937 rng(5);
    const std::string stream = RawInst("TS-602    ") + Stream(rng, 20000, 2, 50);
    for (int failAt : {1, 2, 5}) {
        SCOPED_TRACE(failAt);
        for (bool exportText : {false, true}) {
            RawMemorySource source(stream);
            StringSink sink;
            sink.failAt = failAt;
            std::string error;
            const RawTextFailure f =
                exportText ? WriteRawExport(source, sink, error) : WriteRawListing(source, sink, error);
            EXPECT_EQ(f, RawTextFailure::Output);
            EXPECT_EQ(error, "No space left on device");
            EXPECT_EQ(sink.writes, failAt);
        }
    }
}

class RawFileSourceTest : public RawFileText {
protected:
    void SetUp() override {
        RawFileText::SetUp();
        scratch_ = std::make_unique<ScratchDir>("tslink-rawfile-");
        dir_ = scratch_->path();
    }
    void TearDown() override {
        scratch_.reset();
        RawFileText::TearDown();
    }
    std::unique_ptr<ScratchDir> scratch_;
    std::string dir_;
};

std::string FileBytes(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << error;
    return bytes;
}

// The fixtures' listing and export from the file on disk and from a pipe.
TEST_F(RawFileSourceTest, FixturesFromAFileAndFromAPipe) {
    const std::string data = TSLINK_TEST_DATA;
    for (const char* name : {"raw_sample", "raw_feet"}) {
#ifdef _WIN32
        for (bool pipe : {false}) { // no FIFO on Windows
#else
        for (bool pipe : {false, true}) {
#endif
            SCOPED_TRACE(std::string(name) + (pipe ? " through a FIFO" : " from the file"));
            std::string path = data + "/" + name + ".TSM";
            std::thread feeder;
#ifndef _WIN32
            if (pipe) {
                const std::string fifo = dir_ + "/fifo";
                ::unlink(fifo.c_str());
                ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                const std::string bytes = FileBytes(path);
                feeder = std::thread([fifo, bytes] { std::ofstream(fifo, std::ios::binary) << bytes; });
                path = fifo;
            }
#endif
            ResetRawDecodeState();
            RawFileSource source;
            std::string error;
            ASSERT_TRUE(source.Open(path, error)) << error;
            if (feeder.joinable()) feeder.join();
            StringSink listing, polar;
            ASSERT_EQ(WriteRawListing(source, listing, error), RawTextFailure::None) << error;
            ASSERT_EQ(WriteRawExport(source, polar, error), RawTextFailure::None) << error;
            EXPECT_EQ(listing.text, FileBytes(data + "/" + name + ".list.txt"));
            EXPECT_EQ(polar.text, FileBytes(data + "/" + name + ".polar.txt"));
        }
    }
}

TEST_F(RawFileSourceTest, RefusedFilesGiveTheirReason) {
    const std::string inst = RawInst("TS-602    ");
    const struct {
        const char* legend;
        std::string bytes; // "" with `path` set: no file written
        const char* path;
        const char* reason;
        std::size_t records;
    } kCases[] = {
        {"empty file", "", "", "", 0},
        {"one INST record", inst, "", "", 1},
        {"a byte short", inst + inst.substr(0, 41), "", "size not a multiple of 42", 0},
        {"first record a station", RawStn("S", "", 1, 0, 0, 0, 1) + inst, "", "first record is not INST", 0},
        {"missing file", "", "/missing.TSM", "No such file or directory", 0},
        {"a folder", "", "/", "Is a directory", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        std::string path = dir_ + (c.path[0] ? c.path : "/job.TSM");
        if (!c.path[0]) std::ofstream(path, std::ios::binary) << c.bytes;
        RawFileSource source;
        std::string error;
        EXPECT_EQ(source.Open(path, error), c.reason[0] == '\0');
        EXPECT_EQ(error, c.reason);
        if (!c.reason[0]) {
            EXPECT_EQ(source.Count(), c.records);
        }
    }
}

} // namespace
