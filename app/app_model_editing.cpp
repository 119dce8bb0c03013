// AppModel: adding, changing, moving and removing services, realms and groups.
#include "app/app_model.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/i18n.h"

namespace trellisbay::app {

using model::AppConfig;
using model::Realm;
using model::ServiceGroup;
using model::ServiceInstance;
using model::Uuid;

namespace {

// No group id counts as not found, so callers that pick between groupId and nullopt on this result
// leave the service ungrouped both for a missing id and for one the realm does not have.
bool hasGroup(const Realm& realm, const std::optional<Uuid>& groupId)
{
    if (!groupId)
        return false;
    return std::any_of(realm.groups.begin(), realm.groups.end(),
        [&](const ServiceGroup& group) { return group.id == *groupId; });
}

// Takes out every service with the id and does nothing when there is none, so callers may run it
// over all realms without first finding the right one.
void eraseService(std::vector<ServiceInstance>& services, const Uuid& serviceId)
{
    std::erase_if(services, [&](const ServiceInstance& service) { return service.id == serviceId; });
}

} // namespace

void AppModel::addService(ServiceInstance service, Uuid realmId)
{
    auto index = realmIndex(realmId);
    if (!index)
        return;
    // The scope opens only after the lookup has succeeded, so a missing realm tells the observers
    // nothing. From here on the signals and the save wait until the scope ends, after the last
    // statement of the method.
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        config.selectedRealmID = realmId;
        // The id has to be read before the push_back below moves the service away.
        config.selectedServiceID = service.id;
        config.realms[*index].services.push_back(std::move(service));
    });
    save(true);
}

void AppModel::updateService(ServiceInstance service)
{
    for (std::size_t r = 0; r < config_.realms.size(); ++r) {
        auto& services = config_.realms[r].services;
        for (std::size_t s = 0; s < services.size(); ++s) {
            if (services[s].id != service.id)
                continue;
            // Opened inside the loop, on a match only: an unknown id runs through both loops
            // without a change, a signal or a save.
            ChangeScope scope(*this);
            updateConfig([&](AppConfig& config) { config.realms[r].services[s] = std::move(service); });
            save(true);
            // The service has been moved from, so the search must stop here; a later entry with
            // the same id would stay as it is.
            return;
        }
    }
}

// Works on a copy of the service and settles both lookups before the first change, so a missing
// service or realm leaves the configuration untouched.
void AppModel::moveServiceToRealm(Uuid serviceId, Uuid realmId, std::optional<Uuid> groupId)
{
    auto moved = service(serviceId);
    if (!moved)
        return;
    auto target = realmIndex(realmId);
    if (!target)
        return;

    // The group is looked up in the target realm, not the old one. A service moved with the id of
    // a group that exists only in its former realm arrives ungrouped.
    moved->groupID = hasGroup(config_.realms[*target], groupId) ? groupId : std::nullopt;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        // Erasing comes before the push_back, otherwise the new entry would be erased as well. The
        // target realm is included, so a move within one realm puts the service at the end instead
        // of doubling it.
        for (Realm& realm : config.realms)
            eraseService(realm.services, serviceId);
        config.realms[*target].services.push_back(std::move(*moved));
    });
    // Resync, because the target realm may be paused where the old one was not, or the other way
    // round, which changes whether the service may run.
    save(true);
}

void AppModel::moveServiceToGroup(Uuid serviceId, std::optional<Uuid> groupId)
{
    // Set together on the first match: the realm's index, which also ends the outer loop, and a
    // copy of the service to put back after the erase.
    std::optional<std::size_t> index;
    std::optional<ServiceInstance> moved;
    for (std::size_t r = 0; r < config_.realms.size() && !index; ++r)
        for (const auto& service : config_.realms[r].services)
            if (service.id == serviceId) {
                index = r;
                moved = service;
                break;
            }
    if (!index)
        return;

    std::optional<Uuid> newGroup = hasGroup(config_.realms[*index], groupId) ? groupId : std::nullopt;
    // Compared after an unknown group has become nullopt, so sending an ungrouped service to a
    // group the realm lacks is no change either. Without this return the service would lose its
    // place among its members.
    if (newGroup == moved->groupID)
        return;

    moved->groupID = newGroup;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        auto& services = config.realms[*index].services;
        eraseService(services, serviceId);
        // The end of the whole list is enough: save puts the services into group order, which
        // leaves this one last among its new members.
        services.push_back(std::move(*moved));
    });
    // Whether a service may run depends on its own switch and its realm's pause, not on its group,
    // so no resync is needed.
    save(false);
}

void AppModel::moveServices(
    Uuid realmId, std::optional<Uuid> groupId, const std::set<std::size_t>& sources, std::size_t destination)
{
    auto index = realmIndex(realmId);
    if (!index)
        return;

    // The slots within the realm's services that the group's members occupy, in list order.
    const auto& services = config_.realms[*index].services;
    // With members at indices 1, 4 and 5, only these three entries are rewritten below; services
    // of other groups keep their places.
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < services.size(); ++i)
        if (services[i].groupID == groupId)
            slots.push_back(i);

    // Positions from a list that has changed since are no request at all.
    if (destination > slots.size() || (!sources.empty() && *sources.rbegin() >= slots.size()))
        return;

    // The members that stay, with the moved ones inserted before the first staying member whose
    // position is at or past the destination.
    std::vector<ServiceInstance> moved;
    // Filled with copies, because config_ stays as it is until updateConfig. With members A B C D,
    // source 0 and destination 3, B and C raise insertAt to 2 and D does not, so A goes in after
    // C: B C A D.
    std::vector<ServiceInstance> reordered;
    std::size_t insertAt = 0;
    for (std::size_t position = 0; position < slots.size(); ++position) {
        const auto& member = services[slots[position]];
        if (sources.contains(position)) {
            moved.push_back(member);
        } else {
            reordered.push_back(member);
            if (position < destination)
                insertAt = reordered.size();
        }
    }
    // After this the list holds each member once and has the length of slots, which the writing
    // loop relies on.
    reordered.insert(reordered.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(), moved.end());

    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        auto& target = config.realms[*index].services;
        for (std::size_t position = 0; position < slots.size(); ++position)
            target[slots[position]] = std::move(reordered[position]);
    });
    save(false);
}

void AppModel::setRealmFlags(Uuid realmId, std::optional<bool> muted, std::optional<bool> paused)
{
    auto index = realmIndex(realmId);
    if (!index)
        return;
    // Both flags go in under one scope, so setting mute and pause together is told as one change.
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        Realm& realm = config.realms[*index];
        if (muted)
            realm.isMuted = *muted;
        if (paused)
            realm.isPaused = *paused;
    });
    save(true);
}

void AppModel::updateRealm(const Realm& realm)
{
    auto index = realmIndex(realm.id);
    if (!index)
        return;
    // The realm form edits only these; its copy may predate groups, services or flags changed while it
    // was open, so nothing else is taken from it.
    Realm changed = config_.realms[*index];
    // Laid over a copy of the stored realm, so id, groups, services and flags come from the
    // configuration as it is now.
    changed.name = realm.name;
    changed.symbol = realm.symbol;
    changed.colorHex = realm.colorHex;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) { config.realms[*index] = std::move(changed); });
    save(true);
}

std::optional<ServiceGroup> AppModel::addGroup(const std::string& name, Uuid realmId)
{
    auto index = realmIndex(realmId);
    if (!index)
        return std::nullopt;
    ServiceGroup group;
    group.name = name;
    group.isCollapsed = false;
    ChangeScope scope(*this);
    // Pushes a copy, so the group returned below has the same id as the stored one and the caller
    // can address it right away.
    updateConfig([&](AppConfig& config) { config.realms[*index].groups.push_back(group); });
    save(false);
    return group;
}

void AppModel::updateGroup(Uuid groupId, Uuid realmId, const std::string& name)
{
    auto position = groupIndex(groupId, realmId);
    if (!position)
        return;
    // The name comes by reference and may be the stored one itself, so it is copied before
    // anything changes.
    std::string newName = name;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        config.realms[position->realm].groups[position->group].name = std::move(newName);
    });
    save(false);
}

void AppModel::setGroupCollapsed(Uuid groupId, Uuid realmId, bool collapsed)
{
    auto position = groupIndex(groupId, realmId);
    if (!position)
        return;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        config.realms[position->realm].groups[position->group].isCollapsed = collapsed;
    });
    save(false);
}

void AppModel::moveGroup(Uuid groupId, Uuid realmId, int offset)
{
    auto position = groupIndex(groupId, realmId);
    if (!position)
        return;
    const auto count = static_cast<std::int64_t>(config_.realms[position->realm].groups.size());
    // Computed signed: offset -1 on the first group gives -1 and is refused, where an unsigned
    // index would wrap to a huge number.
    const std::int64_t target = static_cast<std::int64_t>(position->group) + offset;
    if (target < 0 || target >= count)
        return;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        auto& groups = config.realms[position->realm].groups;
        std::swap(groups[position->group], groups[static_cast<std::size_t>(target)]);
    });
    save(false);
}

void AppModel::deleteGroup(Uuid groupId, Uuid realmId)
{
    auto position = groupIndex(groupId, realmId);
    if (!position)
        return;
    ChangeScope scope(*this);
    updateConfig([&](AppConfig& config) {
        Realm& realm = config.realms[position->realm];
        realm.groups.erase(realm.groups.begin() + static_cast<std::ptrdiff_t>(position->group));
        // Runs after the erase and can still compare with groupId because that is a copy; a
        // reference to the erased group's id would by now refer to something else.
        for (auto& service : realm.services)
            if (service.groupID == groupId)
                service.groupID.reset();
    });
    save(false);
}

void AppModel::deleteService(Uuid serviceId)
{
    // A copy, since its data store and password still have to be found after the entry is gone.
    auto removed = service(serviceId);
    if (!removed)
        return;

    {
        // The block ends the scope before removeServiceResources, so that the save and resync have
        // ended the session by the time its data is removed.
        ChangeScope scope(*this);
        updateConfig([&](AppConfig& config) {
            for (Realm& realm : config.realms)
                eraseService(realm.services, serviceId);
        });
        if (config_.selectedServiceID == serviceId) {
            // Looked up after the erase, so front() is the first of the services that remain; a
            // realm left empty clears the selection.
            auto index = selectedRealmIndex();
            std::optional<Uuid> first;
            if (index && !config_.realms[*index].services.empty())
                first = config_.realms[*index].services.front().id;
            setSelection(config_.selectedRealmID, first);
        }
        save(true);
    }
    removeServiceResources(*removed);
}

void AppModel::clearServiceData(Uuid serviceId)
{
    auto changed = service(serviceId);
    if (!changed)
        return;
    // Kept before the new id overwrites it; it is the only way left to name the old store after
    // the update.
    const Uuid oldStore = changed->dataStoreID;
    changed->dataStoreID = Uuid::random();
    updateService(std::move(*changed));
    // The session now runs on the new store; the old one goes once the torn-down view lets go of it.
    // A mail password stays: the account is the same.
    sessions_->removeData(oldStore);
}

void AppModel::deleteRealm(Uuid realmId)
{
    auto index = realmIndex(realmId);
    if (!index)
        return;
    // Copied before the erase, as the cleanup at the end needs the services once the realm is
    // gone.
    const std::vector<ServiceInstance> removed = config_.realms[*index].services;

    {
        ChangeScope scope(*this);
        updateConfig([&](AppConfig& config) {
            config.realms.erase(config.realms.begin() + static_cast<std::ptrdiff_t>(*index));
            // The fallback goes in before the selection is repaired, so front() below has a realm
            // to return.
            if (config.realms.empty()) {
                Realm fallback;
                fallback.name = tr("Private");
                fallback.symbol = "house.fill";
                fallback.colorHex = "F9A4B4";
                config.realms.push_back(std::move(fallback));
            }
            // Deleting a realm that is not selected leaves the selection alone.
            if (config.selectedRealmID == realmId) {
                const Realm& first = config.realms.front();
                config.selectedRealmID = first.id;
                config.selectedServiceID
                    = first.services.empty() ? std::nullopt : std::optional(first.services.front().id);
            }
        });
        save(true);
    }
    for (const auto& service : removed)
        removeServiceResources(service);
}

} // namespace trellisbay::app
