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
#include <vector>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "model/app_config.h"
#include "model/unread.h"
#include "platform/gobject_ref.h"
#include "web/content_blocker.h"
#include "web/notification_bridge.h"
#include "web/popup_registry.h"
#include "web/session_desktop.h"
#include "web/user_agent.h"
#include "web/web_session.h"

namespace trellisbay::web {

using platform::GRef;

class WebSessionFactory;

class ServiceSession final : public WebSession {
public:
    using NotificationHandler = std::function<void(
        ServiceSession& session, const std::string& id, const std::string& title, const std::string& body)>;

    // Builds the web view and starts loading the instance's start address. Parts of `desktop` left out
    // are the real dialogs and the desktop's default handler.
    ServiceSession(model::ServiceInstance instance, WebSessionFactory& factory, SessionDesktop desktop = {});
    ~ServiceSession() override;

    // Observed state: each setter tells its signal only of a real change.
    const model::ServiceInstance& instance() const override { return instance_; }
    void setInstance(model::ServiceInstance instance);
    model::Unread unread() const override { return unread_; }
    const std::string& title() const override { return title_; }
    bool isLoading() const override { return isLoading_; }
    bool canGoBack() const override { return canGoBack_; }
    bool canGoForward() const override { return canGoForward_; }
    const std::optional<std::string>& lastError() const override { return lastError_; }
    WebKitMediaCaptureState camera() const { return camera_; }
    WebKitMediaCaptureState microphone() const { return microphone_; }
    CaptureState cameraState() const override { return captureStateOf(camera_); }
    CaptureState microphoneState() const override { return captureStateOf(microphone_); }
    static CaptureState captureStateOf(WebKitMediaCaptureState state);

    // The session's web view. Owned by the session.
    WebKitWebView* webView() const { return webView_.get(); }
    GtkWidget* view() const override { return GTK_WIDGET(webView_.get()); }
    std::string uri() const override;
    void goBack() override;
    void goForward() override;

    // Set by the owner, who makes sure they hold it weakly; cleared by tearDown.
    void setOnNotification(NotificationHandler handler) { onNotification_ = std::move(handler); }
    void setOnUnreadChange(std::function<void()> handler) { onUnreadChange_ = std::move(handler); }
    // Runs the unread callback as a title change would.
    void fireUnreadChange();

    void loadHome();
    // Clears lastError; loads the start address when nothing is shown yet, else reloads the page.
    void reload() override;
    // Whether the changed instance differs in a setting that was built into the web view.
    bool needsNewSession(const model::ServiceInstance& changed) const;
    // Ends the session for good: no more callbacks, no scripts, no parent, an empty page.
    void tearDown();
    bool isTornDown() const override { return tornDown_; }
    // True while a sign-in detour through an identity provider's host is under way.
    bool signInSeen() const { return signInSeen_; }

    void toggleMicrophone() override;
    void toggleCamera() override;

    // Hands a click on the system notification back to the page's notification object.
    void notificationClicked(std::string_view id) override;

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
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer self);

    void setTitle(const char* title);
    void setLastError(std::optional<std::string> error);
    void setLoading(bool loading);
    void updateHistory();
    void updateCapture();
    void attachTrackerRules();

    // Navigation, new windows and the sign-in detour (service_session_navigation.cpp).
    void answerPolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow);
    void decideResponse(WebKitResponsePolicyDecision* decision);
    GtkWidget* createPopup(WebKitNavigationAction* action);
    // The main frame started, was redirected to or committed the view's current address.
    void noteMainFrameAddress(WebKitLoadEvent event);
    // The clicked link that the main frame's load starting at `started` follows, if it is one.
    std::optional<std::string> mainFrameLink(const std::string& started) const;
    void returnHomeAfterSignIn();
    void openOutside(const std::string& uri);

    // Requests of the page that wait for the user (service_session_panels.cpp).
    class PendingAnswer;
    void askMediaPermission(GRef<WebKitPermissionRequest> request);
    void runScriptDialog(WebKitScriptDialog* dialog);
    void runFileChooser(GRef<WebKitFileChooserRequest> request);
    std::shared_ptr<PendingAnswer> track(std::function<void()> refuse);
    void refusePendingAnswers();
    // The host of the page the main frame shows, which stands for the asking frame: WebKitGTK names no
    // frame for media requests and page dialogs.
    std::optional<std::string> pageHost() const;
    // Whether a crashed page may be reloaded now: a page that keeps killing its process must not loop.
    bool mayReloadAfterCrash();

    model::ServiceInstance instance_;
    GRef<WebKitUserContentManager> contentManager_;
    // The factory's, kept while its tracker list may still be asked for and its pop-ups open.
    std::shared_ptr<ContentBlocker> contentBlocker_;
    std::shared_ptr<PopupRegistry> popups_;
    GRef<WebKitWebView> webView_;

    model::Unread unread_;
    std::string title_;
    bool isLoading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    std::optional<std::string> lastError_;
    WebKitMediaCaptureState camera_ = WEBKIT_MEDIA_CAPTURE_STATE_NONE;
    WebKitMediaCaptureState microphone_ = WEBKIT_MEDIA_CAPTURE_STATE_NONE;
    bool signInSeen_ = false;

    SessionDesktop desktop_;
    NotificationHandler onNotification_;
    std::function<void()> onUnreadChange_;

    bool loadFailed_ = false; // the current load failed; its "finished" report must not clear the error
    bool loadCancelled_ = false; // the current load ended without a page, failed or cancelled
    std::string committedUri_; // the address of the page the main frame shows
    // Clicked links that leave the service when they turn out to be for the main frame (see
    // noteMainFrameAddress); a sub-frame's click stays in its frame and never starts a main-frame load.
    std::vector<std::string> leaveIfMainFrame_;
    bool lastDecisionLeaves_ = false; // the last navigation let through was such a link
    bool mainFrameLeaving_ = false; // the main frame's current load is such a link: it never commits
    std::vector<std::weak_ptr<PendingAnswer>> pendingAnswers_;
    std::deque<std::chrono::steady_clock::time_point> crashReloads_;
    bool tornDown_ = false;
    // Answers that wait on the main loop hold this weakly and skip a session that has gone.
    std::shared_ptr<ServiceSession*> self_ = std::make_shared<ServiceSession*>(this);
};

} // namespace trellisbay::web
