// AppModel: which realm and service the window shows, and stepping between them.
#include "app/app_model.h"

namespace trellisbay::app {

using model::AppConfig;
using model::Realm;
using model::ServiceInstance;
using model::Uuid;

void AppModel::select(std::optional<Uuid> serviceId)
{
    // Keeps the stored realm and returns early: with no service to show, there are no delivered
    // notifications to take back.
    if (!serviceId) {
        ChangeScope scope(*this);
        setSelection(config_.selectedRealmID, std::nullopt);
        save(false);
        return;
    }

    // A stale id (a notification or menu item of a service deleted since) keeps what is on screen.
    const Realm* realm = findRealmOf(*serviceId);
    if (!realm)
        return;

    {
        ChangeScope scope(*this);
        auto current = selectedRealmIndex();
        std::optional<Uuid> realmId = config_.selectedRealmID;
        // The stored realm id changes only when the realm shown is a different one. If no realm is
        // stored and the service sits in the first realm, which is shown as the fallback, the id
        // stays empty.
        if (!current || config_.realms[*current].id != realm->id)
            realmId = realm->id;
        setSelection(realmId, *serviceId);
        // Inside the same scope as the selection, so one save and one round of signals cover both.
        expandGroupOfService(*serviceId);
        save(false);
    }

    if (notifier_)
        notifier_->removeDelivered(*serviceId);
    // Comes after the new selection is stored, because the update reads the selected realm.
    updateDockBadge();
}

void AppModel::selectRealm(Uuid realmId)
{
    auto index = realmIndex(realmId);
    if (!index)
        return;

    // Must run before setSelection overwrites the pair it remembers.
    if (config_.selectedRealmID && config_.selectedServiceID)
        selectionMemory_.leave(*config_.selectedRealmID, *config_.selectedServiceID);

    {
        ChangeScope scope(*this);
        setSelection(realmId, selectionMemory_.serviceToShow(config_.realms[*index]));
        save(false);
    }
    updateDockBadge();
}

void AppModel::selectAdjacentService(int offset)
{
    auto index = selectedRealmIndex();
    if (!index)
        return;
    const auto& services = config_.realms[*index].services;
    const auto count = static_cast<std::int64_t>(services.size());
    if (count == 0)
        return;

    std::int64_t position = 0;
    if (config_.selectedServiceID) {
        for (std::int64_t i = 0; i < count; ++i)
            if (services[static_cast<std::size_t>(i)].id == *config_.selectedServiceID)
                position = i;
    }
    // A true modulo, so that any offset lands inside the list.
    std::int64_t target = ((position + offset) % count + count) % count;
    Uuid id = services[static_cast<std::size_t>(target)].id;
    select(id);
}

void AppModel::selectServiceAt(std::int64_t index)
{
    auto realm = selectedRealmIndex();
    if (!realm || index < 0)
        return;
    const auto& services = config_.realms[*realm].services;
    // The cast is sound only because negative positions were refused above.
    if (static_cast<std::uint64_t>(index) >= services.size())
        return;
    Uuid id = services[static_cast<std::size_t>(index)].id;
    select(id);
}

void AppModel::selectRealmAt(std::int64_t index)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= config_.realms.size())
        return;
    Uuid id = config_.realms[static_cast<std::size_t>(index)].id;
    selectRealm(id);
}

void AppModel::expandGroupOfService(Uuid serviceId)
{
    const ServiceInstance* found = findService(serviceId);
    if (!found || !found->groupID)
        return;
    const Realm* realm = findRealmOf(serviceId);
    if (!realm)
        return;
    // A group id that the realm does not have leaves nothing to open.
    auto position = groupIndex(*found->groupID, realm->id);
    if (!position)
        return;
    if (!config_.realms[position->realm].groups[position->group].isCollapsed)
        return;
    ChangeScope scope(*this);
    // Goes through editStructure so that the state before is kept and the opened group is told as
    // a structure change. The caller has to save.
    editStructure().realms[position->realm].groups[position->group].isCollapsed = false;
}

} // namespace trellisbay::app
