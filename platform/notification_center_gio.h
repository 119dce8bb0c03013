// Notifications through GIO's GNotification on a registered GApplication. GIO delivers them to GNOME Shell
// (org.gtk.Notifications), the desktop portal, or any org.freedesktop.Notifications server; a click
// activates an application action of ours that carries the notification's target.
#pragma once

#include <gio/gio.h>

#include <optional>

#include "platform/notification_center.h"

namespace trellisbay::platform {

class GioNotificationCenter final : public NotificationCenter {
public:
    // The path GIO delivers on. GLib picks it once per process, when the first notification is sent.
    enum class Backend { freedesktop, gtk, portal };

    // `application` is held weakly; the centre adds its click action to the application's actions and
    // removes it again when it goes.
    explicit GioNotificationCenter(GApplication* application);
    ~GioNotificationCenter() override;
    GioNotificationCenter(const GioNotificationCenter&) = delete;
    GioNotificationCenter& operator=(const GioNotificationCenter&) = delete;

    // Available once the application is registered on the session bus as the primary instance and a
    // desktop entry of its id is installed: GNOME Shell drops notifications of applications it cannot find.
    bool isAvailable() const override;
    // Authorized while the server that GIO delivers to answers (a freedesktop server's capabilities, GNOME
    // Shell's name on the bus, the portal's version); denied when GNOME Settings has this application's
    // notifications turned off; notDetermined when nobody answers.
    void queryAuthorization(AuthorizationHandler done) override;
    // The subtitle becomes the body's first line; the body is escaped where the server reads markup.
    void add(const Notification& notification) override;
    void withdraw(const std::string& id) override;
    void setClickHandler(ClickHandler handler) override;
    void activateApplication() override;

    // The path this process delivers on, decided the way GLib decides it; nothing while unavailable.
    std::optional<Backend> backend() const;

    // The application action a click activates. Its "a{ss}" target holds "service", and "page" when the
    // notification has a page notification id.
    static constexpr const char* actionName = "notification-clicked";

private:
    struct Query;

    static void onAction(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void onQueryDone(GObject* source, GAsyncResult* result, gpointer data);
    bool escapesMarkup() const;

    // Borrowed: cleared by GObject when the application goes.
    GApplication* application_ = nullptr;
    // Owned.
    GSimpleAction* action_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    ClickHandler clickHandler_;
    mutable std::optional<bool> installed_;
    // Whether the freedesktop server renders body markup, as its last answer to GetCapabilities said.
    std::optional<bool> bodyMarkup_;
};

} // namespace trellisbay::platform
