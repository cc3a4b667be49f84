// Where tslink-cli's commands read and write: a file named on the command
// line, or standard input / output when the name is "-" (an output not
// given at all also goes to standard output for the commands that allow it).
// Files are written as every tslink file is (records/FileIO.h): a failure
// leaves an old file as it was.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "job/OutputGuard.h"
#include "records/FileIO.h"

// "-": standard input or standard output.
bool IsStdStream(const std::string& path);

// The name to put in a message: the path, or "standard input"/"standard
// output" for "-" (and for an output not given).
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

// Standard input and output carry bytes, never text-mode line ends (on
// Windows they would turn CR LF into CR CR LF). Called once by main().
void UseBinaryStdio();

// Reads the first `maxLines` lines of a text input as SplitTextLines splits
// them (the rest is not read), refusing a line longer than
// kMaxTextLineBytes by its number, so memory stays flat whatever the file
// holds.
bool ReadInputLines(const std::string& path, std::size_t maxLines, std::vector<std::string>& lines,
                    std::string& error);

// True, after saying so, when the output is the input (the same regular
// file by path, link or hard link, or standard output redirected onto it):
// writing would replace the input while it is still being read. Checked
// before the input is opened. A command that reads more files (a code
// table, the rest of a Shapefile) passes them in `moreInputs`; one that
// writes several (a Shapefile's set) passes them all in `outputs` (the
// output itself first, ExportedFiles), each checked against every input.
bool OutputIsInput(const char* command, const std::string& input, const std::string& output,
                   const std::vector<GuardedFile>& moreInputs = {}, const std::vector<std::string>& outputs = {});

// An input read in pieces: a file, or standard input for "-".
class InputStream {
public:
    InputStream() = default;
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    bool Open(const std::string& path, std::string& error);
    // Reads up to `size` bytes; 0 at the end or on an error (then `error`
    // is set).
    std::size_t Read(char* data, std::size_t size, std::string& error);

private:
    std::FILE* file_ = nullptr;
    bool own_ = false;
};

// An output written in pieces: standard output for "-" or an empty path,
// else the file through AtomicFileWriter (it replaces the old file when
// Commit() succeeds, and only then).
class OutputStream {
public:
    explicit OutputStream(const std::string& path);

    bool Open(std::string& error);
    bool Write(std::string_view bytes, std::string& error);
    bool Commit(std::string& error);

private:
    bool toStdout_;
    AtomicFileWriter file_;
};

// The whole output at once, as OutputStream writes it.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error);
