// Pop-up windows that service pages open, mostly for sign-in flows: a small window with a web view
// related to its opener (same process, network session, settings and user content, so `window.opener`
// works), kept on the opener's domains and the identity providers' sign-in hosts.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "model/uuid.h"
#include "platform/gobject_ref.h"

namespace trellisbay::platform {
class UriLauncher;
}

namespace trellisbay::web {

using platform::GRef;

class PopupRegistry;

class PopupWindowController {
public:
    // Content size of a pop-up, in logical pixels.
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };
    static constexpr Size kDefaultSize { 520, 680 };
    static constexpr Size kMinimumSize { 360, 420 };
    static constexpr Size kMaximumSize { 1200, 1000 };
    static constexpr std::size_t kMostPerOwner = 6;

    struct Options {
        model::Uuid ownerID; // the service instance whose session opened it, directly or not
        std::vector<std::string> allowed; // that instance's allowed domains
        std::string title; // the window's title: the service's name
        // Where addresses that leave go; the desktop's default handler when not given.
        platform::UriLauncher* launcher = nullptr;
        // Borrowed: where the pop-up is counted, hidden and closed; it outlives the pop-up. Without
        // one no pop-up opens.
        PopupRegistry* registry = nullptr;
    };

    // The size for what a page asked for: a missing (zero) side takes the default, then both are clamped.
    static Size contentSize(int requestedWidth, int requestedHeight);

    // A page's request for a new window, from a session's web view or a pop-up's: the "create" signal.
    // Decides by the address and whether the user asked for it; opens a pop-up on allow and answers its
    // web view for WebKit, or hands the address to the browser, or opens nothing (nullptr).
    static GtkWidget* answerNewWindow(WebKitWebView* opener, WebKitNavigationAction* action, Options options);

    ~PopupWindowController();
    PopupWindowController(const PopupWindowController&) = delete;
    PopupWindowController& operator=(const PopupWindowController&) = delete;

    WebKitWebView* webView() const { return webView_.get(); }
    GtkWindow* window() const { return window_; }
    const model::Uuid& ownerID() const { return options_.ownerID; }
    // Set once a main-frame load of this pop-up reached a sign-in host; never cleared.
    bool signInSeen() const { return signInSeen_; }
    // Whether WebKit said the page may be shown and the window has its size.
    bool isReady() const { return ready_; }

    // Ends the pop-up: no more handlers, loading stopped, window gone, out of its registry. The
    // controller is deleted; the caller must not touch it afterwards.
    void close();

private:
    friend class PopupRegistry;
    PopupWindowController(WebKitWebView* opener, Options options);

    static void onGeometry(GObject* properties, GParamSpec*, gpointer self);
    static void onReadyToShow(WebKitWebView*, gpointer self);
    static gboolean onSizeTick(GtkWidget* view, GdkFrameClock*, gpointer self);
    static void onPageClose(WebKitWebView*, gpointer self);
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static gboolean onDecidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void onUri(GObject*, GParamSpec*, gpointer self);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);

    void answerNavigation(WebKitNavigationPolicyDecision* decision);
    void answerResponse(WebKitResponsePolicyDecision* decision);
    void noteMainFrameAddress(const char* uri);
    // Hands the address to the browser; a pop-up that never showed a page has nothing left to do.
    void leave(const std::string& uri);
    platform::UriLauncher& launcher() const;

    Options options_;
    GRef<WebKitWebView> webView_;
    GtkWindow* window_ = nullptr; // owned by GTK's list of toplevels until close() destroys it
    GtkWidget* windowTitle_ = nullptr; // owned by the window
    Size requested_; // what the page asked for; zero where it asked for nothing
    bool takingFeatures_ = true; // until WebKit has copied the page's window features
    guint sizeTick_ = 0; // waits for the first allocation of the asked-for size
    bool signInSeen_ = false;
    bool ready_ = false;
    bool closed_ = false;
    // Answers that wait on the main loop hold this weakly and skip a pop-up that has closed.
    std::shared_ptr<PopupWindowController*> self_ = std::make_shared<PopupWindowController*>(this);
};

} // namespace trellisbay::web
