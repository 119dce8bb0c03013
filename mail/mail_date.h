#pragma once

// Reading and writing RFC 5322 dates, independent of the user's locale.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trellisbay::mail {

class MailDate {
public:
    using Instant = std::chrono::system_clock::time_point;

    MailDate() = delete;

    // Reads a Date header: "[Day, ]d Mon yyyy HH:mm[:ss] zone" with a numeric
    // zone (+0100) or a zone name (GMT, UT, EST…, military letters);
    // comments such as "(CET)" are ignored wherever white space may stand;
    // two-digit years are read as RFC 5322 says. Gives nothing for anything
    // else (ISO 8601 included) and for years outside 1900-2200.
    static std::optional<Instant> parse(std::string_view text);

    // The instant of a time in whole seconds, computed in that wider type; nothing when the clock's
    // nanoseconds cannot hold it (before 1677 or after 2262). Every date the engine reads ends here.
    static std::optional<Instant> instantOf(std::chrono::sys_seconds time);

    // "Tue, 5 Mar 2024 14:03:09 +0100" in the computer's current time zone.
    static std::string format(Instant instant);

    // The same with a fixed offset east of UTC, in seconds.
    static std::string format(Instant instant, long offsetSeconds);
};

} // namespace trellisbay::mail
