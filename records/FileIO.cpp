#include "records/FileIO.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#else
#include <io.h>
#include <share.h>
#include <windows.h>
#endif

#include "records/Utf8Path.h"

namespace {

#ifndef _WIN32
int RealOpenTemp(char* pathTemplate) { return ::mkstemp(pathTemplate); }
long RealWrite(int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); }
int RealSync(int fd) { return ::fsync(fd); }
int RealClose(int fd) { return ::close(fd); }
#else
// Opens a new file by a UTF-8 template ending in XXXXXX, which is filled
// in (with ASCII, so the template keeps its length).
int OpenNewFile(char* pathTemplate, int flags) {
    std::wstring wide = WideFromUtf8(pathTemplate);
    if (_wmktemp_s(&wide[0], wide.size() + 1) != 0) return -1;
    const std::string name = Utf8FromWide(wide);
    if (name.size() != std::strlen(pathTemplate)) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(pathTemplate, name.c_str(), name.size());
    int fd = -1;
    if (_wsopen_s(&fd, wide.c_str(), flags | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
}
int RealOpenTemp(char* pathTemplate) { return OpenNewFile(pathTemplate, _O_WRONLY); }
long RealWrite(int fd, const void* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
}
int RealSync(int fd) { return _commit(fd); }
int RealClose(int fd) { return _close(fd); }
#endif

#ifdef _WIN32
// True when another program holds the file open without letting it be
// replaced (a spreadsheet, an editor): Windows then refuses a rename over it
// as "access denied", which a read-only file gives too.
bool HeldByAnotherProgram(const char* name) {
    HANDLE h = ::CreateFileW(WideFromUtf8(name).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}
#endif

int RealRename(const char* from, const char* to) {
#ifndef _WIN32
    return std::rename(from, to);
#else
    // Replaces the old file in one step, as rename() does on POSIX.
    if (::MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD err = ::GetLastError();
    errno = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? EBUSY
            : err == ERROR_ACCESS_DENIED                                  ? (HeldByAnotherProgram(to) ? EBUSY : EACCES)
            : err == ERROR_PATH_NOT_FOUND || err == ERROR_FILE_NOT_FOUND  ? ENOENT
            : err == ERROR_DISK_FULL                                      ? ENOSPC
                                                                          : EIO;
    return -1;
#endif
}

// Removes a file by its UTF-8 name.
void RemoveFile(const std::string& name) {
#ifndef _WIN32
    ::remove(name.c_str());
#else
    ::_wremove(WideFromUtf8(name).c_str());
#endif
}

const FileWriteOps kRealOps{RealOpenTemp, RealWrite, RealSync, RealClose, RealRename};
const FileWriteOps* g_ops = &kRealOps;

std::string SystemReason(int err) {
#ifdef _WIN32
    // A file another program holds (RealRename): said as the reading of an
    // input held so says it (OpenFailureReason).
    if (err == EBUSY) return "the file is in use by another program";
#endif
    const char* text = std::strerror(err);
    return text ? std::string(text) : std::string("unknown error");
}

std::string::size_type LastSeparator(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
#ifdef _WIN32
    std::string::size_type backslash = path.find_last_of('\\');
    if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash)) slash = backslash;
#endif
    return slash;
}

// The folder part of `path` with its separator ("" for a bare name).
std::string FolderPrefix(const std::string& path) {
    std::string::size_type slash = LastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads or writes exactly `size` bytes at `offset` of `fd`.
bool ReadAllAt(int fd, unsigned long long offset, void* data, std::size_t size, std::string& error) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
#ifndef _WIN32
        ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
#else
        long n = -1;
        if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0)
            n = _read(fd, p, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            error = SystemReason(errno);
            return false;
        }
        if (n == 0) {
            error = "the file changed while it was read";
            return false;
        }
        p += n;
        offset += static_cast<unsigned long long>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAllAt(int fd, unsigned long long offset, const void* data, std::size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
#ifndef _WIN32
        ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
#else
        long n = -1;
        if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0)
            n = _write(fd, p, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            error = SystemReason(errno);
            return false;
        }
        if (n == 0) {
            error = SystemReason(ENOSPC);
            return false;
        }
        p += n;
        offset += static_cast<unsigned long long>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Temporary files of saves in progress, for the signal handler: fixed slots
// that the handler can read without taking a lock or allocating.

constexpr int kTempSlots = 16;
constexpr std::size_t kTempNameMax = 4096;

struct TempSlot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 names a file to remove
    char name[kTempNameMax];
};
TempSlot g_tempSlots[kTempSlots];

int RegisterTemp(const std::string& name) {
    if (name.size() >= kTempNameMax) return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        int expected = 0;
        if (g_tempSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_tempSlots[i].name, name.c_str(), name.size() + 1);
            g_tempSlots[i].state.store(2);
            return i;
        }
    }
    return -1; // more saves at once than slots: this one is not cleaned up
}

void UnregisterTemp(int& slot) {
    if (slot >= 0) g_tempSlots[slot].state.store(0);
    slot = -1;
}

#ifndef _WIN32
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnSaveSignal(int sig) {
    const int savedErrno = errno;
    for (TempSlot& s : g_tempSlots)
        if (s.state.load() == 2) ::unlink(s.name);
    // Then the default action: the signal is blocked while this handler
    // runs, so raising it again ends the program as soon as it returns.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

// Blocks the cleanup signals in this thread while a temporary file is made
// and registered, so none can end the program between the two.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kCleanupSignals) sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~CleanupSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// ---------------------------------------------------------------------------
// Save targets

// The descriptor a standard-stream name stands for (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. Such a name is written
// through the descriptor the program already has, so a shell redirection
// (`> file`, `>> log`, a pipe) is honoured as it was set up.
int StreamAlias(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t n = std::strlen(prefix);
        if (path.size() > n && path.size() <= n + 9 && path.compare(0, n, prefix) == 0) {
            int fd = 0;
            for (std::size_t i = n; i < path.size(); ++i) {
                if (path[i] < '0' || path[i] > '9') return -1;
                fd = fd * 10 + (path[i] - '0');
            }
            return fd;
        }
    }
    return -1;
}

// Follows symbolic links from `path` to the file they end at (which need
// not exist yet). Stops early at a standard-stream name (`alias` >= 0).
bool ResolveSaveTarget(const std::string& path, std::string& target, int& alias, std::string& error) {
    target = path;
    for (int hops = 0;; ++hops) {
        alias = StreamAlias(target);
        if (alias >= 0) return true;
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return true; // a new file (or a dangling link's target)
            error = SystemReason(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        if (hops == 40) {
            error = SystemReason(ELOOP);
            return false;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n;
        for (;;) {
            n = ::readlink(target.c_str(), buf.data(), buf.size());
            if (n < 0) {
                error = SystemReason(errno);
                return false;
            }
            if (static_cast<std::size_t>(n) < buf.size()) break;
            buf.resize(buf.size() * 2);
        }
        std::string next(buf.data(), static_cast<std::size_t>(n));
        target = next[0] == '/' ? next : FolderPrefix(target) + next;
    }
}

bool IsPermissionError(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The folder a file lives in, as the user would recognise it.
std::string FolderForMessage(const std::string& path) {
    std::string prefix = FolderPrefix(path);
    if (prefix.empty()) {
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        return ec ? std::string(".") : cwd;
    }
    if (prefix.size() > 1) prefix.pop_back();
    return prefix;
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
#endif

} // namespace

const FileWriteOps& CurrentFileWriteOps() { return *g_ops; }
void SetFileWriteOps(const FileWriteOps* ops) { g_ops = ops ? ops : &kRealOps; }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // A folder opens as a stream on Linux but has no bytes to give; refuse it
    // with the system's own reason.
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        error = SystemReason(EISDIR);
        return false;
    }
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = OpenFailureReason(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size > 0) {
        try {
            bytes.resize(static_cast<std::size_t>(size));
        } catch (const std::exception&) {
            error = SystemReason(ENOMEM);
            return false;
        }
        in.seekg(0, std::ios::beg);
        in.read(&bytes[0], size);
        if (in.gcount() != size) {
            error = in.bad() ? SystemReason(errno) : "the file changed while it was read";
            bytes.resize(static_cast<std::size_t>(in.gcount()));
            return false;
        }
    } else if (size < 0) {
        // Not seekable (a pipe or device): read until the end.
        in.clear();
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (in.bad()) {
        error = SystemReason(errno);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) g_ops->close(fd_);
    if (!temp_.empty()) RemoveFile(temp_);
    UnregisterTemp(slot_);
}

bool AtomicFileWriter::Fail(int err, std::string& error) {
    error = SystemReason(err);
    if (fd_ >= 0) g_ops->close(fd_);
    fd_ = -1;
    if (!temp_.empty()) RemoveFile(temp_);
    temp_.clear();
    UnregisterTemp(slot_);
    return false;
}

#ifndef _WIN32
bool AtomicFileWriter::OpenInPlace(int flags, std::string& error) {
    inPlace_ = true;
    fd_ = ::open(target_.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) {
        if (IsPermissionError(errno)) {
            error = target_ + " is read-only";
            return false;
        }
        return Fail(errno, error);
    }
    struct stat st;
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool AtomicFileWriter::Open(std::string& error) {
    error.clear();
    int alias = -1;
    if (!ResolveSaveTarget(path_, target_, alias, error)) return false;
    if (alias >= 0) {
        inPlace_ = true;
        fd_ = ::fcntl(alias, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) return Fail(errno, error);
        struct stat st;
        regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
        return true;
    }

    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return Fail(errno, error);
    if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR, error);
    // A FIFO or a device is written through, as `cat > target` would.
    if (exists && !S_ISREG(st.st_mode)) return OpenInPlace(O_WRONLY, error);
    if (exists) {
        if (::access(target_.c_str(), W_OK) != 0) {
            if (!IsPermissionError(errno)) return Fail(errno, error);
            error = target_ + " is read-only";
            return false;
        }
        // Permission bits do not stop the superuser; a file nobody may
        // write was still meant to stay as it is.
        if (::geteuid() == 0 && (st.st_mode & 0222) == 0) {
            error = target_ + " is read-only";
            return false;
        }
    }
    const std::string prefix = FolderPrefix(target_);
    if (::access(prefix.empty() ? "." : prefix.c_str(), W_OK | X_OK) != 0) {
        if (!IsPermissionError(errno)) return Fail(errno, error);
        error = FolderForMessage(target_) + " is read-only";
        return false;
    }

    // The temporary file sits in the target's folder (so the rename stays on
    // one file system) under a short name of its own, so a target name at
    // the system's length limit still saves.
    std::string tmpl = prefix + ".tslink-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    {
        CleanupSignalsBlocked blocked;
        fd_ = g_ops->openTemp(name.data());
        if (fd_ < 0) return Fail(errno, error);
        temp_ = name.data();
        slot_ = RegisterTemp(temp_);
    }
    if (!exists) {
        // mkstemp makes the file 0600: give it what a new file gets.
        ::fchmod(fd_, NewFileMode());
        return true;
    }
    // The new file takes the old one's owner, group and mode (the mode
    // after the owner, as a change of owner clears the set-id bits).
    struct stat tst;
    if (::fstat(fd_, &tst) == 0 && (tst.st_uid != st.st_uid || tst.st_gid != st.st_gid) &&
        ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        // Only the owner's own kind of save can keep them: write in place.
        g_ops->close(fd_);
        fd_ = -1;
        RemoveFile(temp_);
        temp_.clear();
        UnregisterTemp(slot_);
        // Not truncated yet: a writer given up before Commit() leaves the
        // file as it was; Commit() cuts it to what was written.
        cutAtCommit_ = true;
        return OpenInPlace(O_WRONLY, error);
    }
    ::fchmod(fd_, st.st_mode & 07777);
    return true;
}
#else
bool AtomicFileWriter::OpenInPlace(int, std::string& error) { return Fail(ENOSYS, error); }

bool AtomicFileWriter::Open(std::string& error) {
    error.clear();
    target_ = path_;
    std::string tmpl = FolderPrefix(path_) + ".tslink-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = g_ops->openTemp(name.data());
    if (fd_ < 0) return Fail(errno, error);
    temp_ = name.data();
    slot_ = RegisterTemp(temp_);
    return true;
}
#endif

bool AtomicFileWriter::Write(const char* data, std::size_t size, std::string& error) {
    if (fd_ < 0) return Fail(EBADF, error);
    while (size > 0) {
        long n = g_ops->write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, error);
        }
        if (n == 0) return Fail(ENOSPC, error);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Commit(std::string& error) {
    if (fd_ < 0) return Fail(EBADF, error);
#ifndef _WIN32
    if (cutAtCommit_) {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd_, end) != 0) return Fail(errno, error);
    }
#endif
    // A pipe or a terminal has nothing to flush to a disk.
    if ((!inPlace_ || regular_) && g_ops->sync(fd_) != 0) return Fail(errno, error);
    int fd = fd_;
    fd_ = -1;
    if (g_ops->close(fd) != 0) return Fail(errno, error);
    if (inPlace_) return true;
    if (g_ops->rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno, error);
    temp_.clear();
    UnregisterTemp(slot_);
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string& error) {
    AtomicFileWriter writer(path);
    return writer.Open(error) && writer.Write(bytes, error) && writer.Commit(error);
}

// ---------------------------------------------------------------------------

bool IsSameFile(const std::string& input, const std::string& output) {
#ifndef _WIN32
    struct stat a, b;
    if (::stat(input.c_str(), &a) != 0 || ::stat(output.c_str(), &b) != 0) return false;
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#else
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(input), ec) &&
           std::filesystem::equivalent(PathFromUtf8(input), PathFromUtf8(output), ec);
#endif
}

void InstallSaveSignalCleanup() {
#ifndef _WIN32
    for (int sig : kCleanupSignals) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = OnSaveSignal;
        sigemptyset(&sa.sa_mask);
        for (int other : kCleanupSignals) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
#endif
}

// ---------------------------------------------------------------------------

ScratchFile::~ScratchFile() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#else
    if (fd_ >= 0) _close(fd_);
#endif
}

bool ScratchFile::Open(std::string& error) {
    std::error_code ec;
    std::string dir = Utf8FromPath(std::filesystem::temp_directory_path(ec));
    if (ec || dir.empty()) dir = ".";
#ifndef _WIN32
    std::string tmpl = dir + "/tslink-scratch-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int slot;
    {
        // Named only for the moment between making and unlinking it.
        CleanupSignalsBlocked blocked;
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) {
            error = SystemReason(errno);
            return false;
        }
        slot = RegisterTemp(name.data());
    }
    ::unlink(name.data());
    UnregisterTemp(slot);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
#else
    std::string tmpl = dir + "\\tslink-scratch-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = OpenNewFile(name.data(), _O_RDWR | _O_TEMPORARY);
    if (fd_ < 0) {
        error = SystemReason(errno);
        return false;
    }
#endif
    return true;
}

bool ScratchFile::WriteAt(unsigned long long offset, const void* data, std::size_t size, std::string& error) {
    return WriteAllAt(fd_, offset, data, size, error);
}

bool ScratchFile::ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error) {
    return ReadAllAt(fd_, offset, data, size, error);
}

// ---------------------------------------------------------------------------

InputFile::~InputFile() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#else
    if (fd_ >= 0) _close(fd_);
#endif
}

bool InputFile::Open(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        error = SystemReason(EISDIR);
        return false;
    }
#ifndef _WIN32
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#else
    fd_ = _wopen(WideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY);
#endif
    return Described(error);
}

bool InputFile::OpenDescriptor(int fd, std::string& error) {
#ifndef _WIN32
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
#else
    fd_ = _dup(fd);
#endif
    return Described(error);
}

bool InputFile::Described(std::string& error) {
    if (fd_ < 0) {
        error = SystemReason(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        error = SystemReason(errno);
        return false;
    }
    regular_ = (st.st_mode & S_IFMT) == S_IFREG;
    size_ = regular_ ? static_cast<unsigned long long>(st.st_size) : 0;
    return true;
}

bool InputFile::ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error) {
    return ReadAllAt(fd_, offset, data, size, error);
}

long InputFile::ReadSome(void* data, std::size_t size, std::string& error) {
    for (;;) {
#ifndef _WIN32
        ssize_t n = ::read(fd_, data, size);
#else
        long n = _read(fd_, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
#endif
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        error = SystemReason(errno);
        return -1;
    }
}

FileStamp ReadFileStamp(const std::string& path) {
    FileStamp stamp;
    std::error_code ec;
    const std::filesystem::path p(path);
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec) return stamp;
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec) return stamp;
    stamp.exists = true;
    stamp.modified = static_cast<long long>(time.time_since_epoch().count());
    stamp.size = static_cast<unsigned long long>(size);
    return stamp;
}
