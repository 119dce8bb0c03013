/*
 * Works out what the unread badges show per service, per realm and on the launcher. The
 * unreadCount overloads ask source_ on demand, while update() walks the whole configuration,
 * compares services with the states remembered in shown_ and rebuilds the launcher total. The
 * signal goes out last, when the stored states and the badge text are up to date.
 */
#include "app/unread_router.h"

#include <utility>

namespace trellisbay::app {

using model::DockBadge;
using model::Realm;
using model::ServiceInstance;
using model::Unread;

UnreadRouter::UnreadRouter(Source source, platform::LauncherBadge* badge)
    : source_(std::move(source))
    , badge_(badge)
{
}

Unread UnreadRouter::unreadCount(const ServiceInstance& service) const
{
    if (!service.showsBadge || !source_)
        return Unread::none();
    return source_(service);
}

Unread UnreadRouter::unreadCount(const Realm& realm) const
{
    std::int64_t sum = 0;
    bool anyDot = false;
    for (const auto& service : realm.services) {
        const Unread state = unreadCount(service);
        sum += state.number();
        anyDot = anyDot || state.kind() == Unread::Kind::dot;
    }
    // A positive sum hides dots: numbers adding up to 5 give a count of 5 even when another
    // service shows a dot.
    if (sum > 0)
        return Unread::count(sum);
    return anyDot ? Unread::dot() : Unread::none();
}

std::string UnreadRouter::badgeText(const Unread& unread)
{
    switch (unread.kind()) {
    case Unread::Kind::none:
        return {};
    case Unread::Kind::dot:
        return "\u2022";
    case Unread::Kind::count:
        break;
    }
    if (unread.number() >= 1000)
        return "999+";
    return std::to_string(unread.number());
}

void UnreadRouter::update(
    const model::AppConfig& config, std::optional<std::size_t> selectedRealm, DockBadge mode)
{
    // Raised before the walk, so a fresh shown_ entry, whose round is 0, reads as not yet visited.
    ++round_;
    changed_.clear();
    counted_.clear();
    std::size_t visited = 0;
    for (std::size_t r = 0; r < config.realms.size(); ++r) {
        const Realm& realm = config.realms[r];
        bool counts = false;
        switch (mode) {
        // With no selected realm the comparison is false for every index, so nothing is counted.
        case DockBadge::currentRealm:
            // The realm on screen counts whatever its flags.
            counts = selectedRealm == r;
            break;
        case DockBadge::off:
            break;
        case DockBadge::all:
            counts = !realm.isMuted && !realm.isPaused;
            break;
        }
        for (const auto& service : realm.services) {
            const Unread state = unreadCount(service);
            auto entry = shown_.try_emplace(service.id).first;
            // A service listed twice is read once.
            if (entry->second.round != round_) {
                // Counts distinct ids: after one of three services leaves, this ends at 2 while
                // shown_ still holds 3, and that difference triggers the sweep below.
                ++visited;
                if (entry->second.state != state)
                    changed_.push_back(service.id);
                entry->second = Shown { state, round_ };
            }
            if (counts && !service.isMuted)
                counted_.push_back(state);
        }
    }
    // Services that left the configuration are forgotten; their rows went with the structure change.
    if (visited != shown_.size())
        std::erase_if(shown_, [this](const auto& entry) { return entry.second.round != round_; });

    const Unread total = Unread::total(counted_);
    std::string text = badgeText(total);
    const bool textChanged = text != badgeText_;
    badgeText_ = std::move(text);
    if (badge_) {
        // The launcher entry shows numbers only: a dot has no count to show, so the badge is hidden.
        if (total.kind() == Unread::Kind::count && total.number() > 0)
            badge_->setCount(total.number());
        else
            badge_->setCount(std::nullopt);
    }
    // Handlers receive changed_ by reference and the next update() clears it, so they must copy
    // ids they want to keep.
    if (textChanged || !changed_.empty())
        unreadChanged_.emit(changed_);
}

} // namespace trellisbay::app
