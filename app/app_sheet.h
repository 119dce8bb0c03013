// The window's two kinds of request: the form sheet to show and the destructive question to ask.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "model/uuid.h"

namespace trellisbay::app {

// A form sheet for the window to show. Made through the named constructors, so that each kind carries
// exactly its own payload; equal values are the same request.
struct AppSheet {
    enum class Kind { addService, editService, newRealm, editRealm, newGroup, editGroup };

    Kind kind = Kind::addService;
    // editService: the service to edit. newGroup: the service to move into the new group, if any.
    std::optional<model::Uuid> service;
    // editRealm: the realm to edit. newGroup, editGroup: the realm of the group.
    std::optional<model::Uuid> realm;
    // editGroup: the group to rename.
    std::optional<model::Uuid> group;

    bool operator==(const AppSheet&) const = default;

    static AppSheet addService() { return { Kind::addService, std::nullopt, std::nullopt, std::nullopt }; }
    static AppSheet editService(const model::Uuid& serviceID)
    {
        return { Kind::editService, serviceID, std::nullopt, std::nullopt };
    }
    static AppSheet newRealm() { return { Kind::newRealm, std::nullopt, std::nullopt, std::nullopt }; }
    static AppSheet editRealm(const model::Uuid& realmID)
    {
        return { Kind::editRealm, std::nullopt, realmID, std::nullopt };
    }
    static AppSheet newGroup(const model::Uuid& realmID, std::optional<model::Uuid> serviceID = std::nullopt)
    {
        return { Kind::newGroup, serviceID, realmID, std::nullopt };
    }
    static AppSheet editGroup(const model::Uuid& realmID, const model::Uuid& groupID)
    {
        return { Kind::editGroup, std::nullopt, realmID, groupID };
    }
};

// A destructive operation the window asks the user to confirm; confirmed, it runs with `id`.
struct Confirmation {
    enum class Kind {
        deleteService, // AppModel::deleteService, id of the service
        clearData, // AppModel::clearServiceData, id of the service
        deleteRealm, // AppModel::deleteRealm, id of the realm
    };

    Kind kind = Kind::deleteService;
    model::Uuid id;

    bool operator==(const Confirmation&) const = default;

    static Confirmation deleteService(const model::Uuid& serviceID)
    {
        return { Kind::deleteService, serviceID };
    }
    static Confirmation clearData(const model::Uuid& serviceID) { return { Kind::clearData, serviceID }; }
    static Confirmation deleteRealm(const model::Uuid& realmID) { return { Kind::deleteRealm, realmID }; }
};

} // namespace trellisbay::app

template <> struct std::hash<trellisbay::app::AppSheet> {
    std::size_t operator()(const trellisbay::app::AppSheet& sheet) const noexcept
    {
        std::size_t seed = std::hash<int> {}(static_cast<int>(sheet.kind));
        for (const auto* id : { &sheet.service, &sheet.realm, &sheet.group }) {
            std::size_t part = *id ? std::hash<trellisbay::model::Uuid> {}(**id) : 0x5bd1e995u;
            seed ^= part + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};

template <> struct std::hash<trellisbay::app::Confirmation> {
    std::size_t operator()(const trellisbay::app::Confirmation& confirmation) const noexcept
    {
        std::size_t seed = std::hash<int> {}(static_cast<int>(confirmation.kind));
        seed ^= std::hash<trellisbay::model::Uuid> {}(confirmation.id) + 0x9E3779B97F4A7C15ULL + (seed << 6)
            + (seed >> 2);
        return seed;
    }
};
