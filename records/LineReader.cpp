/*
 * Reads text files in 64 KiB pieces through TextLineSplitter, so no line longer than
 * kMaxTextLineBytes is ever held. TextFileReader::Next hands out lines from a batch that Fill
 * builds by reading pieces until at least one line is complete or the file ends, keeping each
 * line's start offset beside it. ReadTextLines stops after the requested count and reads one line
 * more to learn whether the file goes on. ReadTextFile keeps the whole file but still feeds the
 * splitter, so an overlong line refuses it.
 */
#include "records/LineReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "records/Utf8Path.h"

namespace {

constexpr std::size_t kPiece = 1 << 16;

std::string SystemReason(int err) {
    const char* text = std::strerror(err);
    return text ? std::string(text) : std::string("unknown error");
}

// Opens a file for reading in binary; a folder is refused with the
// system's reason (it opens as a stream on Linux but has no bytes).
std::FILE* OpenForReading(const std::string& path, std::string& error) {
    std::error_code ec;
    // The error_code overload does not throw; when the check fails it gives false, and the open
    // below reports the reason instead.
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        error = SystemReason(EISDIR);
        return nullptr;
    }
    std::FILE* f = OpenFileUtf8(path, "rb");
    if (!f) error = OpenFailureReason(errno);
    return f;
}

} // namespace

std::string LongLineReason(unsigned long long lineNumber) {
    return "line " + std::to_string(lineNumber) + " is longer than " + std::to_string(kMaxTextLineBytes) +
           " bytes";
}

TextFileReader::~TextFileReader() {
    if (file_) std::fclose(file_);
}

bool TextFileReader::Open(const std::string& path, std::string& error) {
    error.clear();
    file_ = OpenForReading(path, error);
    if (!file_) return false;
    buffer_.resize(kPiece);
    return true;
}

bool TextFileReader::Fill(std::string& error) {
    // Fill runs only once every ready line was handed out, so clearing loses nothing.
    ready_.clear();
    starts_.clear();
    next_ = 0;
    auto take = [this](std::string_view line) {
        ready_.emplace_back(line);
        // LastLineStart is read inside the callback, while it still names the line being handed
        // over.
        starts_.push_back(splitter_.LastLineStart());
    };
    // One piece may complete no line at all, when a line spans pieces, so reading continues until
    // a line is ready.
    while (ready_.empty() && !ended_) {
        std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (n == 0) {
            if (std::ferror(file_)) {
                error = SystemReason(errno);
                return false;
            }
            ended_ = true;
            // Finish hands over a last line with no line end; ended_ then stops further reads, so
            // later calls see the end.
            splitter_.Finish(take);
            break;
        }
        if (!splitter_.Feed(std::string_view(buffer_.data(), n), take)) {
            // Lines completed earlier in the same piece are dropped with the refusal.
            ready_.clear();
            error = LongLineReason(splitter_.LongLine());
            return false;
        }
    }
    return true;
}

bool TextFileReader::Next(std::string& line, std::string& error) {
    error.clear();
    if (!file_) {
        error = SystemReason(EBADF);
        return false;
    }
    if (next_ == ready_.size() && !Fill(error)) return false;
    if (next_ == ready_.size()) return false; // the end
    lineStart_ = starts_[next_];
    // swap moves the line out without copying; the emptied slot goes at the next Fill.
    line.swap(ready_[next_++]);
    return true;
}

bool ReadTextLines(const std::string& path, std::size_t maxLines, std::vector<std::string>& lines, bool& more,
                   std::string& error, unsigned long long* keptBytes) {
    lines.clear();
    more = false;
    TextFileReader reader;
    if (!reader.Open(path, error)) return false;
    std::string line;
    while (lines.size() < maxLines) {
        if (!reader.Next(line, error)) {
            // At the end Consumed covers every line read, an unterminated last one included.
            if (keptBytes) *keptBytes = reader.Consumed();
            return error.empty();
        }
        lines.push_back(std::move(line));
    }
    // One more line says whether the file goes on, and where the rest
    // starts; a line over the limit there is past what was asked for, so it
    // only means "more".
    if (reader.Next(line, error)) {
        more = true;
        // The extra line's start is where the unkept rest begins: maxLines 2 over "a\nb\nc\n"
        // gives 4.
        if (keptBytes) *keptBytes = reader.LineStart();
    } else {
        if (!error.empty()) {
            // A read failure other than an overlong line is still an error.
            if (!reader.MetLongLine()) return false;
            more = true;
            error.clear();
        }
        if (keptBytes) *keptBytes = reader.Consumed();
    }
    return true;
}

bool ReadTextFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    std::FILE* f = OpenForReading(path, error);
    if (!f) return false;
    TextLineSplitter splitter;
    std::vector<char> buffer(kPiece);
    auto ignore = [](std::string_view) {};
    for (;;) {
        std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n == 0) {
            const bool failed = std::ferror(f) != 0;
            // errno is saved before fclose, which may change it.
            const int err = errno;
            std::fclose(f);
            if (failed) {
                error = SystemReason(err);
                return false;
            }
            return true;
        }
        if (!splitter.Feed(std::string_view(buffer.data(), n), ignore)) {
            std::fclose(f);
            bytes.clear();
            error = LongLineReason(splitter.LongLine());
            return false;
        }
        // A piece is kept only after the splitter accepted it; on refusal everything kept is
        // cleared, so a failed read returns no bytes.
        bytes.append(buffer.data(), n);
    }
}
