// Where a service's page may go: navigations, new windows, responses and the return after a sign-in detour.
//
// WebKitGTK names no frame for a navigation: a sub-frame's navigation reaches "decide-policy" like the main
// frame's. Only the main frame may send the user to another application, so a clicked link that would
// leave (a web link to a host outside the service, a mail or phone link) is let through and remembered;
// when the main frame's own load then starts for it ("load-changed" is the main frame's alone) the load is
// stopped and the address handed to the desktop, while in a sub-frame a web link loads in its frame and a
// mail link loads nothing. Every other rule gives one answer for both frames. The sign-in detour is noticed
// on the main frame's load events as well, so that no embedded frame can start it.
//
// A click counts only when WebKit saw the user make it (a user gesture): a page's script that clicks a
// link itself cannot send the user to another application.
#include "web/service_session.h"

#include "model/service_address.h"
#include "model/url.h"
#include "platform/main_loop.h"
#include "web/download_handler.h"
#include "web/navigation_answer.h"
#include "web/popup_window_controller.h"

namespace trellisbay::web {

using model::NavigationDecision;
using model::ServiceType;
using model::Url;

namespace {

bool isSignInHost(const Url& url)
{
    return ServiceType::hostMatches(url.host, ServiceType::signInDomains());
}

bool isUserClick(WebKitNavigationAction* action)
{
    return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
        && webkit_navigation_action_is_user_gesture(action);
}

} // namespace

gboolean ServiceSession::onDecidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    answerWhenIdle(decision, static_cast<ServiceSession*>(self)->self_,
        [type](ServiceSession* session, WebKitPolicyDecision* held) { session->answerPolicy(held, type); });
    return TRUE;
}

void ServiceSession::answerPolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), false);
        return;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), true);
        return;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        return;
    }
    webkit_policy_decision_ignore(decision);
}

void ServiceSession::decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow)
{
    WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const std::string uri = requestUri(webkit_navigation_action_get_request(action));
    std::optional<Url> url = uri.empty() ? std::nullopt : Url::parse(uri);
    if (!url) {
        webkit_policy_decision_ignore(policy);
        return;
    }
    const bool clicked = isUserClick(action);
    const std::vector<std::string> allowed = model::allowedDomains(instance_);

    // A new window belongs to no frame and counts as the main frame's. Which frame asked is not known, so
    // only the user's own click starts a detour through it.
    if (newWindow && clicked && isSignInHost(*url))
        signInSeen_ = true;

    const NavigationDecision answer = ServiceType::navigationTarget(*url, clicked, true, allowed);
    if (answer == NavigationDecision::openExternally && !newWindow) {
        // Only the main frame leaves; its load start tells whether this is its navigation.
        leaveIfMainFrame_.push_back(uri);
        lastDecisionLeaves_ = true;
        webkit_policy_decision_use(policy);
        return;
    }
    lastDecisionLeaves_ = false;
    applyNavigationAnswer(policy, answer, [&] { openOutside(uri); });
}

void ServiceSession::decideResponse(WebKitResponsePolicyDecision* decision)
{
    WebKitPolicyDecision* policy = WEBKIT_POLICY_DECISION(decision);
    if (mainFrameLeaving_ && webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        webkit_policy_decision_ignore(policy);
        return;
    }
    // Shown when the view can show it, else a download for the download handler.
    DownloadHandler::answerResponse(decision);
}

GtkWidget* ServiceSession::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self)
{
    return static_cast<ServiceSession*>(self)->createPopup(action);
}

GtkWidget* ServiceSession::createPopup(WebKitNavigationAction* action)
{
    if (tornDown_)
        return nullptr;
    // The pop-up's view is related to this one, so it shares the user agent and the settings.
    return PopupWindowController::answerNewWindow(webView_.get(), action,
        { instance_.id, model::allowedDomains(instance_), instance_.name, desktop_.launcher, popups_.get() });
}

void ServiceSession::noteMainFrameAddress(WebKitLoadEvent event)
{
    const char* shown = webkit_web_view_get_uri(webView_.get());
    const std::string uri = shown ? shown : "";
    if (event == WEBKIT_LOAD_STARTED) {
        mainFrameLeaving_ = false;
        const std::optional<std::string> leaving = mainFrameLink(uri);
        leaveIfMainFrame_.clear();
        lastDecisionLeaves_ = false;
        if (leaving) {
            // The page stays where it is; the address goes to the desktop. The load stops from the main loop,
            // outside WebKit's own report, and its response (answered from the main loop as well) is refused
            // should it come first.
            mainFrameLeaving_ = true;
            openOutside(*leaving);
            std::weak_ptr<ServiceSession*> alive = self_;
            platform::runWhenIdle([alive] {
                if (auto owner = alive.lock(); owner && (*owner)->mainFrameLeaving_)
                    webkit_web_view_stop_loading((*owner)->webView());
            });
            return;
        }
    }
    if (event == WEBKIT_LOAD_COMMITTED)
        committedUri_ = uri;
    std::optional<Url> url = Url::parse(uri);
    if (url && isSignInHost(*url))
        signInSeen_ = true;
}

std::optional<std::string> ServiceSession::mainFrameLink(const std::string& started) const
{
    // Within a site the view already shows the address that the main frame starts.
    if (std::find(leaveIfMainFrame_.begin(), leaveIfMainFrame_.end(), started) != leaveIfMainFrame_.end())
        return started;
    // A load of another site starts in a new web process, and the view still shows the old address: the
    // main frame's load then follows the last navigation let through, which is the link when it was one.
    if (lastDecisionLeaves_ && started == committedUri_)
        return leaveIfMainFrame_.back();
    return std::nullopt;
}

void ServiceSession::returnHomeAfterSignIn()
{
    if (!signInSeen_)
        return;
    const char* shown = webkit_web_view_get_uri(webView_.get());
    std::optional<Url> current = shown && *shown ? Url::parse(shown) : std::nullopt;
    std::optional<Url> start = model::startURL(instance_);
    if (!current || !start || isSignInHost(*current))
        return;
    signInSeen_ = false;
    if (model::sameHost(*current, *start))
        webkit_web_view_load_uri(webView_.get(), start->str().c_str());
}

void ServiceSession::openOutside(const std::string& uri)
{
    desktop_.launcher->open(uri);
}

} // namespace trellisbay::web
