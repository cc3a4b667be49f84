// Text inputs read line by line with a bound on the length of a line, so a
// file without line ends (or with one line of a gigabyte) cannot fill the
// memory: such a file is refused, naming the line.
//
// Lines end at CR LF, a lone CR or a lone LF, as SplitTextLines splits a
// whole file; a final line end adds no empty line. Bytes are kept as they
// are. Lines are numbered from 1.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The longest line a text input may hold, without its line end.
constexpr std::size_t kMaxTextLineBytes = 65536;

// "line N is longer than 65536 bytes"
std::string LongLineReason(unsigned long long lineNumber);

// Splits text given in pieces of any size into lines. A line that runs past
// the end of a piece waits in a buffer of at most the longest line (by
// default kMaxTextLineBytes); a CR
// that ends a piece may be the first half of a CR LF, so a LF starting the
// next piece is then skipped.
class TextLineSplitter {
public:
    // `maxLine`: the longest line taken (tests and the fuzz target use a
    // small one to reach the refusal without 64 KiB inputs).
    explicit TextLineSplitter(std::size_t maxLine = kMaxTextLineBytes) : maxLine_(maxLine) {}
    // Calls each(std::string_view line) for every line the piece completes.
    // Returns false at a line longer than the limit (LongLine() is then its
    // number) and ignores everything after it.
    template <typename Each>
    bool Feed(std::string_view piece, Each each);
    // The last line when the text does not end with a line end.
    template <typename Each>
    bool Finish(Each each);
    // Lines handed out so far.
    unsigned long long Lines() const { return lines_; }
    // The number of the line that was too long, 0 while none was.
    unsigned long long LongLine() const { return longLine_; }
    // Bytes of input taken up by the lines handed out (line ends included,
    // as far as they have been seen): where the next line starts.
    unsigned long long Consumed() const { return lineStart_; }
    // Where the last line handed out starts.
    unsigned long long LastLineStart() const { return lastLineStart_; }

private:
    bool TooLong() {
        longLine_ = lines_ + 1;
        carry_.clear();
        carry_.shrink_to_fit();
        return false;
    }
    std::size_t maxLine_;
    std::string carry_;
    bool skipLF_ = false;
    unsigned long long lines_ = 0;
    unsigned long long longLine_ = 0;
    unsigned long long fed_ = 0;           // bytes fed before the current piece
    unsigned long long lineStart_ = 0;     // offset of the line not yet handed out
    unsigned long long lastLineStart_ = 0; // offset of the last line handed out
};

template <typename Each>
bool TextLineSplitter::Feed(std::string_view piece, Each each) {
    if (longLine_) return false;
    // An empty piece changes nothing: a CR that ended the piece before may
    // still be the first half of a CR LF.
    if (piece.empty()) return true;
    const char* base = piece.data();
    const char* p = base;
    const char* end = p + piece.size();
    if (skipLF_ && *p == '\n') {
        ++p;
        lineStart_ = fed_ + 1;
    }
    skipLF_ = false;
    while (p < end) {
        const char* q = p;
        // The line ends at the first LF or CR, whichever comes first: the
        // library's memchr finds each many bytes at a time.
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lf ? static_cast<const char*>(lf) : end;
        const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
        q = cr ? static_cast<const char*>(cr) : stop;
        const std::size_t n = static_cast<std::size_t>(q - p);
        if (carry_.size() + n > maxLine_) return TooLong();
        if (q == end) {
            carry_.append(p, n);
            break;
        }
        lastLineStart_ = lineStart_;
        if (carry_.empty()) {
            each(std::string_view(p, n));
        } else {
            carry_.append(p, n);
            each(std::string_view(carry_));
            carry_.clear();
        }
        ++lines_;
        if (*q == '\r') {
            if (q + 1 == end) skipLF_ = true;
            else if (q[1] == '\n') ++q;
        }
        p = q + 1;
        lineStart_ = fed_ + static_cast<unsigned long long>(p - base);
    }
    fed_ += piece.size();
    return true;
}

template <typename Each>
bool TextLineSplitter::Finish(Each each) {
    if (longLine_) return false;
    if (!carry_.empty()) {
        lastLineStart_ = lineStart_;
        each(std::string_view(carry_));
        ++lines_;
        lineStart_ = fed_;
    }
    carry_.clear();
    skipLF_ = false;
    return true;
}

// Reads a text file line by line in pieces.
class TextFileReader {
public:
    TextFileReader() = default;
    ~TextFileReader();
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // False with the system's reason when the file cannot be opened (a
    // folder is refused as "Is a directory").
    bool Open(const std::string& path, std::string& error);
    // The next line into `line`. False at the end of the file (`error`
    // empty) or on a failure (`error` set: the system's reason, or
    // LongLineReason for a line over the limit).
    bool Next(std::string& line, std::string& error);
    // Lines read so far.
    unsigned long long Lines() const { return splitter_.Lines(); }
    // Bytes of the file taken up by the lines read so far, line ends
    // included (a CR LF whose LF has not been looked at yet counts 1).
    unsigned long long Consumed() const { return splitter_.Consumed(); }
    // Where the line Next() gave last starts in the file.
    unsigned long long LineStart() const { return lineStart_; }
    // True once a line over the limit has been met.
    bool MetLongLine() const { return splitter_.LongLine() != 0; }

private:
    bool Fill(std::string& error);
    std::FILE* file_ = nullptr;
    TextLineSplitter splitter_;
    std::vector<char> buffer_;
    std::vector<std::string> ready_;
    std::vector<unsigned long long> starts_; // where each ready line starts
    std::size_t next_ = 0;
    unsigned long long lineStart_ = 0;
    bool ended_ = false;
};

// Reads the first `maxLines` lines of a text file into `lines`; `more` is
// set when the file goes on after them (the rest is not read), and
// `keptBytes` (when given) to the bytes those lines take, line ends
// included: the rest of the file starts there. False with `error` set when
// the file cannot be read or a line is over the limit.
bool ReadTextLines(const std::string& path, std::size_t maxLines, std::vector<std::string>& lines, bool& more,
                   std::string& error, unsigned long long* keptBytes = nullptr);

// The whole file as bytes, refused (LongLineReason) when a line is over the
// limit: for small text inputs such as the settings file, which are then
// split again by their own rules.
bool ReadTextFile(const std::string& path, std::string& bytes, std::string& error);
