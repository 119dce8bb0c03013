// AppModel: which services run, keeping their sessions and mailboxes in step with the configuration,
// and removing the data that services leave behind.
#include "app/app_model.h"

#include <set>
#include <utility>

#include "model/keychain_store.h"
#include "model/service_address.h"
#include "model/service_type.h"

namespace trellisbay::app {

using model::AppConfig;
using model::ServiceInstance;
using model::ServiceType;
using model::Uuid;

namespace {

bool isMailService(const ServiceInstance& service)
{
    return model::typeOf(service).kind == ServiceType::Kind::imap;
}

} // namespace

std::vector<ServiceInstance> AppModel::activeServices() const
{
    std::vector<ServiceInstance> active;
    for (const auto& realm : config_.realms) {
        if (realm.isPaused)
            continue;
        for (const auto& service : realm.services)
            if (service.isEnabled)
                active.push_back(service);
    }
    return active;
}

void AppModel::syncSessions()
{
    std::vector<ServiceInstance> web;
    std::vector<ServiceInstance> mailServices;
    for (auto& service : activeServices()) {
        if (isMailService(service)) {
            if (service.mail)
                mailServices.push_back(std::move(service));
        } else if (model::startURL(service)) {
            web.push_back(std::move(service));
        }
    }
    // Every kept session reports its unread state during the sync; one badge update afterwards does.
    syncing_ = true;
    sessions_->sync(web);
    mail_->sync(mailServices);
    syncing_ = false;
    updateDockBadge();
    sessionsSynced_.emit();
}

bool AppModel::isStoreInUse(const Uuid& dataStoreID) const
{
    for (const auto& realm : config_.realms)
        for (const auto& service : realm.services)
            if (service.dataStoreID == dataStoreID)
                return true;
    return false;
}

void AppModel::removeOrphanedData()
{
    if (orphanCleanupDone_)
        return;
    // Without a store this run keeps nothing; after an unreadable file the set aside copy still names
    // the stores of its services.
    if (!store_ || !mayRemoveOrphanedData_)
        return;
    orphanCleanupDone_ = true;

    std::set<Uuid> keep;
    for (const auto& realm : config_.realms)
        for (const auto& service : realm.services)
            keep.insert(service.dataStoreID);
    sessions_->removeOrphanStores(keep);
}

void AppModel::removeServiceResources(const ServiceInstance& service)
{
    // The manager waits for the torn-down view to let go, and asks isStoreInUse right before deleting,
    // so a store that another service shares survives.
    sessions_->removeData(service.dataStoreID);
    if (isMailService(service))
        model::KeychainStore::removeMailPassword(service.id);
}

void AppModel::removeEverything()
{
    std::vector<ServiceInstance> former;
    for (const auto& realm : config_.realms)
        former.insert(former.end(), realm.services.begin(), realm.services.end());

    AppConfig fresh = AppConfig::makeDefault();
    fresh.acceptedDisclaimer = true;
    {
        ChangeScope scope(*this);
        setConfig(std::move(fresh));
        save(true);
    }

    for (const auto& service : former)
        removeServiceResources(service);
}

} // namespace trellisbay::app
