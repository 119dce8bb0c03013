/*
 * Confirms a realm's remembered service by a linear search of the realm's current services before
 * returning it.
 */
#include "app/selection_memory.h"

#include <algorithm>

namespace trellisbay::app {

std::optional<model::Uuid> SelectionMemory::serviceToShow(const model::Realm& realm) const
{
    if (auto remembered = last_.find(realm.id); remembered != last_.end()) {
        const auto& services = realm.services;
        if (std::any_of(services.begin(), services.end(),
                [&](const model::ServiceInstance& service) { return service.id == remembered->second; }))
            return remembered->second;
    }
    // Also reached with a stale remembered id; front() below needs a non-empty list.
    if (realm.services.empty())
        return std::nullopt;
    return realm.services.front().id;
}

} // namespace trellisbay::app
