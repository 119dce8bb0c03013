// The HTML part of an open message in a locked-down web view: no script runs, nothing is stored, nothing
// navigates inside the view (links open outside) and nothing is fetched from the network until the user
// allows remote content for the message.
#pragma once

#include <gtkmm.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gobject_ref.h"
#include "web/mail_body.h"

namespace trellisbay::platform {
class UriLauncher;
}

namespace trellisbay::web {

class ContentBlocker;

class MailBodyView final : public Gtk::Box, public MailBody {
public:
    // What a navigation of the view comes to.
    enum class Navigation { allow, cancel, openOutside };

    MailBodyView(std::shared_ptr<ContentBlocker> blocker, platform::UriLauncher& launcher);
    ~MailBodyView() override;
    MailBodyView(const MailBodyView&) = delete;
    MailBodyView& operator=(const MailBodyView&) = delete;

    // Shows `html`; loads again only when the remote-content state differs from the document last
    // loaded or queued. While remote content is blocked the blocker's remote-content list is attached,
    // after its compilations have ended when they are still running.
    void show(const std::string& html, bool allowsRemoteContent) override;

    // The whole document around a message's HTML part: a Content-Security-Policy that forbids scripts,
    // frames, media, connections and forms, and lets images and style sheets load over http(s) only
    // when `remote` is true. The part goes in unchanged: it is HTML, and the policy, not escaping, is
    // what keeps it in check.
    static std::string document(std::string_view html, bool remote);

    // A navigation of a link activated by the user opens http, https and mailto addresses outside;
    // any other navigation is allowed only to an "about" address (the loaded document itself).
    static Navigation decide(bool linkActivation, std::string_view uri);

    // The remote-content state of the document last loaded or queued; nothing before the first.
    std::optional<bool> loadedRemote() const override { return loadedRemote_; }
    // Whether the remote-content rule list is attached to the view now.
    bool blocksRemoteContent() const override { return rulesAttached_; }
    WebKitWebView* view() const { return webView_.get(); }
    GtkWidget* webView() const override { return GTK_WIDGET(webView_.get()); }
    Gtk::Widget& widget() override { return *this; }

private:
    void loadDocument(bool remote);
    void attachRules();
    void detachRules();

    static gboolean onDecidePolicy(
        WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static gboolean onContextMenu(
        WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

    // Borrowed.
    platform::UriLauncher& launcher_;
    // Owned.
    std::shared_ptr<ContentBlocker> blocker_;
    platform::GRef<WebKitNetworkSession> session_;
    platform::GRef<WebKitUserContentManager> contentManager_;
    platform::GRef<WebKitWebView> webView_;
    std::string html_;
    std::optional<bool> loadedRemote_;
    bool rulesAttached_ = false;
    // Counts the documents asked for; a queued load of an older one drops itself.
    std::uint64_t generation_ = 0;
    // Queued loads hold this weakly and never reach a view that has gone.
    std::shared_ptr<MailBodyView*> self_ = std::make_shared<MailBodyView*>(this);
};

} // namespace trellisbay::web
