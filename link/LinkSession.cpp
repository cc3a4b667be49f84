/*
 * Runs one transfer without a window by driving LinkProtocol from a polling loop, and builds the
 * message that refuses an upload with unsendable values. SessionHost plays the dialog: it passes
 * status and count to the options' callbacks, records whether the poll timer is on, and turns a
 * pending interrupt or cancel flag into CancelClick. RunLinkSession wires the host to the engine
 * and sets the port's abort check for the length of the call. It then loops until the engine asks
 * to close, and maps the engine's final state to a LinkSessionEnd.
 */
#include "link/LinkSession.h"

#include <chrono>

#include "records/JobText.h"

namespace {

using Clock = std::chrono::steady_clock;

class SessionHost : public LinkHost {
public:
    explicit SessionHost(const LinkSessionOptions& o) : options(o) {}
    const LinkSessionOptions& options;
    LinkProtocol* engine = nullptr;
    bool timerOn = false;
    bool interrupted = false;

    bool InterruptPending() const {
        return (options.interrupt && *options.interrupt != 0) ||
               (options.cancel && options.cancel->load());
    }

    void ProcessPendingEvents() override {
        // The only event a window-less transfer has is the interrupt, which
        // is the Cancel button.
        if (InterruptPending() && engine && !engine->CancelRequested()) {
            interrupted = true;
            engine->CancelClick();
        }
    }
    // Does nothing: the loop watches the engine's own CloseRequested() instead.
    void RequestClose() override {}
    void ShowStatus(const std::string& text) override {
        if (options.onStatus) options.onStatus(text);
    }
    void ShowCount(int count) override {
        if (options.onCount) options.onCount(count);
    }
    void SetPollTimer(bool enabled) override { timerOn = enabled; }
};

} // namespace

LinkSessionResult RunLinkSession(SerialPort& port, LinkJob& job, Sleeper& sleeper, int coordMode,
                                 const LinkSessionOptions& options) {
    SessionHost host(options);
    LinkProtocol engine(port, job, host, sleeper, coordMode);
    host.engine = &engine;
    LinkSessionResult result;
    bool idle = false;
    bool lineError = false;

    engine.SetRecordSink(options.records);
    engine.SetEchoRefusalLimit(options.echoRefusalLimit);
    // Cancel ends the port's waits too: a stalled block read returns what it
    // has, is rejected, and the loop sees the cancel right after.
    port.SetAbortCheck([&host] { return host.InterruptPending(); });
    // The destructor clears the abort check on every return path, so the port keeps no lambda that
    // refers to this call's host once it is gone.
    struct AbortCheckReset {
        SerialPort& port;
        ~AbortCheckReset() { port.SetAbortCheck(nullptr); }
    } reset{port};

    engine.Start(options.upload);
    if (options.onStatus) options.onStatus(kStatusTransferring);
    const auto pollPeriod = std::chrono::milliseconds(100);
    auto nextTick = Clock::now() + pollPeriod;
    auto lastByte = Clock::now();

    while (!engine.CloseRequested()) {
        // The interrupt is checked first on every pass; after CancelClick the loop ends at once
        // rather than waiting for the engine's close request.
        if (host.InterruptPending() && !engine.CancelRequested()) {
            host.interrupted = true;
            engine.CancelClick();
            break;
        }
        std::string reason;
        if (port.TakeLineError(reason)) {
            lineError = true;
            result.lineErrorReason = reason;
            engine.LineError();
            break;
        }
        // Waiting bytes come before the timer, and `continue` restarts the pass, so the interrupt
        // and line-error checks run again before any further dispatch.
        if (engine.NeedsDispatch()) {
            engine.RxChar(port.BytesWaiting());
            lastByte = Clock::now();
            continue;
        }
        auto now = Clock::now();
        if (host.timerOn && now >= nextTick) {
            engine.TimerTick();
            nextTick += pollPeriod;
            // Stops a late loop from firing catch-up ticks: a tick handled 350 ms after nextTick T
            // moves it to T+100, still in the past, so it becomes now+100.
            if (nextTick < now) nextTick = now + pollPeriod;
            continue;
        }
        // Only a dispatch or a wait that found bytes resets lastByte; poll ticks do not, so an
        // upload whose polls get no answer also times out.
        if (options.idleTimeoutMs > 0 &&
            now - lastByte >= std::chrono::milliseconds(options.idleTimeoutMs)) {
            idle = true;
            engine.CancelClick();
            break;
        }
        // The wait is at most kAbortPollMs, so an interrupt is seen promptly. With the timer on,
        // it is cut to the time left before the next tick, clamped at 0; for example, 30 ms left
        // gives a 30 ms wait when kAbortPollMs is larger.
        int wait = kAbortPollMs;
        if (host.timerOn) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count();
            if (left < wait) wait = static_cast<int>(left < 0 ? 0 : left);
        }
        if (port.WaitForBytes(wait)) lastByte = Clock::now();
    }

    result.transferCount = engine.TransferCount();
    result.coordMode = engine.TransferCoordMode();
    result.echoRefused = engine.GaveUp();
    result.refusedLine = engine.UploadIndex();
    // A line error outranks Finished. A session that neither finished nor went idle counts as
    // Cancelled, which includes an interrupt and an upload that gave up (echoRefused).
    if (lineError) result.end = LinkSessionEnd::LineError;
    else if (engine.Finished()) result.end = LinkSessionEnd::Finished;
    else if (idle) result.end = LinkSessionEnd::IdleTimeout;
    else result.end = LinkSessionEnd::Cancelled;
    return result;
}

std::string UploadRefusalMessage(const std::vector<UnsendableValue>& values,
                                 const std::vector<std::size_t>& lineNumbers) {
    std::string text = "These values cannot be sent to the instrument: a coordinate must be a plain "
                       "decimal number (digits with an optional minus sign and decimal point, "
                       "such as -12.345) within -999999.999 to 9999999.999 m:";
    constexpr std::size_t kShown = 20;
    for (std::size_t k = 0; k < values.size() && k < kShown; ++k) {
        const UnsendableValue& v = values[k];
        const std::size_t number = v.line < lineNumbers.size() ? lineNumbers[v.line] : v.line + 1;
        text += "\nline " + std::to_string(number) + " (" + (v.pt.empty() ? std::string("no name") : v.pt) +
                "), " + v.field + " \"" + v.text + "\": " +
                (v.notNumber ? "not a plain decimal number" : "outside the range");
    }
    // With 25 values, 20 are listed and the text ends "... and 5 more".
    if (values.size() > kShown) text += "\n... and " + std::to_string(values.size() - kShown) + " more";
    text += "\nNothing was sent.";
    return text;
}
