// Desktop events after which the app lock locks: the machine going to sleep, the session being locked or
// switched away, and the screen saver starting.
#pragma once

#include <functional>

namespace trellisbay::platform {

class LockSignals {
public:
    enum class Event {
        sleep, // the machine is about to suspend
        sessionLocked, // the desktop session was asked to lock
        sessionInactive, // another session took over the seat (user switch)
        screenSaverStarted, // the screen saver became active
    };

    virtual ~LockSignals() = default;

    // Set by the owner; called on the main loop.
    std::function<void(Event)> onEvent;

protected:
    void emit(Event event)
    {
        if (onEvent)
            onEvent(event);
    }
};

} // namespace trellisbay::platform
