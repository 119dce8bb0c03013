#include "app/app_model.h"

#include <glib.h>

#include <utility>

#include "model/keychain_store.h"
#include "model/service_type.h"

namespace trellisbay::app {

using model::AppConfig;
using model::ConfigStore;
using model::Realm;
using model::ServiceInstance;
using model::Uuid;

AppModel::AppModel(std::optional<ConfigStore> store, std::optional<AppConfig> config)
{
    // The web session manager and the app lock are created here, the mail centre between them.

    bool removeAllowed = true;
    std::optional<AppConfig> loaded;
    bool keepStore = true;

    if (!config && store) {
        auto result = store->load();
        switch (result.status) {
        case ConfigStore::LoadStatus::loaded:
            loaded = std::move(result.config);
            break;
        case ConfigStore::LoadStatus::missing:
            break;
        case ConfigStore::LoadStatus::unreadable:
            g_warning("Trellisbay: config.json could not be read; it is kept as config-unreadable-*.json");
            // Without the move the next save would overwrite the only copy: then write nothing this run.
            if (auto error = store->keepUnreadable()) {
                g_warning("Trellisbay: %s", error->description.c_str());
                keepStore = false;
            }
            removeAllowed = false;
            break;
        }
    }

    if (keepStore)
        store_ = std::move(store);

    if (config)
        config_ = std::move(*config);
    else if (loaded)
        config_ = std::move(*loaded);
    else
        config_ = AppConfig::makeDefault();

    mayRemoveOrphanedData_ = removeAllowed;

    if (config_.realms.empty())
        config_.realms = AppConfig::makeDefault().realms;

    // The notification, badge and mail callbacks are installed here, as the last step.
}

void AppModel::setConfig(AppConfig config)
{
    config_ = std::move(config);
    configChanged_.emit();
}

void AppModel::updateConfig(const std::function<void(AppConfig&)>& change)
{
    change(config_);
    configChanged_.emit();
}

void AppModel::setSaveError(std::optional<std::string> error)
{
    if (error == saveError_)
        return;
    saveError_ = std::move(error);
    saveErrorChanged_.emit();
}

void AppModel::setSheet(std::optional<AppSheet> sheet)
{
    if (sheet == sheet_)
        return;
    sheet_ = std::move(sheet);
    sheetChanged_.emit();
}

void AppModel::setConfirmation(std::optional<Confirmation> confirmation)
{
    if (confirmation == confirmation_)
        return;
    confirmation_ = std::move(confirmation);
    confirmationChanged_.emit();
}

void AppModel::save(bool resync)
{
    bool reordered = false;
    for (Realm& realm : config_.realms) {
        auto before = realm.services;
        realm.sanitize();
        reordered = reordered || realm.services != before;
    }
    if (reordered)
        configChanged_.emit();

    if (store_) {
        if (auto error = store_->save(config_))
            setSaveError(error->description);
        else
            setSaveError(std::nullopt);
    }

    if (resync)
        syncSessions();
}

void AppModel::syncSessions()
{
    if (hooks_.syncSessions)
        hooks_.syncSessions();
}

void AppModel::updateDockBadge()
{
    if (hooks_.updateDockBadge)
        hooks_.updateDockBadge();
}

void AppModel::removeServiceResources(const ServiceInstance& service)
{
    if (hooks_.removeWebsiteData)
        hooks_.removeWebsiteData(service.dataStoreID);
    if (model::typeOf(service).kind == model::ServiceType::Kind::imap)
        model::KeychainStore::removeMailPassword(service.id);
}

std::optional<std::size_t> AppModel::realmIndex(const Uuid& realmId) const
{
    for (std::size_t i = 0; i < config_.realms.size(); ++i)
        if (config_.realms[i].id == realmId)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> AppModel::selectedRealmIndex() const
{
    if (config_.realms.empty())
        return std::nullopt;
    if (config_.selectedRealmID) {
        for (std::size_t i = 0; i < config_.realms.size(); ++i)
            if (config_.realms[i].id == *config_.selectedRealmID)
                return i;
    }
    return 0;
}

std::optional<Realm> AppModel::selectedRealm() const
{
    if (auto index = selectedRealmIndex())
        return config_.realms[*index];
    return std::nullopt;
}

std::optional<ServiceInstance> AppModel::selectedService() const
{
    auto index = selectedRealmIndex();
    if (!index || !config_.selectedServiceID)
        return std::nullopt;
    for (const auto& service : config_.realms[*index].services)
        if (service.id == *config_.selectedServiceID)
            return service;
    return std::nullopt;
}

std::optional<ServiceInstance> AppModel::service(const Uuid& id) const
{
    for (const auto& realm : config_.realms)
        for (const auto& service : realm.services)
            if (service.id == id)
                return service;
    return std::nullopt;
}

std::optional<Realm> AppModel::realmContainingService(const Uuid& serviceId) const
{
    for (const auto& realm : config_.realms)
        for (const auto& service : realm.services)
            if (service.id == serviceId)
                return realm;
    return std::nullopt;
}

std::optional<GroupPosition> AppModel::groupIndex(const Uuid& groupId, const Uuid& realmId) const
{
    for (std::size_t r = 0; r < config_.realms.size(); ++r) {
        if (config_.realms[r].id != realmId)
            continue;
        const auto& groups = config_.realms[r].groups;
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (groups[g].id == groupId)
                return GroupPosition { r, g };
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace trellisbay::app
