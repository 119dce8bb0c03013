// When the user last pressed a mouse button or a key anywhere in the application.
#pragma once

#include <chrono>
#include <optional>

#include <gtk/gtk.h>

namespace trellisbay::web {

// A monotonic clock: changing the system time must not make a page's request look user-started.
using UserInputClock = std::chrono::steady_clock;

// Nothing before the first press of the run.
std::optional<UserInputClock::time_point> lastUserInput();

// Records a press now (or at the given time).
void noteUserInput(UserInputClock::time_point when = UserInputClock::now());

// Whether a request for a new window follows a user action: a link activation always does, anything
// else when less than one second has passed since the last press.
bool followsUserAction(bool isLinkActivation, UserInputClock::time_point now = UserInputClock::now());

// Watches the window for left and right button presses and key presses, before any child sees them,
// and lets every event through unchanged.
void watchUserInput(GtkWindow* window);

} // namespace trellisbay::web
