// Whole-file reading and atomic writing.
//
// Every file tslink writes (job, measurement, text, export, settings) goes
// through WriteFileAtomic: the bytes are written to a temporary file in the
// same folder, flushed to the disk and renamed over the target, so a failure
// at any point leaves the old file exactly as it was.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file. On failure returns false and sets `error` to the
// system's reason (e.g. "No such file or directory").
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Replaces `path` with `bytes` atomically. On failure returns false, leaves
// any existing file untouched, removes the temporary file and sets `error`
// to the system's reason. A new file gets the usual permissions (0666 less
// the umask); a replaced file keeps its permissions.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string& error);

// WriteFileAtomic piece by piece, for outputs too large to hold whole:
// Open() makes the temporary file beside `path`, Write() appends, Commit()
// flushes it to the disk and renames it over `path`. Destroying a writer
// that was not committed removes the temporary file and leaves `path` as
// it was.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(std::string& error);
    bool Write(const char* data, std::size_t size, std::string& error);
    bool Write(const std::string& bytes, std::string& error) { return Write(bytes.data(), bytes.size(), error); }
    bool Commit(std::string& error);
    const std::string& Path() const { return path_; }

private:
    bool Fail(int err, std::string& error);
    std::string path_;
    std::string temp_;
    int fd_ = -1;
};

// The system calls WriteFileAtomic makes, replaceable so tests can make any
// step fail (fault injection). Each returns what its POSIX namesake returns
// and sets errno on failure.
struct FileWriteOps {
    int (*openTemp)(char* pathTemplate);                        // mkstemp
    long (*write)(int fd, const void* data, std::size_t size);  // write
    int (*sync)(int fd);                                        // fsync
    int (*close)(int fd);                                       // close
    int (*rename)(const char* from, const char* to);            // rename
};

// The operations in use; SetFileWriteOps(nullptr) restores the real ones.
const FileWriteOps& CurrentFileWriteOps();
void SetFileWriteOps(const FileWriteOps* ops);
