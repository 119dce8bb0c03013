/*
 * Compares two configurations by id and sorts the differences into inserted, removed, moved and
 * changed, first for realms and then for services. Each pass indexes the old elements, walks the
 * new ones in order, and finally scans the old ones for ids that are gone. Survivors pass their
 * old positions to keptInOrder, and those outside the run it returns count as moved. No state
 * outlives a call, and the helper maps point into the two arguments.
 */
#include "app/config_change.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace trellisbay::app {

using model::AppConfig;
using model::Realm;
using model::ServiceInstance;
using model::Uuid;

namespace {

// Where an element sat before: its index in the old sequence.
using Positions = std::unordered_map<Uuid, std::size_t>;

// The indices (into `order`) of a longest strictly increasing run of old positions: the elements that
// kept their relative order. Everything else counts as moved. O(n log n) patience sorting.
std::vector<bool> keptInOrder(const std::vector<std::size_t>& order)
{
    // For order {2, 0, 1}, the 0 replaces the 2 as tail of length one, then the 1 extends it; the
    // walk back marks indices 1 and 2, so only index 0 counts as moved.
    std::vector<std::size_t> tails; // index into order of the smallest tail of each run length
    std::vector<std::ptrdiff_t> previous(order.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The old positions behind the tails rise strictly, which is what makes the binary search
        // valid.
        auto at = std::lower_bound(tails.begin(), tails.end(), order[i],
            [&](std::size_t tail, std::size_t value) { return order[tail] < value; });
        // Remembers which element ends the run one shorter, since that tail may be replaced later.
        if (at != tails.begin())
            previous[i] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(order.size(), false);
    // Starts at the end of the longest run and follows the links back to -1; empty input starts at
    // -1 and marks nothing.
    for (auto i = tails.empty() ? std::ptrdiff_t(-1) : static_cast<std::ptrdiff_t>(tails.back()); i >= 0;
         i = previous[static_cast<std::size_t>(i)])
        kept[static_cast<std::size_t>(i)] = true;
    return kept;
}

bool sameOwnFields(const Realm& a, const Realm& b)
{
    // Services are left out because they get their own pass; a field added to Realm goes
    // unreported until it is compared here.
    return a.name == b.name && a.symbol == b.symbol && a.colorHex == b.colorHex && a.isMuted == b.isMuted
        && a.isPaused == b.isPaused && a.groups == b.groups;
}

// Borrows from the old configuration, so it is valid only while that one lives unmodified.
struct OldService {
    const ServiceInstance* service;
    const Realm* realm;
};

} // namespace

bool ConfigChange::touchesRealms() const
{
    // A difference in otherFields alone doesn't count here; empty() adds it.
    return !(insertedServices.empty() && removedServices.empty() && movedServices.empty()
        && changedServices.empty() && insertedRealms.empty() && removedRealms.empty() && movedRealms.empty()
        && changedRealms.empty());
}

bool ConfigChange::empty() const
{
    return !touchesRealms() && !otherFields;
}

ConfigChange ConfigChange::between(const AppConfig& before, const AppConfig& after)
{
    ConfigChange change;
    change.otherFields
        = before.version != after.version || before.acceptedDisclaimer != after.acceptedDisclaimer;

    // Realms.
    Positions oldRealms;
    // emplace ignores an id already present, so the first position wins for a duplicate.
    for (std::size_t i = 0; i < before.realms.size(); ++i)
        oldRealms.emplace(before.realms[i].id, i);
    Positions newRealms;
    for (std::size_t i = 0; i < after.realms.size(); ++i)
        newRealms.emplace(after.realms[i].id, i);

    std::vector<std::size_t> realmOrder;
    std::vector<const Realm*> keptRealms;
    for (const Realm& realm : after.realms) {
        auto found = oldRealms.find(realm.id);
        if (found == oldRealms.end()) {
            change.insertedRealms.push_back(realm.id);
            continue;
        }
        // Inserted realms never get here, so going from A, B to X, A, B yields {0, 1} and nothing
        // has moved. Both vectors grow together, because the result of keptInOrder is read back by
        // index.
        realmOrder.push_back(found->second);
        keptRealms.push_back(&realm);
        if (!sameOwnFields(before.realms[found->second], realm))
            change.changedRealms.push_back(realm.id);
    }
    const auto realmsKept = keptInOrder(realmOrder);
    for (std::size_t i = 0; i < keptRealms.size(); ++i)
        if (!realmsKept[i])
            change.movedRealms.push_back(keptRealms[i]->id);
    for (const Realm& realm : before.realms)
        if (!newRealms.contains(realm.id))
            change.removedRealms.push_back(realm.id);

    // Services: a realm's services in order; a service counts once, at its first place.
    std::unordered_map<Uuid, OldService> oldServices;
    Positions oldIndex;
    // Both maps gain an id together, so the later at() always finds it. The index counts within
    // one realm and means nothing across realms.
    for (const Realm& realm : before.realms)
        for (std::size_t i = 0; i < realm.services.size(); ++i)
            if (oldServices.emplace(realm.services[i].id, OldService { &realm.services[i], &realm }).second)
                oldIndex.emplace(realm.services[i].id, i);
    std::unordered_map<Uuid, bool> seen;
    for (const Realm& realm : after.realms) {
        std::vector<std::size_t> order;
        std::vector<const ServiceInstance*> stayed;
        for (const ServiceInstance& service : realm.services) {
            if (!seen.emplace(service.id, true).second)
                continue;
            auto found = oldServices.find(service.id);
            if (found == oldServices.end()) {
                change.insertedServices.push_back(service.id);
                continue;
            }
            const ServiceInstance& old = *found->second.service;
            // A change of realm or group is already a move. Leaving such a service out of the
            // order keeps it from making its neighbours look moved.
            if (found->second.realm->id != realm.id || old.groupID != service.groupID) {
                change.movedServices.push_back(service.id);
            } else {
                order.push_back(oldIndex.at(service.id));
                stayed.push_back(&service);
            }
            // Tested independently of the move, so one service can be in both lists.
            if (!(old == service))
                change.changedServices.push_back(service.id);
        }
        const auto kept = keptInOrder(order);
        for (std::size_t i = 0; i < stayed.size(); ++i)
            if (!kept[i])
                change.movedServices.push_back(stayed[i]->id);
    }
    // The search through removedServices keeps an id that occurs twice in the old configuration
    // from being reported twice.
    for (const Realm& realm : before.realms)
        for (const ServiceInstance& service : realm.services)
            if (!seen.contains(service.id)
                && std::find(change.removedServices.begin(), change.removedServices.end(), service.id)
                    == change.removedServices.end())
                change.removedServices.push_back(service.id);
    return change;
}

} // namespace trellisbay::app
