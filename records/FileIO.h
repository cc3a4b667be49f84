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
