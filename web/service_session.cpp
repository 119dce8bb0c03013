#include "web/service_session.h"

#include "model/i18n.h"
#include "model/service_address.h"
#include "platform/main_loop.h"
#include "web/content_blocker.h"
#include "web/download_handler.h"
#include "web/popup_window_controller.h"
#include "web/text_helper.h"
#include "web/web_session_factory.h"
#include "web/widget_detach.h"

namespace trellisbay::web {

namespace {

// A page that kills its web process is reloaded at most this often; then the session waits for the user.
constexpr std::size_t kCrashReloadsPerWindow = 3;
constexpr std::chrono::seconds kCrashWindow(60);

std::optional<std::string> startAddress(const model::ServiceInstance& instance)
{
    std::optional<model::Url> url = model::startURL(instance);
    if (!url)
        return std::nullopt;
    return url->str();
}

bool isIgnoredLoadError(const GError* error)
{
    if (!error)
        return true;
    // A newer navigation replaced the load.
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return true;
    // The policy cancelled it or turned it into a download, or the address cannot be shown here.
    if (error->domain == WEBKIT_POLICY_ERROR
        && (error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
            || error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI))
        return true;
    // A media document that the media engine loads itself.
    if (error->domain == WEBKIT_MEDIA_ERROR && error->code == WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD)
        return true;
    return false;
}

} // namespace

ServiceSession::ServiceSession(
    model::ServiceInstance instance, WebSessionFactory& factory, SessionDesktop desktop)
    : instance_(std::move(instance))
    , contentManager_(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
    , contentBlocker_(factory.contentBlocker())
    , popups_(factory.popups())
    , desktop_(desktop.completed())
{
    installBridge(contentManager_.get());

    const std::string userAgent = instance_.userAgent
        ? nonEmptyTrimmed(*instance_.userAgent).value_or(kDefaultUserAgent)
        : kDefaultUserAgent;
    GRef<WebKitSettings> settings = factory.makeSettings(userAgent);
    GRef<WebKitNetworkSession> network = factory.networkSession(instance_);
    // Responses that the view cannot show become downloads of this store's session.
    factory.downloads().watch(network.get());
    webView_ = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
        factory.webContext(), "network-session", network.get(), "settings", settings.get(),
        "user-content-manager", contentManager_.get(), nullptr)));
    gtk_widget_set_hexpand(GTK_WIDGET(webView_.get()), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(webView_.get()), TRUE);

    WebKitWebView* view = webView_.get();
    g_signal_connect(
        contentManager_.get(), "script-message-received::trellisbay", G_CALLBACK(onScriptMessage), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(onTitle), this);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(onLoading), this);
    g_signal_connect(view, "notify::camera-capture-state", G_CALLBACK(onCapture), this);
    g_signal_connect(view, "notify::microphone-capture-state", G_CALLBACK(onCapture), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed", G_CALLBACK(onHistory), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onFileChooser), this);
    g_signal_connect(view, "show-notification", G_CALLBACK(onShowNotification), this);

    // The title is reported at once; a view without a page yields no unread state, so nothing is told.
    setTitle(webkit_web_view_get_title(view));

    // Asked before the first load: rules that are ready now apply to it, later ones reload the page.
    if (instance_.blocksTrackers) {
        std::weak_ptr<ServiceSession*> alive = self_;
        contentBlocker_->whenReady([alive] {
            if (auto owner = alive.lock())
                (*owner)->attachTrackerRules();
        });
    }
    loadHome();
}

ServiceSession::~ServiceSession()
{
    tearDown();
}

void ServiceSession::setInstance(model::ServiceInstance instance)
{
    if (instance == instance_)
        return;
    instance_ = std::move(instance);
    instanceChanged_.emit();
}

void ServiceSession::attachTrackerRules()
{
    if (tornDown_ || !contentBlocker_->addTrackers(contentManager_.get()))
        return;
    const char* shown = webkit_web_view_get_uri(webView_.get());
    if (shown && *shown)
        webkit_web_view_reload(webView_.get());
}

void ServiceSession::fireUnreadChange()
{
    if (onUnreadChange_)
        onUnreadChange_();
}

void ServiceSession::loadHome()
{
    if (tornDown_)
        return;
    setLastError(std::nullopt);
    std::optional<std::string> address = startAddress(instance_);
    if (!address) {
        setLastError(std::string(tr("This service has no valid address. Add one in its settings.")));
        return;
    }
    webkit_web_view_load_uri(webView_.get(), address->c_str());
}

void ServiceSession::reload()
{
    if (tornDown_)
        return;
    setLastError(std::nullopt);
    const char* shown = webkit_web_view_get_uri(webView_.get());
    if (!shown || !*shown)
        loadHome();
    else
        webkit_web_view_reload(webView_.get());
}

CaptureState ServiceSession::captureStateOf(WebKitMediaCaptureState state)
{
    switch (state) {
    case WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE:
        return CaptureState::active;
    case WEBKIT_MEDIA_CAPTURE_STATE_MUTED:
        return CaptureState::muted;
    default:
        return CaptureState::none;
    }
}

std::string ServiceSession::uri() const
{
    const char* shown = webkit_web_view_get_uri(webView_.get());
    return shown ? shown : "";
}

void ServiceSession::goBack()
{
    if (!tornDown_ && webkit_web_view_can_go_back(webView_.get()))
        webkit_web_view_go_back(webView_.get());
}

void ServiceSession::goForward()
{
    if (!tornDown_ && webkit_web_view_can_go_forward(webView_.get()))
        webkit_web_view_go_forward(webView_.get());
}

bool ServiceSession::needsNewSession(const model::ServiceInstance& changed) const
{
    return changed.dataStoreID != instance_.dataStoreID || changed.isEphemeral != instance_.isEphemeral
        || model::startURL(changed) != model::startURL(instance_) || changed.userAgent != instance_.userAgent
        || changed.blocksTrackers != instance_.blocksTrackers;
}

void ServiceSession::tearDown()
{
    if (tornDown_)
        return;
    tornDown_ = true;
    popups_->closeAll(instance_.id);
    onNotification_ = nullptr;
    onUnreadChange_ = nullptr;
    self_.reset();
    // A page still waiting for the user hears no, once; a dialog answered later changes nothing.
    refusePendingAnswers();
    leaveIfMainFrame_.clear();

    // Hold the view across unparenting: its handlers go first, so nothing reaches a half-gone session.
    GRef<WebKitWebView> view = webView_;
    g_signal_handlers_disconnect_by_data(view.get(), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view.get()), this);
    g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
    webkit_web_view_stop_loading(view.get());
    removeBridge(contentManager_.get());
    webkit_user_content_manager_remove_all_filters(contentManager_.get());

    detachWidget(GTK_WIDGET(view.get()));
    webkit_web_view_load_html(view.get(), "", nullptr);
}

void ServiceSession::toggleMicrophone()
{
    if (tornDown_ || microphone_ == WEBKIT_MEDIA_CAPTURE_STATE_NONE)
        return;
    webkit_web_view_set_microphone_capture_state(webView_.get(),
        microphone_ == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE ? WEBKIT_MEDIA_CAPTURE_STATE_MUTED
                                                         : WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE);
}

void ServiceSession::toggleCamera()
{
    if (tornDown_ || camera_ == WEBKIT_MEDIA_CAPTURE_STATE_NONE)
        return;
    webkit_web_view_set_camera_capture_state(webView_.get(),
        camera_ == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE ? WEBKIT_MEDIA_CAPTURE_STATE_MUTED
                                                     : WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE);
}

void ServiceSession::notificationClicked(std::string_view id)
{
    if (tornDown_)
        return;
    const std::string script = notificationClickScript(id);
    // Fire and forget in the page's own world and main frame: nothing waits for the page.
    webkit_web_view_evaluate_javascript(webView_.get(), script.c_str(), static_cast<gssize>(script.size()),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ServiceSession::handleScriptMessage(JSCValue* body)
{
    std::optional<PageNotification> notification = readBridgeMessage(body);
    if (!notification || !onNotification_)
        return;
    // A copy: the handler may clear or replace the callback while it runs.
    NotificationHandler handler = onNotification_;
    handler(*this, notification->id, notification->title, notification->body);
}

void ServiceSession::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self)
{
    static_cast<ServiceSession*>(self)->handleScriptMessage(value);
}

void ServiceSession::onTitle(GObject*, GParamSpec*, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    session->setTitle(webkit_web_view_get_title(session->webView_.get()));
}

void ServiceSession::onLoading(GObject*, GParamSpec*, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    session->setLoading(webkit_web_view_is_loading(session->webView_.get()));
}

void ServiceSession::onCapture(GObject*, GParamSpec*, gpointer self)
{
    static_cast<ServiceSession*>(self)->updateCapture();
}

void ServiceSession::onHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self)
{
    static_cast<ServiceSession*>(self)->updateHistory();
}

void ServiceSession::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        session->loadFailed_ = false;
        session->loadCancelled_ = false;
    }
    if (event == WEBKIT_LOAD_FINISHED) {
        // WebKit reports a failed or cancelled load as finished too; only a load that went well counts.
        if (!session->loadFailed_)
            session->setLastError(std::nullopt);
        if (!session->loadCancelled_)
            session->returnHomeAfterSignIn();
    } else {
        session->noteMainFrameAddress(event);
    }
    session->updateHistory();
}

gboolean ServiceSession::onLoadFailed(
    WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    session->loadCancelled_ = true;
    // A cancelled load keeps the error that an earlier one left, as it keeps the page.
    session->loadFailed_ = true;
    if (!isIgnoredLoadError(error))
        session->setLastError(std::string(error->message));
    // The session shows errors itself, and a load it ignores leaves the page where it was: WebKit's own
    // error page would count as a finished load and take the failed address for the view's, as for a
    // clicked mail link handed to the desktop that WebKit fails as "cannot be shown" before it is stopped.
    return TRUE;
}

void ServiceSession::onWebProcessTerminated(
    WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    auto* session = static_cast<ServiceSession*>(self);
    // An ending that we asked for is no crash.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    if (!session->mayReloadAfterCrash()) {
        session->setLastError(
            std::string(tr("This page stopped working several times. Reload it to try again.")));
        return;
    }
    // Not from inside WebKit's own report of the ending.
    std::weak_ptr<ServiceSession*> alive = session->self_;
    platform::runWhenIdle([alive] {
        if (auto owner = alive.lock())
            webkit_web_view_reload((*owner)->webView());
    });
}

bool ServiceSession::mayReloadAfterCrash()
{
    const auto now = std::chrono::steady_clock::now();
    while (!crashReloads_.empty() && now - crashReloads_.front() >= kCrashWindow)
        crashReloads_.pop_front();
    if (crashReloads_.size() >= kCrashReloadsPerWindow)
        return false;
    crashReloads_.push_back(now);
    return true;
}

gboolean ServiceSession::onShowNotification(WebKitWebView*, WebKitNotification*, gpointer)
{
    // Notifications reach the application only through the bridge, never as WebKit's own.
    return TRUE;
}

void ServiceSession::setTitle(const char* title)
{
    std::optional<std::string_view> given;
    if (title)
        given = title;
    const std::string text = title ? title : "";
    if (text != title_) {
        title_ = text;
        titleChanged_.emit();
    }
    const model::Unread unread = model::Unread::fromTitle(given);
    if (unread == unread_)
        return;
    unread_ = unread;
    unreadChanged_.emit();
    fireUnreadChange();
}

void ServiceSession::setLastError(std::optional<std::string> error)
{
    if (error == lastError_)
        return;
    lastError_ = std::move(error);
    lastErrorChanged_.emit();
}

void ServiceSession::setLoading(bool loading)
{
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    loadingChanged_.emit();
}

void ServiceSession::updateHistory()
{
    const bool back = webkit_web_view_can_go_back(webView_.get());
    const bool forward = webkit_web_view_can_go_forward(webView_.get());
    if (back == canGoBack_ && forward == canGoForward_)
        return;
    canGoBack_ = back;
    canGoForward_ = forward;
    historyChanged_.emit();
}

void ServiceSession::updateCapture()
{
    const WebKitMediaCaptureState camera = webkit_web_view_get_camera_capture_state(webView_.get());
    const WebKitMediaCaptureState microphone = webkit_web_view_get_microphone_capture_state(webView_.get());
    if (camera == camera_ && microphone == microphone_)
        return;
    camera_ = camera;
    microphone_ = microphone;
    captureChanged_.emit();
}

} // namespace trellisbay::web
