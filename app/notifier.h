// The one place that talks to the desktop's notifications: wording by preview level, a rate limit per
// service, the notifications of a service taken off the screen together, and clicks handed to the model.
#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/app_config.h"
#include "model/uuid.h"
#include "platform/clock.h"
#include "platform/notification_center.h"

typedef struct _GApplication GApplication;

namespace trellisbay::app {

class Notifier {
public:
    using Status = platform::NotificationCenter::Authorization;

    // What the model hands over for one notification.
    struct Content {
        model::Uuid serviceID;
        std::string serviceName;
        std::string realmName;
        std::string title; // may be empty
        std::string body; // may be empty
        model::NotificationPreview preview = model::NotificationPreview::senderOnly;
        std::optional<std::string> pageNotificationID;

        bool operator==(const Content&) const = default;
    };

    struct Click {
        model::Uuid serviceID;
        std::optional<std::string> pageNotificationID;

        bool operator==(const Click&) const = default;
    };

    // The visible text of a notification.
    struct Wording {
        std::string title;
        std::string subtitle;
        std::string body;

        bool operator==(const Wording&) const = default;
    };

    // A time counts within the window while its age is strictly less than this.
    static constexpr std::chrono::seconds rateWindow { 60 };
    static constexpr std::size_t maxPerWindow = 8;
    // How many sent notifications per service are remembered for taking them off the screen again.
    static constexpr std::size_t maxRemembered = 100;

    // Without a centre every operation is inert. `clock` must outlive the notifier.
    Notifier(std::unique_ptr<platform::NotificationCenter> center, const platform::Clock& clock);
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // The application's own: its notifications go through GIO on `application`, with the system clock.
    static std::unique_ptr<Notifier> makeStandard(GApplication* application);

    // The text shown for a content, by its preview level.
    static Wording wording(const Content& content);

    // Called on a click on a notification of a service, after the application was brought to the front.
    void setOnClick(std::function<void(const Click&)> onClick) { onClick_ = std::move(onClick); }
    // Asked before a notification of a service is sent: false keeps it back. The desktop offers no hook
    // for notifications that arrive while the application is in front, so the question is asked here.
    void setShouldPresent(std::function<bool(const model::Uuid&)> shouldPresent)
    {
        shouldPresent_ = std::move(shouldPresent);
    }

    // Asked right before a notification of a service is sent, after the asynchronous permission check:
    // true sends it without its content (the lock has come on since it was posted).
    void setHidesContent(std::function<bool()> hidesContent) { hidesContent_ = std::move(hidesContent); }

    // As the desktop last told; notDetermined until then.
    Status status() const { return status_; }
    sigc::signal<void()>& signalStatusChanged() { return statusChanged_; }

    // The steady-clock times at which each service posted, as far as the rate limit still needs them.
    const std::unordered_map<model::Uuid, std::vector<std::chrono::nanoseconds>>& recent() const
    {
        return recent_;
    }

    bool isAvailable() const;
    // Once at start-up: asks for permission in the background.
    void activate();
    // Refreshes `status` and answers whether notifications are allowed; false at once when unavailable.
    void requestAuthorization(std::function<void(bool)> done);
    void post(const Content& content);
    // The rate limit: a rolling window per service. A refused post changes nothing.
    bool allowPost(const model::Uuid& serviceID);
    void sendTest();
    // Takes the notifications of a service that this run sent off the screen.
    void removeDelivered(const model::Uuid& serviceID);

private:
    void setStatus(Status status);
    void handleClick(const platform::NotificationCenter::Target& target);
    void remember(const model::Uuid& serviceID, std::string id);

    // Owned.
    std::unique_ptr<platform::NotificationCenter> center_;
    // Borrowed.
    const platform::Clock& clock_;

    std::function<void(const Click&)> onClick_;
    std::function<bool(const model::Uuid&)> shouldPresent_;
    std::function<bool()> hidesContent_;
    Status status_ = Status::notDetermined;
    sigc::signal<void()> statusChanged_;
    std::unordered_map<model::Uuid, std::vector<std::chrono::nanoseconds>> recent_;
    std::unordered_map<model::Uuid, std::deque<std::string>> sent_;
};

} // namespace trellisbay::app
