#include "records/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

namespace {

#ifndef _WIN32
int RealOpenTemp(char* pathTemplate) { return ::mkstemp(pathTemplate); }
long RealWrite(int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); }
int RealSync(int fd) { return ::fsync(fd); }
int RealClose(int fd) { return ::close(fd); }
#else
int RealOpenTemp(char* pathTemplate) {
    if (_mktemp_s(pathTemplate, std::strlen(pathTemplate) + 1) != 0) return -1;
    int fd = -1;
    _sopen_s(&fd, pathTemplate, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
    return fd;
}
long RealWrite(int fd, const void* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
}
int RealSync(int fd) { return _commit(fd); }
int RealClose(int fd) { return _close(fd); }
#endif

int RealRename(const char* from, const char* to) {
#ifndef _WIN32
    return std::rename(from, to);
#else
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) { errno = ec.value(); return -1; }
    return 0;
#endif
}

const FileWriteOps kRealOps{RealOpenTemp, RealWrite, RealSync, RealClose, RealRename};
const FileWriteOps* g_ops = &kRealOps;

std::string SystemReason(int err) {
    const char* text = std::strerror(err);
    return text ? std::string(text) : std::string("unknown error");
}

} // namespace

const FileWriteOps& CurrentFileWriteOps() { return *g_ops; }
void SetFileWriteOps(const FileWriteOps* ops) { g_ops = ops ? ops : &kRealOps; }

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // A folder opens as a stream on Linux but has no bytes to give; refuse it
    // with the system's own reason.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = SystemReason(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = SystemReason(errno);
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

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) {
        g_ops->close(fd_);
        ::remove(temp_.c_str());
    }
}

bool AtomicFileWriter::Fail(int err, std::string& error) {
    error = SystemReason(err);
    if (fd_ >= 0) g_ops->close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::remove(temp_.c_str());
    return false;
}

bool AtomicFileWriter::Open(std::string& error) {
    // The temporary file sits in the target's folder (so the rename stays on
    // one file system) under a short name of its own, so a target name at
    // the system's length limit still saves.
    std::string::size_type slash = path_.find_last_of('/');
#ifdef _WIN32
    std::string::size_type backslash = path_.find_last_of('\\');
    if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash)) slash = backslash;
#endif
    std::string tmpl = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + ".tslink-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = g_ops->openTemp(name.data());
    if (fd_ < 0) {
        error = SystemReason(errno);
        return false;
    }
    temp_ = name.data();
#ifndef _WIN32
    // mkstemp makes the file 0600: give it the permissions the target has,
    // or those of a newly created file.
    struct stat st;
    mode_t mode;
    if (::stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
#endif
    return true;
}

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
    if (g_ops->sync(fd_) != 0) return Fail(errno, error);
    int fd = fd_;
    fd_ = -1;
    if (g_ops->close(fd) != 0) return Fail(errno, error);
    if (g_ops->rename(temp_.c_str(), path_.c_str()) != 0) return Fail(errno, error);
    temp_.clear();
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string& error) {
    AtomicFileWriter writer(path);
    return writer.Open(error) && writer.Write(bytes, error) && writer.Commit(error);
}
