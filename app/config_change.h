// What one change of the configuration did to its realms, groups and services, so that a list can
// update the rows concerned instead of being filled again.
#pragma once

#include <vector>

#include "model/app_config.h"
#include "model/uuid.h"

namespace trellisbay::app {

struct ConfigChange {
    // Services by id, in the order of the configuration they are found in (removed ones: the old one).
    // inserted and removed: new in the configuration, gone from it. moved: in another realm or group, or
    // out of order with its neighbours; the fewest such services that explain the new order. changed:
    // any field differs, the group included, so a service moved to another group is both.
    std::vector<model::Uuid> insertedServices;
    std::vector<model::Uuid> removedServices;
    std::vector<model::Uuid> movedServices;
    std::vector<model::Uuid> changedServices;
    // Realms by id, the same way; changed covers the realm's own fields and its groups.
    std::vector<model::Uuid> insertedRealms;
    std::vector<model::Uuid> removedRealms;
    std::vector<model::Uuid> movedRealms;
    std::vector<model::Uuid> changedRealms;
    // A field outside realms and the selection (the disclaimer, the version).
    bool otherFields = false;

    bool empty() const;
    // Something of the realms, groups or services changed.
    bool touchesRealms() const;
    bool operator==(const ConfigChange&) const = default;

    // The selection is left out: it has a signal of its own.
    static ConfigChange between(const model::AppConfig& before, const model::AppConfig& after);
};

} // namespace trellisbay::app
