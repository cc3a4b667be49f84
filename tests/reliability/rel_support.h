// Helpers of the reliability tests: temporary folders, whole-file access,
// child processes under a time limit, tslink-cli subcommands called in
// this process, and tslink-sim started in the background.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "tests/support/sim_process.h"

namespace rel {

using e2e::ReadFile;

inline bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tslink-rel-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        path = made ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> List() const { return ListDir(path); }
    static std::vector<std::string> ListDir(const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

// Entries of `names` that are not in `expected`: what a save left behind.
inline std::vector<std::string> StrayEntries(const std::vector<std::string>& names,
                                             const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (std::find(expected.begin(), expected.end(), n) == expected.end()) out.push_back(n);
    return out;
}

struct ProcResult {
    int status = -1; // exit status; 128 + signal when killed; -1 when it ran out of time
    std::string out, err;
    bool timedOut = false;
};

using e2e::Spawn;
using e2e::WaitExit;

// Runs a program to its end (at most `timeoutMs`), with its output in files
// of `dir`.
inline ProcResult Run(const std::string& dir, const std::vector<std::string>& args, int timeoutMs = 120000) {
    const std::string outPath = dir + "/.run.out", errPath = dir + "/.run.err";
    pid_t pid = Spawn(args, outPath, errPath);
    ProcResult r;
    r.status = WaitExit(pid, timeoutMs);
    r.timedOut = r.status == -1;
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

inline ProcResult RunCli(const std::string& dir, std::vector<std::string> args, int timeoutMs = 120000) {
    args.insert(args.begin(), TSLINK_CLI_PATH);
    return Run(dir, args, timeoutMs);
}

// Calls a tslink-cli subcommand in this process (args[0] is its name), with
// its standard error captured.
struct InProcessResult {
    int status;
    std::string err;
};
inline InProcessResult CallCommand(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = command(static_cast<int>(args.size()), argv.data());
    std::fflush(stderr);
    return {status, testing::internal::GetCapturedStderr()};
}

#ifdef TSLINK_SIM_PATH
// tslink-sim in the background; `device` is the terminal it serves.
class Sim {
public:
    explicit Sim(std::vector<std::string> args) {
        args.insert(args.begin(), TSLINK_SIM_PATH);
        args.push_back("--timeout");
        args.push_back("20");
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            int n = ::open("/dev/null", O_RDWR);
            ::dup2(n, 2);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') device += c;
        ::close(fds[0]);
    }
    ~Sim() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            WaitExit(pid_, 5000);
        }
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    int Wait(int timeoutMs = 30000) {
        int rc = WaitExit(pid_, timeoutMs);
        pid_ = -1;
        return rc;
    }
    std::string device;

private:
    pid_t pid_ = -1;
};
#endif

} // namespace rel
