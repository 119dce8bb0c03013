#include "web/popup_window_controller.h"

#include <adwaita.h>

#include <algorithm>
#include <utility>

#include "model/service_address.h"
#include "model/service_type.h"
#include "model/url.h"
#include "platform/main_loop.h"
#include "platform/uri_launcher.h"
#include "web/alert.h"
#include "web/download_handler.h"
#include "web/navigation_answer.h"
#include "web/popup_registry.h"
#include "web/user_input.h"
#include "web/widget_detach.h"

namespace trellisbay::web {

namespace {

using model::NavigationDecision;
using model::ServiceType;
using model::Url;

bool isWebScheme(const Url& url)
{
    return url.scheme == "http" || url.scheme == "https";
}

std::optional<std::string> hostOf(const char* uri)
{
    if (!uri)
        return std::nullopt;
    std::optional<Url> url = Url::parse(uri);
    if (!url || !url->hasHost())
        return std::nullopt;
    return url->host;
}

} // namespace

PopupWindowController::Size PopupWindowController::contentSize(int requestedWidth, int requestedHeight)
{
    const int width = requestedWidth > 0 ? requestedWidth : kDefaultSize.width;
    const int height = requestedHeight > 0 ? requestedHeight : kDefaultSize.height;
    return { std::clamp(width, kMinimumSize.width, kMaximumSize.width),
        std::clamp(height, kMinimumSize.height, kMaximumSize.height) };
}

GtkWidget* PopupWindowController::answerNewWindow(
    WebKitWebView* opener, WebKitNavigationAction* action, Options options)
{
    const std::string uri = requestUri(webkit_navigation_action_get_request(action));
    std::optional<Url> url;
    if (!uri.empty()) {
        url = Url::parse(uri);
        // An address that does not read is no window "without an address".
        if (!url)
            return nullptr;
    }
    const bool userAction = followsUserAction(
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED);
    switch (ServiceType::linkAction(url, options.allowed, userAction)) {
    case NavigationDecision::allow:
        if (!options.registry)
            return nullptr;
        if (PopupWindowController* popup = options.registry->open(opener, std::move(options)))
            return GTK_WIDGET(popup->webView());
        return nullptr;
    case NavigationDecision::openExternally:
        if (url)
            (options.launcher ? *options.launcher : platform::GioUriLauncher::shared()).open(uri);
        return nullptr;
    case NavigationDecision::cancel:
        return nullptr;
    }
    return nullptr;
}

PopupWindowController::PopupWindowController(WebKitWebView* opener, Options options)
    : options_(std::move(options))
{
    // Related to the opener: WebKit requires it, and it keeps `window.opener`, the network session, the
    // settings (and so the user agent) and the user content manager (bridge, content rules) shared.
    webView_ = GRef<WebKitWebView>::retain(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, nullptr)));
    WebKitWebView* view = webView_.get();
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window_, options_.title.c_str());
    GtkWidget* header = gtk_header_bar_new();
    windowTitle_ = adw_window_title_new(options_.title.c_str(), nullptr);
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), windowTitle_);
    gtk_window_set_titlebar(window_, header);
    gtk_window_set_child(window_, GTK_WIDGET(view));
    gtk_window_set_resizable(window_, TRUE);
    gtk_window_set_hide_on_close(window_, FALSE);

    g_signal_connect(view, "ready-to-show", G_CALLBACK(onReadyToShow), this);
    g_signal_connect(view, "close", G_CALLBACK(onPageClose), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(onUri), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);

    // WebKit copies the page's window features into the properties right after "create" returns, and
    // later overwrites them with a rectangle of its own making, given or not. Only the first counts.
    g_signal_connect(
        webkit_web_view_get_window_properties(view), "notify::geometry", G_CALLBACK(onGeometry), this);
    std::weak_ptr<PopupWindowController*> alive = self_;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* weak = static_cast<std::weak_ptr<PopupWindowController*>*>(data);
            if (auto owner = weak->lock())
                (*owner)->takingFeatures_ = false;
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<PopupWindowController*>(alive),
        [](gpointer data) { delete static_cast<std::weak_ptr<PopupWindowController*>*>(data); });
}

void PopupWindowController::onGeometry(GObject* properties, GParamSpec*, gpointer self)
{
    auto* popup = static_cast<PopupWindowController*>(self);
    if (!popup->takingFeatures_)
        return;
    GdkRectangle geometry {};
    webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &geometry);
    popup->requested_ = { geometry.width, geometry.height };
}

PopupWindowController::~PopupWindowController()
{
    if (!closed_) {
        // The registry closes every pop-up before it goes; this is only a guard.
        closed_ = true;
        g_signal_handlers_disconnect_by_data(webView_.get(), this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(webView_.get()), this);
        g_signal_handlers_disconnect_by_data(window_, this);
    }
}

void PopupWindowController::close()
{
    if (closed_)
        return;
    closed_ = true;
    WebKitWebView* view = webView_.get();
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(view), this);
    g_signal_handlers_disconnect_by_data(window_, this);
    webkit_web_view_stop_loading(view);
    if (sizeTick_)
        gtk_widget_remove_tick_callback(GTK_WIDGET(view), std::exchange(sizeTick_, 0));

    // Our reference keeps the view alive across unparenting; it is dropped on the main loop, after
    // whatever WebKit call brought us here (the page's close, a policy answer) has returned.
    GRef<WebKitWebView> held = std::move(webView_);
    detachWidget(GTK_WIDGET(view));
    gtk_window_destroy(std::exchange(window_, nullptr));
    windowTitle_ = nullptr;
    platform::runWhenIdle([held] {});

    // Deletes this controller.
    options_.registry->remove(this);
}

platform::UriLauncher& PopupWindowController::launcher() const
{
    return options_.launcher ? *options_.launcher : platform::GioUriLauncher::shared();
}

void PopupWindowController::onReadyToShow(WebKitWebView* view, gpointer self)
{
    auto* popup = static_cast<PopupWindowController*>(self);
    const Size size = contentSize(popup->requested_.width, popup->requested_.height);
    // The page's numbers are the content's size, below the header bar: the view asks for exactly that
    // until it has it, then lets the user make the window smaller again.
    gtk_widget_set_size_request(GTK_WIDGET(view), size.width, size.height);
    // No larger than that either: the header's natural width must not widen the window.
    gtk_window_set_default_size(popup->window_, size.width, size.height);
    popup->sizeTick_ = gtk_widget_add_tick_callback(GTK_WIDGET(view), onSizeTick, popup, nullptr);
    popup->ready_ = true;
    if (!popup->options_.registry->allHidden())
        gtk_window_present(popup->window_);
}

gboolean PopupWindowController::onSizeTick(GtkWidget* view, GdkFrameClock*, gpointer self)
{
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(view, &width, &height);
    if (gtk_widget_get_width(view) < width || gtk_widget_get_height(view) < height)
        return G_SOURCE_CONTINUE;
    // The window keeps the size it has now as its own; only then may the view become smaller.
    auto* popup = static_cast<PopupWindowController*>(self);
    // A default size counts the whole surface, the frame that client-side decorations draw included.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popup->window_)))
        gtk_window_set_default_size(
            popup->window_, gdk_surface_get_width(surface), gdk_surface_get_height(surface));
    gtk_widget_set_size_request(view, -1, -1);
    popup->sizeTick_ = 0;
    return G_SOURCE_REMOVE;
}

void PopupWindowController::onPageClose(WebKitWebView*, gpointer self)
{
    static_cast<PopupWindowController*>(self)->close();
}

gboolean PopupWindowController::onCloseRequest(GtkWindow*, gpointer self)
{
    static_cast<PopupWindowController*>(self)->close();
    return TRUE; // close() has destroyed the window already
}

GtkWidget* PopupWindowController::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self)
{
    auto* popup = static_cast<PopupWindowController*>(self);
    Options nested = popup->options_;
    const char* title = popup->window_ ? gtk_window_get_title(popup->window_) : nullptr;
    nested.title = title ? title : "";
    return answerNewWindow(view, action, std::move(nested));
}

gboolean PopupWindowController::onDecidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    answerWhenIdle(decision, static_cast<PopupWindowController*>(self)->self_,
        [type](PopupWindowController* popup, WebKitPolicyDecision* held) {
            switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
                popup->answerNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(held));
                break;
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
                popup->answerResponse(WEBKIT_RESPONSE_POLICY_DECISION(held));
                break;
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            default:
                // "create" decides new windows.
                webkit_policy_decision_use(held);
                break;
            }
        });
    return TRUE;
}

void PopupWindowController::answerNavigation(WebKitNavigationPolicyDecision* decision)
{
    WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const std::string uri = requestUri(webkit_navigation_action_get_request(action));
    std::optional<Url> url = uri.empty() ? std::nullopt : Url::parse(uri);
    if (!url) {
        webkit_policy_decision_ignore(policy);
        return;
    }
    // WebKitGTK does not say which frame a navigation is for. A click is judged at once as a main-frame
    // navigation (the user asked to go there); any other web load is let through here and judged on its
    // response, which does tell the main frame's main resource apart from a sub-frame (a captcha or a
    // widget). Other schemes without a click are judged as a service's own view judges a script's load.
    NavigationDecision answer;
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        if (ServiceType::hostMatches(url->host, ServiceType::signInDomains()))
            signInSeen_ = true;
        answer = ServiceType::newWindowAction(*url, signInSeen_, options_.allowed);
    } else if (isWebScheme(*url)) {
        answer = NavigationDecision::allow;
    } else {
        answer = ServiceType::navigationTarget(*url, false, false, options_.allowed);
    }
    applyNavigationAnswer(policy, answer, [&] { leave(uri); });
}

void PopupWindowController::answerResponse(WebKitResponsePolicyDecision* decision)
{
    WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
        const char* given = response ? webkit_uri_response_get_uri(response) : nullptr;
        const std::string uri = given ? given : "";
        std::optional<Url> url = uri.empty() ? std::nullopt : Url::parse(uri);
        if (url && isWebScheme(*url)) {
            // Redirects on the way here were noted by load-changed.
            if (ServiceType::hostMatches(url->host, ServiceType::signInDomains()))
                signInSeen_ = true;
            switch (ServiceType::newWindowAction(*url, signInSeen_, options_.allowed)) {
            case NavigationDecision::allow:
                break;
            case NavigationDecision::openExternally:
                webkit_policy_decision_ignore(policy);
                leave(uri);
                return;
            case NavigationDecision::cancel:
                webkit_policy_decision_ignore(policy);
                return;
            }
        }
    }
    DownloadHandler::answerResponse(decision);
}

void PopupWindowController::leave(const std::string& uri)
{
    launcher().open(uri);
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(webView_.get());
    if (!webkit_back_forward_list_get_current_item(history))
        close();
}

void PopupWindowController::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    // The view's own address is the main frame's, redirects included: the one place that tells a
    // main-frame detour through a sign-in host.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED || event == WEBKIT_LOAD_COMMITTED)
        static_cast<PopupWindowController*>(self)->noteMainFrameAddress(webkit_web_view_get_uri(view));
}

void PopupWindowController::noteMainFrameAddress(const char* uri)
{
    if (ServiceType::hostMatches(hostOf(uri), ServiceType::signInDomains()))
        signInSeen_ = true;
}

void PopupWindowController::onUri(GObject* view, GParamSpec*, gpointer self)
{
    auto* popup = static_cast<PopupWindowController*>(self);
    if (std::optional<std::string> host = hostOf(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view))))
        adw_window_title_set_subtitle(ADW_WINDOW_TITLE(popup->windowTitle_), host->c_str());
}

gboolean PopupWindowController::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer)
{
    // WebKitGTK names no frame for a dialog: the page's own host stands for the asking origin.
    const std::optional<std::string> title = hostOf(webkit_web_view_get_uri(view));
    webkit_script_dialog_ref(dialog);
    const std::string message = webkit_script_dialog_get_message(dialog);
    auto close = [dialog] {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    };
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        alertPanel(title, message, close);
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        confirmPanel(title, message, [dialog, close](bool confirmed) {
            webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
            close();
        });
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        const char* given = webkit_script_dialog_prompt_get_default_text(dialog);
        promptPanel(title, message, given ? std::optional<std::string>(given) : std::nullopt,
            [dialog, close](std::optional<std::string> text) {
                if (text)
                    webkit_script_dialog_prompt_set_text(dialog, text->c_str());
                close();
            });
        break;
    }
    }
    return TRUE;
}

gboolean PopupWindowController::onPermissionRequest(
    WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    // A sign-in window needs no camera, location or notifications. Answered once, on the main loop.
    GRef<WebKitPermissionRequest> held = GRef<WebKitPermissionRequest>::retain(request);
    platform::runWhenIdle([held] { webkit_permission_request_deny(held.get()); });
    return TRUE;
}

} // namespace trellisbay::web
