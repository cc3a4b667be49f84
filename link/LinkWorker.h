// One transfer on a thread of its own, for a window that must stay live
// while the instrument talks: the session loop and every blocking port call
// run on the worker; the window reads the progress, asks for Cancel (a flag
// the loop and the port's waits look at at least every kAbortPollMs) and
// takes the result when the worker is done.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/LinkSession.h"

struct LinkProgress {
    std::string status; // the last status text (Label1); "" until one came
    int count = 0;      // records moved so far (Label3)
    bool done = false;  // the session has returned; Join() will not wait
};

class LinkWorker {
public:
    LinkWorker() = default;
    // Cancels and waits for the worker.
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Runs RunLinkSession(port, job, sleeper, coordMode, options) on a new
    // thread. The port, job, sleeper and the options' record sink belong to
    // that thread until Join() returns. `notify` is called on the worker
    // thread after each change of the progress and once at the end (a
    // window posts itself an event there); it may be empty. The options'
    // own cancel flag is replaced by the worker's; onStatus and onCount are
    // still called (on the worker thread).
    void Start(SerialPort& port, LinkJob& job, Sleeper& sleeper, int coordMode,
               LinkSessionOptions options, std::function<void()> notify);

    // Any thread: the Cancel button.
    void Cancel() { cancel_ = true; }
    bool CancelRequested() const { return cancel_; }

    LinkProgress Progress() const;

    // Waits for the session to end and returns its result.
    LinkSessionResult Join();

    bool Running() const { return thread_.joinable(); }

private:
    void Changed();

    std::thread thread_;
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    LinkProgress progress_;
    LinkSessionResult result_;
    std::function<void()> notify_;
};
