// Waiting in tests: spin the default GLib main context until something happened or a deadline passed.
#pragma once

#include <chrono>
#include <functional>

namespace trellisbay::testing {

inline constexpr std::chrono::seconds kDefaultDeadline { 60 };

// Runs main-loop iterations until `done` answers true; answers false when the deadline passed first.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDefaultDeadline);

// Runs the main loop until every source that is ready now has run (no waiting for timers).
void drainMainLoop();

} // namespace trellisbay::testing
