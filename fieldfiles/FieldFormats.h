// Other instruments' field files: one module per format behind one table,
// as GDAL registers its drivers. Each format has a key (the command line's
// -f), a label, the extensions its files usually carry, a test of the
// content and a reader that turns the file's lines into neutral records
// (fieldfiles/FieldRecord.h) and notices.
//
// Readers take the file a line at a time and hand each record on as soon as
// it is complete, so a file of millions of records is read in flat memory.
// A word, record or unit a reader does not know is never read as something
// else: it is named in a notice (line number and word index or record type).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fieldfiles/FieldRecord.h"

using FieldRecordSink = std::function<void(const FieldRecord&)>;

// What a reader could not read, alike things gathered into one notice that
// names where the first one was and how many more there were:
//   "line 3, word 5: word index 51 not read (and 999 more like it)"
class FieldNotices {
public:
    // `what` is the kind of thing left ("word index 51 not read"); `where`
    // is only made for the first of its kind.
    void Add(const std::string& what, unsigned long long line, const std::string& where = std::string());
    void Add(const std::string& what, unsigned long long line, int word);
    // Counts one more of a kind already told and returns true; false when
    // `what` is new (then Add it, with its place): saves making the place's
    // text for every one of many alike.
    bool Again(std::string_view what);
    // Every notice, in the order their kinds first came.
    std::vector<std::string> Texts() const;
    bool Empty() const { return order_.empty(); }

private:
    struct Kind {
        std::string first;
        unsigned long long more = 0;
    };
    std::map<std::string, Kind, std::less<>> kinds_;
    std::vector<std::string> order_;
};

class FieldReader {
public:
    virtual ~FieldReader() = default;
    // One line of the file without its line end; lines are numbered from 1.
    virtual void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) = 0;
    // After the last line: what is still held goes out.
    virtual void Finish(const FieldRecordSink& sink) { (void)sink; }
    // A word on the file as a whole for the listing's head ("GSI-16 words").
    virtual std::string Summary() const { return std::string(); }
    FieldNotices notices;
};

// How sure a format is that bytes are its own.
enum class FieldMatch {
    No,
    Maybe,         // could be (the listing may try it when asked)
    Unmistakable,  // read as this format without -f
};

struct FieldFormat {
    std::string key;        // "gsi"
    std::string label;      // "Leica GSI-8/GSI-16"
    std::string extensions; // "gsi" ("gsi raw"): without dots, blank-separated
    // Looks at the start of the file (up to kFieldIdentifyBytes).
    std::function<FieldMatch(std::string_view head)> identify;
    std::function<std::unique_ptr<FieldReader>()> reader;
};

// Bytes of the file's start the content tests look at.
constexpr std::size_t kFieldIdentifyBytes = 4096;

// Every format, in the order they are tried.
const std::vector<FieldFormat>& FieldFormats();
const FieldFormat* FindFieldFormat(std::string_view key);
// The keys in table order.
std::vector<std::string> FieldFormatKeys();
// "gsi (Leica GSI-8/GSI-16), sdr (Sokkia SDR33), ..." for messages and --help.
std::string FieldFormatList();

// The one format whose test calls the bytes unmistakably its own, or
// nullptr when none does (or, which no file should make happen, several).
const FieldFormat* IdentifyFieldFile(std::string_view head);

// A whole file in memory read by `format`'s reader: its records, notices
// and summary. For tests, the fuzz targets and small files; tslink-cli
// reads in pieces through FieldFileReader.
struct FieldFile {
    std::vector<FieldRecord> records;
    std::vector<std::string> notices;
    std::string summary;
};
FieldFile ReadFieldBytes(const FieldFormat& format, std::string_view bytes);

// A field file read in pieces of any size: lines split as every text input
// of the program is split (CR LF, CR or LF), each record handed to `sink`
// as it is complete.
class FieldFileReader {
public:
    FieldFileReader(const FieldFormat& format, FieldRecordSink sink);
    ~FieldFileReader();
    FieldFileReader(const FieldFileReader&) = delete;
    FieldFileReader& operator=(const FieldFileReader&) = delete;
    // False at a line longer than kMaxTextLineBytes, whose number is then
    // LongLine().
    bool Feed(std::string_view piece);
    bool Finish();
    unsigned long long LongLine() const;
    std::vector<std::string> Notices() const;
    std::string Summary() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
