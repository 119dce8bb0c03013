// The built-in catalogue of the kinds of service a user can add.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/enum_table.h"
#include "model/url.h"

namespace trellisbay::model {

struct ServiceInstance;
enum class NavigationDecision; // defined in model/service_address.h

// One address choice of a service type, such as its work and personal accounts.
struct ServiceVariant {
    std::string id; // stored in ServiceInstance::variantID
    std::string label; // shown name
    // The address of the web client; nothing: the user types the address.
    std::optional<std::string> url;
    // The query item that carries the instance's tenant; nothing: the variant has no tenant.
    std::optional<std::string> tenantParameter;

    bool operator==(const ServiceVariant&) const = default;
};

struct ServiceType {
    // In the order of the groups of the add form.
    enum class Category { messaging, work, mail, calendar, social, open, custom };
    // web: a page in its own session; imap: the application's own mail view.
    enum class Kind { web, imap };

    std::string id; // stored in ServiceInstance::typeID
    std::string name;
    std::string symbol; // name of the symbol shown as its icon
    Category category = Category::custom;
    Kind kind = Kind::web;
    std::vector<ServiceVariant> variants; // the first is the default
    std::vector<std::string> domains; // domains that may stay inside its session
    bool usesMedia = false; // its pages use camera and microphone
    std::string summary;

    bool operator==(const ServiceType&) const = default;

    // The nineteen entries, made once on first use with the texts of the language current then.
    static const std::vector<ServiceType>& catalog();
    // "Any website": the type of every instance whose type id the catalogue does not know.
    static const ServiceType& custom();
    // The entry with exactly this id (case-sensitive), or nullptr. Points into the catalogue.
    static const ServiceType* find(std::string_view id);

    // The variant with this id; the first variant for nothing or an unknown id; nullptr only when
    // the type has no variants.
    const ServiceVariant* variant(const std::optional<std::string>& id) const;

    // Address and navigation rules (model/service_address.h).
    //
    // The sign-in hosts of the big identity providers, which every service may use.
    static const std::vector<std::string>& signInDomains();
    // Whether the host equals one of the domains or lies below one, ignoring case.
    static bool hostMatches(std::optional<std::string_view> host, std::span<const std::string> domains);
    // A navigation in a service's web view; a missing target frame counts as the main frame.
    static NavigationDecision navigationTarget(
        const Url& url, bool isLinkActivation, bool isMainFrame, std::span<const std::string> allowedDomains);
    // A page's request for a new window; nothing when it names no address.
    static NavigationDecision linkAction(
        const std::optional<Url>& url, std::span<const std::string> allowedDomains, bool isUserAction);
    // A navigation in the main frame of a pop-up window.
    static NavigationDecision newWindowAction(
        const Url& url, bool signInSeen, std::span<const std::string> allowedDomains);
};

// The categories with their raw texts and the titles of their groups in the add form (enum_table.h).
std::span<const EnumCase<ServiceType::Category>> enumCases(ServiceType::Category);

// An instance's catalogue entry, or the custom type when the catalogue does not know its type id.
const ServiceType& typeOf(const ServiceInstance& instance);

} // namespace trellisbay::model
