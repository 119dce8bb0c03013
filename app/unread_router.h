// Turns the unread reports of sessions and mailboxes into what the window and the launcher show: each
// service's state as its badge shows it, the realm totals and the launcher badge.
#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/app_config.h"
#include "model/app_settings.h"
#include "model/unread.h"
#include "model/uuid.h"
#include "platform/launcher_badge.h"

namespace trellisbay::app {

class UnreadRouter {
public:
    // A service's state as its session or mailbox reports it, its badge setting aside.
    using Source = std::function<model::Unread(const model::ServiceInstance&)>;

    // `badge` is borrowed and may be null: then no launcher shows a badge.
    UnreadRouter(Source source, platform::LauncherBadge* badge);

    // Nothing for a service whose badge is off; a realm counts its muted services too.
    model::Unread unreadCount(const model::ServiceInstance& service) const;
    model::Unread unreadCount(const model::Realm& realm) const;

    // Reads every service again and sets the launcher badge from the realms that `mode` counts
    // (`selectedRealm`: the index of the realm on screen). Tells signalUnreadChanged once, with the
    // services whose shown state changed, when any did or the badge text changed.
    void update(
        const model::AppConfig& config, std::optional<std::size_t> selectedRealm, model::DockBadge mode);

    // badgeText of the last computed total.
    const std::string& badgeText() const { return badgeText_; }
    // "" for none, "•" for a dot, the count, "999+" from 1000 on.
    static std::string badgeText(const model::Unread& unread);

    // The services whose shown state changed; empty when only the badge text did.
    sigc::signal<void(const std::vector<model::Uuid>&)>& signalUnreadChanged() { return unreadChanged_; }

private:
    struct Shown {
        model::Unread state;
        std::uint64_t round = 0;
    };

    Source source_;
    platform::LauncherBadge* badge_;
    std::unordered_map<model::Uuid, Shown> shown_;
    std::uint64_t round_ = 0;
    std::string badgeText_;
    // Kept between updates, so that an update in a steady configuration allocates nothing.
    std::vector<model::Uuid> changed_;
    std::vector<model::Unread> counted_;
    sigc::signal<void(const std::vector<model::Uuid>&)> unreadChanged_;
};

} // namespace trellisbay::app
