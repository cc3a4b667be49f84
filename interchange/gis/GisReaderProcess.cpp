/*
 * Finds tslink-gis-reader and runs it under watch. RunGisReader forks it with standard output on a
 * pipe and polls that pipe, feeding the bytes to a FrameReader. Each frame except done or error
 * goes to the callback until one of those arrives, the pipe closes, the bytes break, the time
 * limit passes or keepWaiting says no. Every path after fork then kills and reaps the child. The
 * outcome becomes the error text and the caller's ReaderStop.
 */
#include "interchange/gis/GisReaderProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisReaderFrames.h"
#include "records/Utf8Path.h"

namespace {

const char kReaderFile[] = "tslink-gis-reader";

// How often the watch looks at the clock and asks keepWaiting.
constexpr int kPollMilliseconds = 100;

std::string Seconds(int n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }

} // namespace

std::string FindGisReader(std::string& error) {
    // Returned as is, without checking that it can be run.
    if (const char* forced = std::getenv("TSLINK_GIS_READER"); forced && forced[0]) return forced;
    std::vector<std::string> candidates;
    if (const char* module = std::getenv("TSLINK_GIS_MODULE"); module && module[0])
        candidates.push_back(std::filesystem::path(module).parent_path().string() + "/" + kReaderFile);
    const std::string folder = ExecutableFolder();
    candidates.push_back(folder + "/" + kReaderFile);
    candidates.push_back(folder + "/../" TSLINK_MODULE_DIR "/" + kReaderFile);
    // The first executable candidate wins.
    for (const std::string& c : candidates)
        if (::access(c.c_str(), X_OK) == 0) return c;
    error = std::string(kReaderFile) + " (GDAL) was found neither beside the program nor in ../" TSLINK_MODULE_DIR;
    return std::string();
}

bool RunGisReader(const std::vector<std::string>& args, const ReaderWatch& watch,
                  const std::function<void(char tag, const std::string& payload)>& frame, std::string& error) {
    ReaderStop ignored;
    // Writing through a local when the caller gave no stop keeps the code below uniform.
    ReaderStop& stop = watch.stop ? *watch.stop : ignored;
    stop = ReaderStop::None;
    const std::string reader = FindGisReader(error);
    if (reader.empty()) return false;

    // Everything the child needs is made before fork: after it, in a
    // program with threads, only async-signal-safe calls are allowed.
    std::vector<std::string> words = {reader};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into `words`, which is not changed again, so they stay valid for execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of other programs. dup2 onto standard output in the child
    // gives a descriptor without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot start the GIS reader: ") + std::strerror(errno);
        return false;
    }
    // If /dev/null cannot be opened, the child keeps the inherited standard input.
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before fork so the child can tell whether the parent died before prctl took effect.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Gone with the program, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The exit code 127 is read below as "could not be started".
        if (::getppid() != parent) ::_exit(127);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(reader.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        error = std::string("cannot start the GIS reader: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        return false;
    }

    using Clock = std::chrono::steady_clock;
    // Computed even for a zero limit, but only checked when the limit is positive.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(watch.timeLimitSeconds);
    gisreader::FrameReader frames;
    char last = 0; // kDone or kError once it came
    std::string answer;
    bool open = true;
    while (open) {
        pollfd p = {pipeFds[0], POLLIN, 0};
        // The timeout makes the clock and keepWaiting get checked even while the reader sends
        // nothing.
        const int ready = ::poll(&p, 1, kPollMilliseconds);
        if (ready > 0) {
            char buf[1 << 16];
            const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n > 0) {
                frames.Feed(buf, static_cast<std::size_t>(n));
                char tag;
                std::string payload;
                // Frames after the done or error frame are not delivered.
                while (!last && frames.Next(tag, payload)) {
                    if (tag == gisreader::kDone || tag == gisreader::kError) {
                        last = tag;
                        answer = payload;
                    } else {
                        frame(tag, payload);
                    }
                }
                if (frames.Broken()) break;
            } else if (n == 0 || errno != EINTR) {
                open = false;
            }
        }
        // An answer wins over the time limit and cancelling, which are checked only after it.
        if (!open || last) break;
        if (watch.timeLimitSeconds > 0 && Clock::now() >= deadline) {
            stop = ReaderStop::TimeLimit;
            break;
        }
        if (watch.keepWaiting && !watch.keepWaiting()) {
            stop = ReaderStop::Cancelled;
            break;
        }
    }
    ::close(pipeFds[0]);
    // Nothing more is wanted of it, whatever it does next (a reader that
    // has answered but never finishes closing GDAL holds nothing either);
    // one that has ended keeps the status it ended with.
    ::kill(pid, SIGKILL);
    // Reaping here keeps the child from staying a zombie; the loop retries after interruptions.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Called on every path after fork, once the child is reaped.
    if (watch.ended) watch.ended();

    if (stop == ReaderStop::TimeLimit) {
        error = "reading it took longer than " + Seconds(watch.timeLimitSeconds) +
                "; the GIS reader was stopped (a damaged file, or one that never ends)";
        return false;
    }
    if (stop == ReaderStop::Cancelled) {
        error = "reading it was cancelled";
        return false;
    }
    if (last == gisreader::kDone) return true;
    if (last == gisreader::kError) {
        error = answer;
        return false;
    }
    // No answer came: bad bytes, a signal, exit 127 from a failed start, or another exit code,
    // such as 2 for a usage error.
    stop = ReaderStop::Crashed;
    if (frames.Broken()) error = "the GIS reader sent what cannot be read and was stopped";
    else if (WIFSIGNALED(status))
        error = "the GIS reader crashed reading it (signal " + std::to_string(WTERMSIG(status)) + ", " +
                strsignal(WTERMSIG(status)) + ")";
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        error = "the GIS reader " + reader + " could not be started";
    else
        error = "the GIS reader ended without an answer (exit status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
}
