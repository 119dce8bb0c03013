// Time for the model: wall-clock seconds for stored time stamps, and a steady clock that keeps counting
// while the machine sleeps, for intervals such as polling and rate limits.
#pragma once

#include <chrono>

namespace trellisbay::platform {

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1970-01-01 00:00 UTC.
    virtual double wallSeconds() const = 0;
    // A steady clock that includes time spent suspended (CLOCK_BOOTTIME).
    virtual std::chrono::nanoseconds steady() const = 0;
};

class SystemClock final : public Clock {
public:
    double wallSeconds() const override;
    std::chrono::nanoseconds steady() const override;

    static SystemClock& shared();
};

} // namespace trellisbay::platform
