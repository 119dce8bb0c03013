// Where a service starts, which hosts belong to it, and what happens to navigations and new windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/service_type.h"
#include "model/url.h"

namespace trellisbay::model {

struct ServiceInstance;

// The answer of ServiceType::navigationTarget, linkAction and newWindowAction.
enum class NavigationDecision {
    allow, // load it here; for a new window: open a pop-up inside the application
    openExternally, // hand it to the default browser; nothing loads here
    cancel, // nothing loads anywhere
};

// The address at which the instance's web view starts: its custom address when that is not blank,
// else its variant's address with the tenant as a query item. Nothing for mail services and for
// instances without a usable address.
std::optional<Url> startURL(const ServiceInstance& instance);

// A typed address: "https://" in front when it holds no "://"; only http and https with a host.
std::optional<Url> normalizedCustomURL(std::string_view text);

// The type's domains followed by the host of the start address.
std::vector<std::string> allowedDomains(const ServiceInstance& instance);

// Whether `current` is on the host of `start` but outside the section that the first path segment of
// `start` names. Used to return to the service after a sign-in detour.
bool sameHost(const Url& current, const Url& start);

} // namespace trellisbay::model
