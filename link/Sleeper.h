// Pauses of the link (100 ms after a rejected upload exchange, 2000 ms
// before the transfer dialog closes) go through this, so tests can run the
// protocol without waiting and still see every pause that was asked for.
#pragma once

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(int milliseconds) = 0;
};

// Really waits (std::this_thread::sleep_for).
class RealSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override;
    static RealSleeper& Instance();
};
