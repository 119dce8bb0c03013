// Ends the network waits of a mail job from another thread.
#pragma once

#include <atomic>

namespace trellisbay::mail {

class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Thread-safe; every wait that watches this token ends at once.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Becomes readable once cancelled; for poll().
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> cancelled_ { false };
};

} // namespace trellisbay::mail
