// Whole-file reading and careful writing.
//
// Every file tslink writes (job, measurement, text, export, settings) goes
// through AtomicFileWriter / WriteFileAtomic, which saves as a careful
// editor does:
//   - a symbolic link is followed and its target written (the link stays);
//   - a regular file is written to a temporary file in the target's folder,
//     flushed to the disk and renamed over the target, so a failure at any
//     point leaves the old file exactly as it was; the new file keeps the
//     old one's mode, owner and group (a new file gets 0666 less the umask);
//   - a regular file whose owner or group the new file cannot be given (a
//     file of another user, saved by a normal user) is written in place, so
//     it keeps them;
//   - a FIFO, a character or block device and the standard streams
//     (/dev/stdout, /dev/stderr, /dev/fd/N) are written in place;
//   - a read-only file, or a file in a folder the user may not write, is
//     refused before anything is written: "PATH is read-only", naming the
//     file or the folder. The superuser may write past permission bits, so
//     for it a file without any write bit counts as read-only.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file. On failure returns false and sets `error` to the
// system's reason (e.g. "No such file or directory").
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Replaces `path` with `bytes` as described above. On failure returns false,
// leaves any existing regular file untouched, removes the temporary file and
// sets `error` to the system's reason or to "X is read-only".
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string& error);

// WriteFileAtomic piece by piece, for outputs too large to hold whole:
// Open() resolves the target, refuses a read-only one and makes the
// temporary file (or opens the target when it is written in place), Write()
// appends, Commit() flushes and renames it over the target. Destroying a
// writer that was not committed removes the temporary file and leaves the
// target as it was.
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
    // The file written once Open() has succeeded: Path() with its links
    // resolved. True when it is written in place rather than replaced.
    const std::string& Target() const { return target_; }
    bool InPlace() const { return inPlace_; }

private:
    bool Fail(int err, std::string& error);
    bool OpenInPlace(int flags, std::string& error);
    std::string path_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool inPlace_ = false;
    bool regular_ = false;
    bool cutAtCommit_ = false; // in place over an old file: truncate at Commit()
};

// True when `output` and `input` are the same regular file: the same path,
// a symbolic link to it, or another hard link (same device and inode). A
// missing output is never the input. Checked before anything is read, so a
// conversion cannot overwrite its own input. /dev/stdin and /dev/stdout name
// whatever the standard streams are redirected to.
bool IsSameFile(const std::string& input, const std::string& output);

// What tells whether a file was written since a moment: its time of last
// change and its size. `exists` false for a file that is not there.
struct FileStamp {
    bool exists = false;
    long long modified = 0; // in the file system's own ticks
    unsigned long long size = 0;
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && modified == o.modified && size == o.size;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp ReadFileStamp(const std::string& path);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of saves in
// progress before they end the program. Only signals whose action is the
// default (ending the program) are taken over; a handler installed later
// (for instance one that cancels a transfer) replaces this one, and its save
// then runs to its end as usual. Call once at start-up.
void InstallSaveSignalCleanup();

// A file opened for reading, at any offset when it is a regular file.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with the system's reason; a folder is refused ("Is a directory").
    bool Open(const std::string& path, std::string& error);
    // Reads from a copy of descriptor `fd` (0: standard input).
    bool OpenDescriptor(int fd, std::string& error);
    bool IsRegular() const { return regular_; }
    // The size of a regular file when it was opened.
    unsigned long long Size() const { return size_; }
    // Reads exactly `size` bytes at `offset` of a regular file; a file that
    // has shrunk since is an error ("the file changed while it was read").
    bool ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error);
    // Reads on from where the last read ended (for a pipe or a terminal):
    // the number of bytes read, 0 at the end, -1 on failure.
    long ReadSome(void* data, std::size_t size, std::string& error);

private:
    bool Described(std::string& error);
    int fd_ = -1;
    bool regular_ = false;
    unsigned long long size_ = 0;
};

// A nameless scratch file in the system's temporary folder, gone when it is
// closed or the program ends, however it ends. For data too large to hold
// in memory.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Open(std::string& error);
    bool WriteAt(unsigned long long offset, const void* data, std::size_t size, std::string& error);
    // Reads exactly `size` bytes; a short file is an error.
    bool ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error);

private:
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
