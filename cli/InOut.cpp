/*
 * Implements the "-" convention and the byte streams behind every command's input and output.
 * InputStream wraps a FILE* and closes it only when it opened it itself. OutputStream either
 * writes to stdout directly or goes through AtomicFileWriter, which puts the file in place only at
 * Commit. The expected order is Open, then Read or Write, then Commit. WriteOutput and
 * ReadInputLines are built on these streams, and OutputIsInput maps "-" and an absent output to
 * /dev paths so that redirected standard streams can be compared with named files.
 */
#include "cli/InOut.h"

#include "cli/CommandLine.h"
#include "job/OutputGuard.h"
#include "records/LineReader.h"
#include "records/Utf8Path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// strerror text for an errno value; callers take errno right after the failing call, before
// anything else can overwrite it.
std::string Reason(int err) { return std::strerror(err); }

} // namespace

bool IsStdStream(const std::string& path) { return path == "-"; }

std::string InputName(const std::string& path) { return IsStdStream(path) ? "standard input" : path; }

std::string OutputName(const std::string& path) {
    // An empty output path also means standard output, while InputName treats only "-" as a
    // standard stream.
    return path.empty() || IsStdStream(path) ? "standard output" : path;
}

void UseBinaryStdio() {
#ifdef _WIN32
    // Turns off CR LF translation on both descriptors; other systems already pass bytes through
    // unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

InputStream::~InputStream() {
    // own_ is false for stdin, so the destructor never closes the process's standard input.
    if (file_ && own_) std::fclose(file_);
}

bool InputStream::Open(const std::string& path, std::string& error) {
    if (IsStdStream(path)) {
        file_ = stdin;
        own_ = false;
        return true;
    }
    // A folder opens as a stream on Linux but has no bytes to give.
    std::error_code ec;
    // The error_code overload never throws; for a missing path it returns false, and fopen below
    // then reports the real errno.
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        error = Reason(EISDIR);
        return false;
    }
    file_ = OpenFileUtf8(path, "rb");
    if (!file_) {
        error = Reason(errno);
        return false;
    }
    own_ = true;
    return true;
}

// fread gives 0 both at the end and on an error; ferror tells them apart, so `error` stays empty
// at a clean end of input.
std::size_t InputStream::Read(char* data, std::size_t size, std::string& error) {
    std::size_t n = std::fread(data, 1, size, file_);
    if (n == 0 && std::ferror(file_)) error = Reason(errno);
    return n;
}

OutputStream::OutputStream(const std::string& path)
    : toStdout_(path.empty() || IsStdStream(path)), file_(toStdout_ ? std::string() : path) {}

bool OutputStream::Open(std::string& error) { return toStdout_ || file_.Open(error); }

bool OutputStream::Write(std::string_view bytes, std::string& error) {
    if (!toStdout_) return file_.Write(bytes.data(), bytes.size(), error);
    // A short fwrite counts as a failure; an empty write skips the call.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        error = Reason(errno);
        return false;
    }
    return true;
}

bool OutputStream::Commit(std::string& error) {
    // For stdout, committing is a flush, so stdio's buffer reaches the pipe or file before success
    // is reported.
    if (!toStdout_) return file_.Commit(error);
    if (std::fflush(stdout) != 0) {
        error = Reason(errno);
        return false;
    }
    return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error) {
    // A named file is written in one atomic call; only stdout goes through OutputStream, which
    // needs no Open.
    if (!path.empty() && !IsStdStream(path)) return WriteFileAtomic(path, bytes, error);
    OutputStream out(path);
    return out.Write(bytes, error) && out.Commit(error);
}

bool ReadInputLines(const std::string& path, std::size_t maxLines, std::vector<std::string>& lines,
                    std::string& error) {
    lines.clear();
    InputStream in;
    if (!in.Open(path, error)) return false;
    TextLineSplitter splitter;
    // One 64 KiB block can yield many lines, so lines past maxLines are dropped here as well as by
    // the loop.
    auto take = [&](std::string_view line) {
        if (lines.size() < maxLines) lines.emplace_back(line);
    };
    char buffer[1 << 16];
    // Reading stops once maxLines are held; for example, with maxLines 10 and a first block
    // holding twenty lines, there is one Read and the rest of the file is never touched.
    while (lines.size() < maxLines) {
        const std::size_t n = in.Read(buffer, sizeof buffer, error);
        if (n == 0) break;
        if (!splitter.Feed(std::string_view(buffer, n), take)) {
            error = LongLineReason(splitter.LongLine());
            return false;
        }
    }
    if (!error.empty()) return false;
    // Finish hands on a last line that has no line end; this is skipped when the quota is already
    // full.
    if (lines.size() < maxLines) splitter.Finish(take);
    return true;
}

bool OutputIsInput(const char* command, const std::string& input, const std::string& output,
                   const std::vector<GuardedFile>& moreInputs, const std::vector<std::string>& outputs) {
    const std::string in = IsStdStream(input) ? "/dev/stdin" : input;
    const std::string out = output.empty() || IsStdStream(output) ? "/dev/stdout" : output;
    std::vector<GuardedFile> inputs{{in, "the input file " + InputName(input)}};
    inputs.insert(inputs.end(), moreInputs.begin(), moreInputs.end());
    std::vector<GuardedFile> written = OutputFiles(outputs.empty() ? std::vector<std::string>{out} : outputs,
                                                   OutputName(output));
    // Relies on OutputFiles returning at least one entry; the first is checked as out, so a "-" or
    // empty output is compared as /dev/stdout.
    written.front().path = out;
    const std::string reason = OutputIsInputReason(inputs, written);
    // The message is printed here, so callers only need to return.
    if (reason.empty()) return false;
    PrintError(command, reason);
    return true;
}
