// What the service view and the pop-ups share when they answer WebKit's navigation decisions.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "model/service_address.h"
#include "platform/gobject_ref.h"
#include "platform/main_loop.h"

namespace trellisbay::web {

using platform::GRef;

// The address a navigation asks for; empty when it has none.
std::string requestUri(WebKitURIRequest* request);

// Carries out a rule's answer: the load goes ahead, or it is refused; `openOutside` runs when the address
// is to go to another application.
void applyNavigationAnswer(
    WebKitPolicyDecision* policy, model::NavigationDecision answer, const std::function<void()>& openOutside);

// Answers a decision once, later on the main loop (the decision is kept alive until then): through `answer`
// while its owner (the object's shared self pointer, held weakly) lives, else refused.
template <typename Owner, typename Answer>
void answerWhenIdle(WebKitPolicyDecision* decision, const std::shared_ptr<Owner*>& owner, Answer answer)
{
    GRef<WebKitPolicyDecision> held = GRef<WebKitPolicyDecision>::retain(decision);
    std::weak_ptr<Owner*> weak = owner;
    platform::runWhenIdle([held, weak, answer] {
        if (auto alive = weak.lock())
            answer(*alive, held.get());
        else
            webkit_policy_decision_ignore(held.get());
    });
}

} // namespace trellisbay::web
