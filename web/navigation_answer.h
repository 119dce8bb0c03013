// What the service view and the pop-ups share when they answer WebKit's navigation decisions.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "model/service_address.h"

namespace trellisbay::web {

// The address a navigation asks for; empty when it has none.
std::string requestUri(WebKitURIRequest* request);

// Carries out a rule's answer: the load goes ahead, or it is refused; `openOutside` runs when the address
// is to go to another application.
void applyNavigationAnswer(
    WebKitPolicyDecision* policy, model::NavigationDecision answer, const std::function<void()>& openOutside);

} // namespace trellisbay::web
