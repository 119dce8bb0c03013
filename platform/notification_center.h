// The desktop's notification service as the notifier needs it: whether it can be used, whether notifications
// are allowed, adding and withdrawing notifications by our own id, and clicks on them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace trellisbay::platform {

class NotificationCenter {
public:
    // What the desktop tells about showing our notifications. Desktops without a permission prompt only
    // say whether a notification server can be reached; when that is unknown the answer is notDetermined.
    enum class Authorization { notDetermined, denied, authorized };

    // What a click hands back: the texts that the notification carried, unchecked.
    struct Target {
        std::string service;
        std::optional<std::string> page;

        bool operator==(const Target&) const = default;
    };

    struct Notification {
        // Our id: adding a second notification with the same id replaces the first.
        std::string id;
        // Plain text throughout; the centre escapes what the server would read as markup.
        std::string title;
        std::string subtitle; // may be empty
        std::string body;
        Target target;

        bool operator==(const Notification&) const = default;
    };

    using AuthorizationHandler = std::function<void(Authorization)>;
    using ClickHandler = std::function<void(const Target&)>;

    virtual ~NotificationCenter() = default;

    // False when nothing may be sent at all: the application is not registered with the desktop or is
    // not installed. Then every other call does nothing.
    virtual bool isAvailable() const = 0;

    // Asks the desktop and answers on the main loop; never after the centre is gone.
    virtual void queryAuthorization(AuthorizationHandler done) = 0;

    virtual void add(const Notification& notification) = 0;
    // A notification that is already gone, or was never added, is no error.
    virtual void withdraw(const std::string& id) = 0;

    // Called on the main loop when the user clicks one of our notifications.
    virtual void setClickHandler(ClickHandler handler) = 0;
    // Brings the application to the front.
    virtual void activateApplication() = 0;
};

} // namespace trellisbay::platform
