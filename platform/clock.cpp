/*
 * Reads two kernel clocks, one returned as fractional seconds, the other as whole nanoseconds.
 */
#include "platform/clock.h"

#include <ctime>

namespace trellisbay::platform {

double SystemClock::wallSeconds() const
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::chrono::nanoseconds SystemClock::steady() const
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

SystemClock& SystemClock::shared()
{
    // Built on first use, which C++ makes thread-safe; the object holds no state.
    static SystemClock clock;
    return clock;
}

} // namespace trellisbay::platform
