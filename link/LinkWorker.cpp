/*
 * Runs RunLinkSession on a thread of its own and keeps a progress copy under a mutex for the
 * window thread to read.
 */
#include "link/LinkWorker.h"

LinkWorker::~LinkWorker() {
    if (thread_.joinable()) {
        // Sets the cancel flag first, so join waits only until the session's next abort check
        // rather than for the whole transfer.
        cancel_ = true;
        thread_.join();
    }
}

void LinkWorker::Changed() {
    if (notify_) notify_();
}

void LinkWorker::Start(SerialPort& port, LinkJob& job, Sleeper& sleeper, int coordMode,
                       LinkSessionOptions options, std::function<void()> notify) {
    notify_ = std::move(notify);
    cancel_ = false;
    progress_ = LinkProgress();
    // The session's cancel pointer is replaced by the worker's atomic, so Cancel() reaches the
    // loop and the port's waits.
    options.cancel = &cancel_;
    auto onStatus = std::move(options.onStatus);
    auto onCount = std::move(options.onCount);
    // Progress is updated under the lock, but the caller's callback and notify run after it is
    // released, so a notify that calls Progress() does not lock the non-recursive mutex twice.
    options.onStatus = [this, onStatus](const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_.status = text;
        }
        if (onStatus) onStatus(text);
        Changed();
    };
    options.onCount = [this, onCount](int count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_.count = count;
        }
        if (onCount) onCount(count);
        Changed();
    };
    // Options are captured by value; port, job and sleeper are taken by reference, so they must
    // outlive the thread.
    thread_ = std::thread([this, &port, &job, &sleeper, coordMode, options] {
        LinkSessionResult r = RunLinkSession(port, job, sleeper, coordMode, options);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = r;
            progress_.count = r.transferCount;
            progress_.done = true;
        }
        Changed();
    });
}

LinkProgress LinkWorker::Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

LinkSessionResult LinkWorker::Join() {
    // After the first Join the thread is no longer joinable, so later calls just return the stored
    // result.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
}
