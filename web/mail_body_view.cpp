/*
 * Shows one HTML message in a locked-down web view, with remote content kept out until it is
 * allowed. `show` records the wanted state, removes the filter list and either loads at once or
 * waits for the blocker, then attaches the list and loads. `document` wraps the message in a page
 * whose content policy matches that state, so policy and filter list work side by side. Every
 * navigation passes through `onDecidePolicy`, which lets `decide` choose between loading in place,
 * handing a link to the launcher and dropping it.
 */
#include "web/mail_body_view.h"

#include <glib.h>

#include <string>

#include "model/i18n.h"
#include "platform/uri_launcher.h"
#include "web/content_blocker.h"
#include "web/navigation_answer.h"

namespace trellisbay::web {
namespace {

// Ends inside the quoted content attribute, which `headClosing` closes; the policy put between
// them must therefore hold no double quotes.
constexpr std::string_view headOpening = "<!doctype html><html><head><meta charset=\"utf-8\">\n"
                                         "<meta http-equiv=\"Content-Security-Policy\" content=\"";
constexpr std::string_view headClosing
    = "\">\n<style>body{font:14px -apple-system,sans-serif;margin:16px;word-wrap:break-word;"
      "background:#fff;color:#111}\nimg{max-width:100%;height:auto}</style></head><body>";
constexpr std::string_view documentEnd = "</body></html>";

std::string lowerScheme(std::string_view uri)
{
    // Interned and lower-cased by GLib.
    const char* scheme = g_uri_peek_scheme(std::string(uri).c_str());
    return scheme ? scheme : "";
}

// The scheme as written: the part before the first ":" when that is a valid scheme.
std::string schemeAsWritten(std::string_view uri)
{
    auto colon = uri.find(':');
    if (colon == std::string_view::npos || lowerScheme(uri).empty())
        return "";
    return std::string(uri.substr(0, colon));
}

} // namespace

// The policy stands in the head, ahead of the message's markup, so it already applies when that is
// parsed. Inline styles stay allowed in both states, for the page's own style block as well as the
// message's. Without remote content, images load from data: addresses only; with it, http and
// https images and https style sheets are added. Forms are named separately because default-src
// does not cover form-action.
std::string MailBodyView::document(std::string_view html, bool remote)
{
    std::string policy = "default-src 'none'; img-src ";
    policy += remote ? "data: https: http:" : "data:";
    policy += "; style-src ";
    policy += remote ? "'unsafe-inline' https:" : "'unsafe-inline'";
    policy += "; font-src data:; form-action 'none'";

    std::string text;
    text.reserve(headOpening.size() + policy.size() + headClosing.size() + html.size() + documentEnd.size());
    text += headOpening;
    text += policy;
    text += headClosing;
    text += html;
    text += documentEnd;
    return text;
}

MailBodyView::Navigation MailBodyView::decide(bool linkActivation, std::string_view uri)
{
    // A link with an empty address falls through to the last test and is cancelled, having no
    // scheme.
    if (linkActivation && !uri.empty()) {
        std::string scheme = lowerScheme(uri);
        // Compared in lower case, so "MAILTO:" passes too; a clicked "file:" or "javascript:" link
        // is cancelled.
        if (scheme == "http" || scheme == "https" || scheme == "mailto")
            return Navigation::openOutside;
        return Navigation::cancel;
    }
    // Exactly "about" as written: the document loaded without a base address is about:blank.
    return schemeAsWritten(uri) == "about" ? Navigation::allow : Navigation::cancel;
}

MailBodyView::MailBodyView(std::shared_ptr<ContentBlocker> blocker, platform::UriLauncher& launcher)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , launcher_(launcher)
    , blocker_(std::move(blocker))
{
    // Cookies, caches and storage of a message stay in memory and are shared with nothing.
    session_ = platform::GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    contentManager_ = platform::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, FALSE);
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_settings_set_enable_dns_prefetching(settings, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // Session and content manager can be set only at construction, hence g_object_new with
    // properties.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_.get(),
        "user-content-manager", contentManager_.get(), "settings", settings, nullptr));
    g_object_unref(settings);
    // Held besides the box's own reference, so the destructor can still disconnect from the view.
    webView_ = platform::GRef<WebKitWebView>::retain(view);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Message body"), -1);

    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);

    gtk_box_append(gobj(), GTK_WIDGET(view));
    set_hexpand(true);
    set_vexpand(true);
}

MailBodyView::~MailBodyView()
{
    // The handlers carry a bare `this`; they must go before this object does, as the view may
    // outlive it.
    g_signal_handlers_disconnect_by_data(webView_.get(), this);
    webkit_web_view_stop_loading(webView_.get());
}

void MailBodyView::show(const std::string& html, bool allowsRemoteContent)
{
    // Empty before the first call, so that one never matches and does load.
    if (loadedRemote_ == allowsRemoteContent)
        return;
    html_ = html;
    loadedRemote_ = allowsRemoteContent;
    // Makes waiting requests stale: one queued as generation 1 finds 2 after the user allows
    // remote content, and so cannot load the blocked version over the allowed one.
    ++generation_;
    // Must precede both paths, or a list attached for the previous document would still block the
    // allowed content.
    detachRules();
    if (allowsRemoteContent) {
        loadDocument(true);
        return;
    }
    // The list may still be compiling: the load waits for it, and drops itself when another document
    // was asked for in the meantime or the view has gone.
    std::weak_ptr<MailBodyView*> weak = self_;
    std::uint64_t generation = generation_;
    // Runs at once when the blocker is ready. The list is attached before loading so that it
    // covers the document's first requests.
    blocker_->whenReady([weak, generation] {
        auto alive = weak.lock();
        if (!alive || (*alive)->generation_ != generation)
            return;
        (*alive)->attachRules();
        (*alive)->loadDocument(false);
    });
}

void MailBodyView::loadDocument(bool remote)
{
    webkit_web_view_load_html(webView_.get(), document(html_, remote).c_str(), nullptr);
}

void MailBodyView::attachRules()
{
    // Without a compiled list the policy alone keeps remote content out.
    rulesAttached_ = blocker_->addRemoteContent(contentManager_.get());
}

void MailBodyView::detachRules()
{
    webkit_user_content_manager_remove_all_filters(contentManager_.get());
    rulesAttached_ = false;
}

gboolean MailBodyView::onDecidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<MailBodyView*>(data);
    // FALSE leaves responses to WebKit's default handling; the cast below holds only for the two
    // navigation types.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = web::requestUri(webkit_navigation_action_get_request(action));
    // A target=_blank link arrives as a new-window action; it is a link all the same.
    bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
        || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    Navigation answer = decide(link, uri);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && answer == Navigation::allow)
        answer = Navigation::cancel; // never a window of its own
    if (answer == Navigation::allow) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The view stays on the message even when the link opens elsewhere.
    webkit_policy_decision_ignore(decision);
    if (answer == Navigation::openOutside)
        self->launcher_.open(uri);
    return TRUE;
}

gboolean MailBodyView::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer)
{
    // "Open Link in New Window", "Download Linked File" and the like would go around the policy.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
        // Separators and submenus go as well, since neither carries one of these two actions.
        if (action != WEBKIT_CONTEXT_MENU_ACTION_COPY && action != WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL)
            webkit_context_menu_remove(menu, entry);
    }
    g_list_free(items);
    if (!webkit_context_menu_first(menu))
        return TRUE; // nothing left to show
    return FALSE;
}

gboolean MailBodyView::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    return TRUE;
}

GtkWidget* MailBodyView::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    // Null refuses the new window.
    return nullptr;
}

} // namespace trellisbay::web
