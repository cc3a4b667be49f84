// Text inputs read line by line with a bound on a line's length: the same
// lines as splitting the whole file, in pieces of any size; a line over the
// limit refused by number; the first lines of a file read without the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>


#include "records/JobText.h"
#include "records/LineReader.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Feeds `text` to one TextLineSplitter in slices of `piece` bytes, the last slice shorter when the
// size does not divide evenly. The first refused slice stops the feeding, and Finish runs only if
// every slice was taken, so `ok` reports the first refusal. `piece` must be above zero, or `at`
// never moves.
std::vector<std::string> SplitInPieces(const std::string& text, std::size_t piece, bool& ok,
                                       unsigned long long& consumed) {
    TextLineSplitter splitter;
    std::vector<std::string> lines;
    auto take = [&](std::string_view l) { lines.emplace_back(l); };
    ok = true;
    for (std::size_t at = 0; at < text.size() && ok; at += piece)
        ok = splitter.Feed(std::string_view(text).substr(at, piece), take);
    // Finish hands out a last line that has no line end of its own.
    if (ok) ok = splitter.Finish(take);
    consumed = splitter.Consumed();
    // The splitter's own line count must match the lines actually handed to `take`.
    EXPECT_EQ(splitter.Lines(), lines.size());
    return lines;
}

TEST(TextLineSplitter, GivesTheLinesOfTheWholeTextInPiecesOfAnySize) {
    // SplitTextLines on the whole text is the reference for each text. The texts mix CR LF, lone
    // CR and lone LF, and empty lines. One keeps a NUL because its length, 15, is given
    // explicitly. Two lines of 65536 bytes must pass as within the limit.
    const std::string kTexts[] = {
        "",
        "one",
        "one\r\n",
        "one\r\ntwo\rthree\nfour",
        "\r\n\r\n\n\r",
        "a\r",
        "a\r\r\nb",
        "\n\nx\n",
        std::string("nul\0inside\r\nend", 15),
        std::string(65536, 'L') + "\r\n" + std::string(65536, 'M'),
    };
    for (const std::string& text : kTexts) {
        const std::vector<std::string> whole = SplitTextLines(text);
        // A piece of 1 cuts every CR LF apart; 100000 is larger than most texts, so they arrive in
        // a single Feed.
        for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u, 100000u}) {
            SCOPED_TRACE("piece " + std::to_string(piece) + ", text of " + std::to_string(text.size()));
            bool ok;
            unsigned long long consumed;
            EXPECT_EQ(SplitInPieces(text, piece, ok, consumed), whole);
            EXPECT_TRUE(ok);
            // Every byte counts as consumed, line ends included, even when the text ends in a lone
            // CR.
            EXPECT_EQ(consumed, text.size());
        }
    }
}

// A CR LF cut between its two bytes stays one line end when an empty piece
// comes between them (found by fuzz_lines: "ab\r", "", "\ncd\r" gave an
// empty line between ab and cd).
TEST(TextLineSplitter, AnEmptyPieceBetweenCrAndLfChangesNothing) {
    TextLineSplitter splitter;
    std::vector<std::string> lines;
    auto take = [&](std::string_view l) { lines.emplace_back(l); };
    // The pieces hold 3 + 0 + 4 + 0 + 0 bytes, which gives the 7 consumed. The CR after "cd" ends
    // that line without an empty line following at Finish.
    for (const char* piece : {"ab\r", "", "\ncd\r", "", ""}) EXPECT_TRUE(splitter.Feed(piece, take));
    EXPECT_TRUE(splitter.Finish(take));
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(splitter.Consumed(), 7u);
}

TEST(TextLineSplitter, ALineOverTheLimitIsRefusedByItsNumber) {
    // A line of exactly kMaxTextLineBytes is the longest accepted; one byte more is refused.
    const std::string longest(kMaxTextLineBytes, 'x');
    const struct {
        const char* legend;
        std::string text;
        unsigned long long longLine; // 0: accepted
    } kCases[] = {
        {"a line of exactly the limit", longest + "\r\n" + longest, 0},
        {"one byte over, first line", longest + "y\r\nshort", 1},
        {"one byte over, after three lines", "a\r\nb\nc\r" + longest + "y", 4},
        {"a last line without line end", "a\n" + longest + "yz", 2},
        {"the limit with its CR LF split", "p\r\n" + longest + "\r\n", 0},
        {"a megabyte of NUL bytes", std::string(1 << 20, '\0'), 1},
    };
    for (const auto& c : kCases) {
        // The long line arrives in many slices of 1000 bytes, in slices of 65536, or in one
        // megabyte slice, and must be found each way.
        for (std::size_t piece : {1000u, 65536u, 1u << 20}) {
            SCOPED_TRACE(std::string(c.legend) + ", piece " + std::to_string(piece));
            TextLineSplitter splitter;
            bool ok = true;
            std::size_t lines = 0;
            // Only the number of lines matters here, not their text.
            auto take = [&](std::string_view) { ++lines; };
            for (std::size_t at = 0; at < c.text.size() && ok; at += piece)
                ok = splitter.Feed(std::string_view(c.text).substr(at, piece), take);
            if (ok) ok = splitter.Finish(take);
            // Feeding fails exactly when a line is over the limit, and LongLine() stays 0
            // otherwise.
            EXPECT_EQ(ok, c.longLine == 0);
            EXPECT_EQ(splitter.LongLine(), c.longLine);
            if (c.longLine) {
                EXPECT_EQ(lines, c.longLine - 1) << "every line before the long one is handed out";
                // Once a line has been refused, the splitter refuses every later piece, even a
                // short, well-formed line.
                EXPECT_FALSE(splitter.Feed("more\r\n", take)) << "nothing after it";
            }
        }
    }
    // This wording is the error text that ReadTextLines, ReadTextFile and TextFileReader give in
    // the tests below.
    EXPECT_EQ(LongLineReason(4), "line 4 is longer than 65536 bytes");
}

// Each test gets its own scratch directory from ScratchDir, released in TearDown by resetting the
// pointer.
class LineFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchDir>("tslink-lines-");
        dir_ = scratch_->path();
    }
    void TearDown() override { scratch_.reset(); }
    std::string Make(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps CR LF bytes as given. The temporary stream is destroyed at the end of
        // the statement, which flushes and closes the file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::unique_ptr<ScratchDir> scratch_;
    std::string dir_;
};

// Builds n lines "P1", "P2", ... each ended by `end`; Numbered(2) is "P1\r\nP2\r\n", 8 bytes.
std::string Numbered(int n, const char* end = "\r\n") {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "P" + std::to_string(i) + end;
    return s;
}

// Where the text after the first `k` lines starts: past k line ends (CR LF,
// CR or LF), or the end of the text.
std::size_t AfterLines(const std::string& text, std::size_t k) {
    std::size_t at = 0;
    for (std::size_t ends = 0; ends < k && at < text.size();) {
        if (text[at] == '\r' || text[at] == '\n') {
            ++ends;
            // A CR directly followed by LF is one line end: the LF is stepped over here, and `at`
            // moves past it below. For "a\rb\nc\r\rd" and k = 2 this returns 4, the offset of "c".
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        }
        ++at;
    }
    return at;
}

TEST_F(LineFileTest, ReadsTheFirstLinesAndSaysWhetherMoreFollow) {
    // `max` is the number of lines asked for, `lines` how many must come back, and `more` whether
    // anything follows them. In the CR LF case the CR sits at offset 65535 and the LF at 65536, so
    // a 65536-byte boundary falls between them and the kept part must end at 65537.
    const struct {
        const char* legend;
        std::string bytes;
        std::size_t max;
        std::size_t lines;
        bool more;
    } kCases[] = {
        {"more lines than asked", Numbered(20000), 15999, 15999, true},
        {"exactly as many", Numbered(15999), 15999, 15999, false},
        {"exactly as many, no last line end", Numbered(15999).substr(0, Numbered(15999).size() - 2), 15999, 15999,
         false},
        {"fewer", Numbered(10, "\n"), 15999, 10, false},
        {"an over-long line just after the limit is only more",
         Numbered(3) + std::string(200000, 'X') + "\r\n", 3, 3, true},
        {"an empty file", "", 5, 0, false},
        // The kept lines end with a CR LF split between two reads.
        {"a CR LF across the read size", std::string(65535, 'a') + "\r\nb\r\n", 1, 1, true},
        {"lone CRs and LFs", "a\rb\nc\r\rd", 2, 2, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        // Every case writes the same file name, replacing the previous case's bytes.
        const std::string path = Make("job.BDT", c.bytes);
        std::vector<std::string> lines;
        // It starts true, so the cases with nothing left over prove that ReadTextLines sets it to
        // false.
        bool more = true;
        std::string error;
        unsigned long long kept = 0;
        // `kept` receives the byte offset just past the last kept line, where the rest of the file
        // begins.
        ASSERT_TRUE(ReadTextLines(path, c.max, lines, more, error, &kept)) << error;
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(more, c.more);
        EXPECT_EQ(kept, AfterLines(c.bytes, c.lines)) << "where the rest of the file starts";
        std::vector<std::string> whole = SplitTextLines(c.bytes);
        // The expected lines are the first c.lines of the whole split.
        whole.resize(std::min(whole.size(), c.lines));
        EXPECT_EQ(lines, whole);
    }
}

TEST_F(LineFileTest, ReadsOnlyThePartItKeeps) {
    // 16000 lines, then a gigabyte hole that reads as NUL bytes: reading
    // it would take seconds and, held, a gigabyte.
    const std::string path = Make("big.BDT", Numbered(16000));
    const auto before = fs::file_size(path);
    // Extending the file adds 1 GiB that reads as NUL bytes without having been written.
    fs::resize_file(path, before + (1ull << 30));
    std::vector<std::string> lines;
    bool more = false;
    std::string error;
    unsigned long long kept = 0;
    ASSERT_TRUE(ReadTextLines(path, 15999, lines, more, error, &kept)) << error;
    EXPECT_EQ(lines.size(), 15999u);
    EXPECT_EQ(lines.back(), "P15999");
    EXPECT_TRUE(more);
    EXPECT_EQ(kept, Numbered(15999).size());

    TextFileReader reader;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    std::string line;
    for (int i = 0; i < 16000; ++i) ASSERT_TRUE(reader.Next(line, error)) << error;
    // After 16000 lines, all the written text is consumed; the NUL run follows with no line end
    // and forms a single line.
    EXPECT_EQ(reader.Consumed(), before);
    EXPECT_FALSE(reader.Next(line, error));
    EXPECT_EQ(error, "line 16001 is longer than 65536 bytes");
}

TEST_F(LineFileTest, FailuresNameTheirCause) {
    std::vector<std::string> lines;
    bool more;
    std::string error, bytes;
    // The errors are the C library's texts for a missing path and for a directory.
    EXPECT_FALSE(ReadTextLines(dir_ + "/missing", 10, lines, more, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(ReadTextLines(dir_, 10, lines, more, error));
    EXPECT_EQ(error, "Is a directory");
    const std::string longAt7 = Make("long", Numbered(6) + std::string(70000, 'n'));
    EXPECT_FALSE(ReadTextLines(longAt7, 10, lines, more, error));
    EXPECT_EQ(error, "line 7 is longer than 65536 bytes");

    EXPECT_FALSE(ReadTextFile(longAt7, bytes, error));
    EXPECT_EQ(error, "line 7 is longer than 65536 bytes");
    EXPECT_EQ(bytes, "");
    // A last line of exactly 65536 bytes is within the limit, and the file comes back byte for
    // byte.
    const std::string fine = Make("fine", Numbered(6) + std::string(65536, 'n'));
    ASSERT_TRUE(ReadTextFile(fine, bytes, error)) << error;
    EXPECT_EQ(bytes, Numbered(6) + std::string(65536, 'n'));
}

} // namespace
