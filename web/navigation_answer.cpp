/*
 * Turns a navigation rule's answer into the matching WebKit policy call, and reads a request's
 * address so that a missing request or address comes out as an empty string.
 */
#include "web/navigation_answer.h"

namespace trellisbay::web {

std::string requestUri(WebKitURIRequest* request)
{
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

void applyNavigationAnswer(
    WebKitPolicyDecision* policy, model::NavigationDecision answer, const std::function<void()>& openOutside)
{
    switch (answer) {
    case model::NavigationDecision::allow:
        webkit_policy_decision_use(policy);
        return;
    case model::NavigationDecision::openExternally:
        webkit_policy_decision_ignore(policy);
        // Runs after the refusal, because the callback may close the pop-up.
        openOutside();
        return;
    case model::NavigationDecision::cancel:
        webkit_policy_decision_ignore(policy);
        return;
    }
}

} // namespace trellisbay::web
