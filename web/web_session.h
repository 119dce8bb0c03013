// A running web service as the windows see it: its state and signals, its view and the operations of the
// toolbar and the menus. Free of WebKit, so that the program links no WebKit until a session starts.
#pragma once

#include <gtk/gtk.h>
#include <sigc++/sigc++.h>

#include <optional>
#include <string>
#include <string_view>

#include "model/app_config.h"
#include "model/unread.h"

namespace trellisbay::web {

// What a page does with the camera or the microphone.
enum class CaptureState { none, active, muted };

class WebSession {
public:
    virtual ~WebSession() = default;
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Observed state: each signal tells only of a real change.
    virtual const model::ServiceInstance& instance() const = 0;
    virtual model::Unread unread() const = 0;
    virtual const std::string& title() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual const std::optional<std::string>& lastError() const = 0;
    virtual CaptureState cameraState() const = 0;
    virtual CaptureState microphoneState() const = 0;
    bool isCapturing() const
    {
        return cameraState() != CaptureState::none || microphoneState() != CaptureState::none;
    }
    // Ended by its owner: no more callbacks, an empty page.
    virtual bool isTornDown() const = 0;

    sigc::signal<void()>& signalInstanceChanged() { return instanceChanged_; }
    sigc::signal<void()>& signalTitleChanged() { return titleChanged_; }
    sigc::signal<void()>& signalUnreadChanged() { return unreadChanged_; }
    sigc::signal<void()>& signalLoadingChanged() { return loadingChanged_; }
    sigc::signal<void()>& signalHistoryChanged() { return historyChanged_; } // canGoBack, canGoForward
    sigc::signal<void()>& signalLastErrorChanged() { return lastErrorChanged_; }
    sigc::signal<void()>& signalCaptureChanged() { return captureChanged_; } // camera, microphone

    // The session's web view, owned by the session.
    virtual GtkWidget* view() const = 0;
    // The address of the page the view shows; empty before the first.
    virtual std::string uri() const = 0;

    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Clears lastError; loads the start address when nothing is shown yet, else reloads the page.
    virtual void reload() = 0;
    virtual void toggleMicrophone() = 0;
    virtual void toggleCamera() = 0;
    // Hands a click on the system notification back to the page's notification object.
    virtual void notificationClicked(std::string_view id) = 0;

protected:
    WebSession() = default;

    sigc::signal<void()> instanceChanged_;
    sigc::signal<void()> titleChanged_;
    sigc::signal<void()> unreadChanged_;
    sigc::signal<void()> loadingChanged_;
    sigc::signal<void()> historyChanged_;
    sigc::signal<void()> lastErrorChanged_;
    sigc::signal<void()> captureChanged_;
};

} // namespace trellisbay::web
