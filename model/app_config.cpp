#include "model/app_config.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "model/i18n.h"

namespace trellisbay::model {

namespace {

constexpr std::array<EnumCase<NotificationPreview>, 3> kNotificationPreviews { {
    { NotificationPreview::full, "full" },
    { NotificationPreview::senderOnly, "senderOnly" },
    { NotificationPreview::hidden, "hidden" },
} };

constexpr std::array<EnumCase<MediaPolicy>, 3> kMediaPolicies { {
    { MediaPolicy::ask, "ask" },
    { MediaPolicy::allow, "allow" },
    { MediaPolicy::deny, "deny" },
} };

Realm makeRealm(const char* name, const char* symbol, const char* colorHex)
{
    Realm realm;
    realm.name = name;
    realm.symbol = symbol;
    realm.colorHex = colorHex;
    return realm;
}

} // namespace

std::span<const EnumCase<NotificationPreview>> enumCases(NotificationPreview)
{
    return kNotificationPreviews;
}

std::span<const EnumCase<MediaPolicy>> enumCases(MediaPolicy)
{
    return kMediaPolicies;
}

std::vector<ServiceInstance> Realm::servicesInGroup(const std::optional<Uuid>& group) const
{
    std::vector<ServiceInstance> result;
    for (const auto& service : services) {
        if (service.groupID == group)
            result.push_back(service);
    }
    return result;
}

void Realm::sanitize()
{
    // Rank 0 is for ungrouped services and for those whose group is not in this realm.
    std::unordered_map<Uuid, std::size_t> rankOfGroup;
    for (std::size_t i = 0; i < groups.size(); ++i)
        rankOfGroup.emplace(groups[i].id, i + 1);
    auto rankOf = [&](const ServiceInstance& service) -> std::size_t {
        if (!service.groupID)
            return 0;
        auto found = rankOfGroup.find(*service.groupID);
        return found == rankOfGroup.end() ? 0 : found->second;
    };

    std::vector<ServiceInstance> sorted = services;
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const ServiceInstance& a, const ServiceInstance& b) { return rankOf(a) < rankOf(b); });

    bool sameOrder = std::equal(sorted.begin(), sorted.end(), services.begin(), services.end(),
        [](const ServiceInstance& a, const ServiceInstance& b) { return a.id == b.id; });
    if (!sameOrder)
        services = std::move(sorted);
}

AppConfig AppConfig::makeDefault()
{
    AppConfig config;
    // Translated now: the stored names stay in the language of the first start.
    config.realms.push_back(makeRealm(tr("Work"), "briefcase.fill", "3D9BE9"));
    config.realms.push_back(makeRealm(tr("Private"), "house.fill", "F9A4B4"));
    return config;
}

} // namespace trellisbay::model

namespace {

template <typename T> void combine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T> {}(value) + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t std::hash<trellisbay::model::MailAccount>::operator()(
    const trellisbay::model::MailAccount& account) const noexcept
{
    std::size_t seed = 0;
    combine(seed, account.displayName);
    combine(seed, account.email);
    combine(seed, account.username);
    combine(seed, account.imapHost);
    combine(seed, account.imapPort);
    combine(seed, account.smtpHost);
    combine(seed, account.smtpPort);
    combine(seed, account.checkInterval);
    return seed;
}

std::size_t std::hash<trellisbay::model::ServiceGroup>::operator()(
    const trellisbay::model::ServiceGroup& group) const noexcept
{
    std::size_t seed = 0;
    combine(seed, group.id);
    combine(seed, group.name);
    combine(seed, group.isCollapsed);
    return seed;
}

std::size_t std::hash<trellisbay::model::ServiceInstance>::operator()(
    const trellisbay::model::ServiceInstance& service) const noexcept
{
    std::size_t seed = 0;
    combine(seed, service.id);
    combine(seed, service.typeID);
    combine(seed, service.name);
    combine(seed, service.variantID);
    combine(seed, service.customURL);
    combine(seed, service.tenant);
    combine(seed, service.groupID);
    combine(seed, service.isEnabled);
    combine(seed, service.isMuted);
    combine(seed, service.showsBadge);
    combine(seed, service.notificationPreview);
    combine(seed, service.isEphemeral);
    combine(seed, service.blocksTrackers);
    combine(seed, service.mediaPolicy);
    combine(seed, service.userAgent);
    combine(seed, service.dataStoreID);
    combine(seed, service.mail);
    return seed;
}

std::size_t std::hash<trellisbay::model::Realm>::operator()(
    const trellisbay::model::Realm& realm) const noexcept
{
    std::size_t seed = 0;
    combine(seed, realm.id);
    combine(seed, realm.name);
    combine(seed, realm.symbol);
    combine(seed, realm.colorHex);
    combine(seed, realm.isMuted);
    combine(seed, realm.isPaused);
    combine(seed, realm.services.size());
    for (const auto& service : realm.services)
        combine(seed, service);
    combine(seed, realm.groups.size());
    for (const auto& group : realm.groups)
        combine(seed, group);
    return seed;
}
