// CSV files as spreadsheets and other survey software write them: a byte
// order mark, a header line, quoted items, semicolons with decimal commas;
// and the files that imported correctly before, which keep their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/String_func.h"

namespace {

const InterchangeFormat& Csv() { return *FindInterchangeFormat("csv"); }

struct Imported {
    std::string job; // what tslink-cli import writes
    std::vector<std::string> notices;
};

// The file through the command line's path, fed in pieces of `piece`
// bytes, checked against the window's path (every line converted, then
// rebuilt) on the way.
Imported Import(const std::string& bytes, std::size_t piece = 1 << 20) {
    JobImport job(Csv());
    Imported r;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        job.Feed(std::string_view(bytes).substr(at, piece), r.job);
    job.Finish(r.job);
    r.notices = job.Notices();
    std::vector<std::string> windowNotices;
    const std::vector<std::string> lines = ImportTextLines(Csv(), SplitTextLines(bytes), &windowNotices);
    EXPECT_EQ(JoinLinesCRLF(RebuildCoordLines(lines)), r.job) << "the window and the command line differ";
    EXPECT_EQ(windowNotices, r.notices);
    return r;
}

std::string Job(const std::vector<std::vector<std::string>>& records) {
    std::string out;
    for (const auto& f : records) out += MakeCoordLine(f[0], f[4], f[1], f[2], f[3]) + "\r\n";
    return out;
}

} // namespace

TEST(CsvImport, WhatSpreadsheetsWrite) {
    const struct {
        const char* legend;
        std::string file;
        std::string job;
        std::vector<std::string> notices;
    } cases[] = {
        {"byte order mark dropped", "\xEF\xBB\xBFP1,100.5,200.25,12.0,TREE\r\n",
         Job({{"P1", "100.5", "200.25", "12.0", "TREE"}}), {}},
        {"header skipped and named", "PT,N,E,Z,CODE\r\nP1,1,2,3,C\r\n", Job({{"P1", "1", "2", "3", "C"}}),
         {"line 1 is a header, skipped: PT,N,E,Z,CODE"}},
        {"header after a byte order mark, no Z column", "\xEF\xBB\xBF\"Point\",\"Northing\",\"Easting\"\nP1,1,2\n",
         Job({{"P1", "1", "2", "0.000", ""}}), {"line 1 is a header, skipped: \"Point\",\"Northing\",\"Easting\""}},
        {"quoted commas and quotes", "\"Pt, 1\",\"1.5\",\"2.5\",\"3\",\"a \"\"b\"\", c\"\r\n",
         Job({{"Pt, 1", "1.5", "2.5", "3", "a \"b\", c"}}), {}},
        {"semicolons and decimal commas", "P1;100,5;200,25;12,0;Baum gross\r\nP2;1;-2,75;;\r\n",
         Job({{"P1", "100.5", "200.25", "12.0", "Baum gro"}, {"P2", "1", "-2.75", "0.000", ""}}), {}},
        {"semicolon header, quoted semicolon", "Punkt;Rechtswert;Hochwert\r\n\"P;1\"; 1,5 ; 2\r\n",
         Job({{"P;1", "1.5", "2", "0.000", ""}}), {"line 1 is a header, skipped: Punkt;Rechtswert;Hochwert"}},
        {"semicolon file: a comma that is no decimal comma stays", "P1;1,5;2,5;3\r\nP2;1;2;1,234,5\r\n",
         Job({{"P1", "1.5", "2.5", "3", ""}, {"P2", "1", "2", "1,234,5", ""}}), {}},
        {"numbers with commas first: the program's own rule", "P1;1;2;1,234,5\r\n",
         Job({{"P1;1;2;1", "234", "5", "0.000", ""}}), {}},
        {"a header names the separator of the numbers below it", "A;B;C\r\nP1,1,2\r\n",
         Job({{"P1", "1", "2", "0.000", ""}}), {"line 1 is a header, skipped: A;B;C"}},
        {"only the first line can be a header", "P1,1,2\r\nPT,N,E\r\n",
         Job({{"P1", "1", "2", "0.000", ""}, {"PT", "N", "E", "0.000", ""}}), {}},
        {"numbers by the comma rule keep that rule", "A;B;C;D,2,3,Z\r\n", Job({{"A;B;C;D", "2", "3", "Z", ""}}),
         {}},
        {"a first line with one number is no header", "P1,1,north\r\n",
         Job({{"P1", "1", "north", "0.000", ""}}), {}},
        {"a first line without coordinates is no header", "P1\r\nP2,1,2\r\n",
         Job({{"P1", "0.000", "0.000", "0.000", ""}, {"P2", "1", "2", "0.000", ""}}), {}},
        {"a header alone", "PT,N,E\r\n", "", {"line 1 is a header, skipped: PT,N,E"}},
        {"a control byte in a header is shown escaped", std::string("PT\x1b,N,E\r\n"), "",
         {"line 1 is a header, skipped: PT\\x1B,N,E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
            const Imported r = Import(c.file, piece);
            EXPECT_EQ(r.job, c.job);
            EXPECT_EQ(r.notices, c.notices);
        }
    }
}

// Every CSV file in tests/data that imported correctly before (its first
// line a record whose N and E are numbers, by the program's own rule)
// imports byte for byte as before.
TEST(CsvImport, FixturesKeepTheirBytes) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TSLINK_TEST_DATA)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || (path.size() < 4 || (path.substr(path.size() - 4) != ".csv" &&
                                                               path.substr(path.size() - 4) != ".CSV")))
            continue;
        std::string bytes, error;
        ASSERT_TRUE(ReadWholeFile(path, bytes, error)) << error;
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) continue;
        const std::vector<std::string> lines = SplitTextLines(bytes);
        const std::vector<std::string> items = lines.empty() ? std::vector<std::string>() : SplitCsvItems(lines[0]);
        if (items.size() < 3 || !IsNumberText(items[1]) || !IsNumberText(items[2])) continue;
        ++files;
        EXPECT_EQ(Import(bytes).job, ImportFileToJobBytes(bytes, ImportFormat::Csv)) << path;
    }
    EXPECT_GT(files, 0);
}

// Generated files: any lines at all after a first line that is a record
// with comma-separated numbers import exactly as before.
TEST(CsvImport, GeneratedFilesKeepTheirBytes) {
    std::mt19937 rng(20240601);
    const std::vector<std::string> pieces = {"P1", "100.5", "-2", "1e3", ",", ",", ";", "\"", "\"\"", " ", "\t",
                                             "12,5", "abc", "\xB5\xE3", "\xEF\xBB\xBF", "\r\n", "\n", "\r", ".",
                                             "PT", "N", "E", "Z", "CODE", "0", "", "x y"};
    const std::vector<std::string> firstLines = {"P1,1,2", "P1,1,2,3,C", "\"P1\",\"1\",\"2\"", " P1 , 1 , 2 , 3",
                                                 "P1,+1,.5,-3e2", "P1", "", "P1,1,2,z", "A;B;C,1,2,z",
                                                 "P1 1 2 ;x"};
    for (int n = 0; n < 2000; ++n) {
        std::string bytes = firstLines[rng() % firstLines.size()] + "\r\n";
        const int count = static_cast<int>(rng() % 40);
        for (int k = 0; k < count; ++k) bytes += pieces[rng() % pieces.size()];
        ASSERT_EQ(Import(bytes, 1 + rng() % 17).job, ImportFileToJobBytes(bytes, ImportFormat::Csv)) << bytes;
    }
}
