// The live browser session of one web service: its web view on a website data store of its own, the
// notification bridge, and the page state mirrored for the views.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "model/app_config.h"
#include "model/unread.h"
#include "web/gobject_ref.h"
#include "web/notification_bridge.h"

namespace trellisbay::web {

class WebSessionFactory;

// Sent when the instance has no user agent of its own.
inline constexpr const char* kDefaultUserAgent
    = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/26.0 Safari/605.1.15";

class ServiceSession {
public:
    using NotificationHandler = std::function<void(
        ServiceSession& session, const std::string& id, const std::string& title, const std::string& body)>;

    // Builds the web view and starts loading the instance's start address.
    ServiceSession(model::ServiceInstance instance, WebSessionFactory& factory);
    ~ServiceSession();
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // Observed state: each setter tells its signal only of a real change.
    const model::ServiceInstance& instance() const { return instance_; }
    void setInstance(model::ServiceInstance instance);
    model::Unread unread() const { return unread_; }
    const std::string& title() const { return title_; }
    bool isLoading() const { return isLoading_; }
    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    WebKitMediaCaptureState camera() const { return camera_; }
    WebKitMediaCaptureState microphone() const { return microphone_; }
    bool isCapturing() const
    {
        return camera_ != WEBKIT_MEDIA_CAPTURE_STATE_NONE || microphone_ != WEBKIT_MEDIA_CAPTURE_STATE_NONE;
    }

    sigc::signal<void()>& signalInstanceChanged() { return instanceChanged_; }
    sigc::signal<void()>& signalTitleChanged() { return titleChanged_; }
    sigc::signal<void()>& signalUnreadChanged() { return unreadChanged_; }
    sigc::signal<void()>& signalLoadingChanged() { return loadingChanged_; }
    sigc::signal<void()>& signalHistoryChanged() { return historyChanged_; } // canGoBack, canGoForward
    sigc::signal<void()>& signalLastErrorChanged() { return lastErrorChanged_; }
    sigc::signal<void()>& signalCaptureChanged() { return captureChanged_; } // camera, microphone

    // The session's web view; back and forward are its own operations. Owned by the session.
    WebKitWebView* webView() const { return webView_.get(); }

    // Set by the owner, who makes sure they hold it weakly; cleared by tearDown.
    void setOnNotification(NotificationHandler handler) { onNotification_ = std::move(handler); }
    void setOnUnreadChange(std::function<void()> handler) { onUnreadChange_ = std::move(handler); }
    // Runs the unread callback as a title change would.
    void fireUnreadChange();

    void loadHome();
    // Clears lastError; loads the start address when nothing is shown yet, else reloads the page.
    void reload();
    // Whether the changed instance differs in a setting that was built into the web view.
    bool needsNewSession(const model::ServiceInstance& changed) const;
    // Ends the session for good: no more callbacks, no scripts, no parent, an empty page.
    void tearDown();
    bool isTornDown() const { return tornDown_; }

    void toggleMicrophone();
    void toggleCamera();

    // Hands a click on the system notification back to the page's notification object.
    void notificationClicked(std::string_view id);

    // A message body as the bridge's handler receives it.
    void handleScriptMessage(JSCValue* body);

private:
    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);
    static void onTitle(GObject*, GParamSpec*, gpointer self);
    static void onLoading(GObject*, GParamSpec*, gpointer self);
    static void onCapture(GObject*, GParamSpec*, gpointer self);
    static void onHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(
        WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer self);
    static void onWebProcessTerminated(
        WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean onDecidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer self);

    void setTitle(const char* title);
    void setLastError(std::optional<std::string> error);
    void setLoading(bool loading);
    void updateHistory();
    void updateCapture();
    void answerPolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // Whether a crashed page may be reloaded now: a page that keeps killing its process must not loop.
    bool mayReloadAfterCrash();

    model::ServiceInstance instance_;
    GRef<WebKitUserContentManager> contentManager_;
    GRef<WebKitWebView> webView_;

    model::Unread unread_;
    std::string title_;
    bool isLoading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    std::optional<std::string> lastError_;
    WebKitMediaCaptureState camera_ = WEBKIT_MEDIA_CAPTURE_STATE_NONE;
    WebKitMediaCaptureState microphone_ = WEBKIT_MEDIA_CAPTURE_STATE_NONE;

    NotificationHandler onNotification_;
    std::function<void()> onUnreadChange_;

    sigc::signal<void()> instanceChanged_;
    sigc::signal<void()> titleChanged_;
    sigc::signal<void()> unreadChanged_;
    sigc::signal<void()> loadingChanged_;
    sigc::signal<void()> historyChanged_;
    sigc::signal<void()> lastErrorChanged_;
    sigc::signal<void()> captureChanged_;

    bool loadFailed_ = false; // the current load failed; its "finished" report must not clear the error
    std::deque<std::chrono::steady_clock::time_point> crashReloads_;
    bool tornDown_ = false;
    // Answers that wait on the main loop hold this weakly and skip a session that has gone.
    std::shared_ptr<ServiceSession*> self_ = std::make_shared<ServiceSession*>(this);
};

} // namespace trellisbay::web
