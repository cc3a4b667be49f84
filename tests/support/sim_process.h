// Helpers for end-to-end tests that run tslink-cli and tslink-sim as child
// processes: a scratch folder, spawning with output to files, waiting with a
// time limit, and tslink-sim in the background with the device it serves.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tslink-e2e-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Starts args[0] with stdout and stderr going to the two files and stdin
// from `in` (/dev/null unless given).
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                   const std::string& in = "/dev/null") {
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = ::open(in.c_str(), O_RDONLY);
        if (o >= 0) ::dup2(o, 1);
        if (e >= 0) ::dup2(e, 2);
        if (n >= 0) ::dup2(n, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Exit status (128 + signal when killed by one), -1 when it had to be
// killed after `timeoutMs`, -2 when there is no such child.
inline int WaitExit(pid_t pid, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR) return -2;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Opens a pseudo-terminal pair in raw mode: returns the master (the
// instrument's end) and sets `device` to the slave's path (the program's
// port).
inline int OpenRawPty(std::string& device) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    device = ::ptsname(master);
    int s = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(s, TCSANOW, &t);
    ::close(s);
    return master;
}

#ifdef TSLINK_SIM_PATH
// tslink-sim running in the background (it gives up after 30 s of silence);
// `device` is the pseudo-terminal it serves, empty when it did not start.
class Sim {
public:
    Sim(const TempDir& dir, std::vector<std::string> args) : dir_(dir) {
        args.insert(args.begin(), TSLINK_SIM_PATH);
        args.push_back("--timeout");
        args.push_back("30");
        pid_ = Spawn(args, dir / "sim.out", dir / "sim.err");
        for (int i = 0; i < 200 && device.empty(); ++i) {
            std::string out = ReadFile(dir / "sim.out");
            std::size_t nl = out.find('\n');
            if (nl != std::string::npos) device = out.substr(0, nl);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Sim() { Kill(); }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    int Wait() {
        int rc = WaitExit(pid_, 30000);
        pid_ = -1;
        return rc;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        WaitExit(pid_, 2000);
        pid_ = -1;
    }
    std::string Log() const { return ReadFile(dir_ / "sim.err"); }
    std::string device;

private:
    const TempDir& dir_;
    pid_t pid_ = -1;
};

#endif // TSLINK_SIM_PATH

} // namespace e2e
