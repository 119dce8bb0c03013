#include "app/app_model.h"

#include <glib.h>

#include <utility>

#include "platform/launcher_badge_unity.h"
#include "platform/lock_signals_logind.h"
#include "platform/owner_authenticator_pam.h"
#include "web/popup_registry.h"

namespace trellisbay::app {

using model::AppConfig;
using model::ConfigStore;
using model::Realm;
using model::ServiceInstance;
using model::Uuid;

namespace {

// A bus that cannot be reached leaves its part of the desktop out; nobody can act on the failure.
GDBusConnection* busOrNull(GBusType type)
{
    return g_bus_get_sync(type, nullptr, nullptr);
}

std::unique_ptr<AppLock> makeDesktopLock(std::shared_ptr<web::PopupRegistry> popups)
{
    AppLock::Dependencies dependencies;
    dependencies.authenticator = std::make_shared<platform::PamAuthenticator>("trellisbay");
    // Sign-in pop-ups show page content too: they go off screen while the lock is on.
    dependencies.onPopupsHidden = [popups](bool hidden) { popups->setAllHidden(hidden); };
    GDBusConnection* system = busOrNull(G_BUS_TYPE_SYSTEM);
    GDBusConnection* session = busOrNull(G_BUS_TYPE_SESSION);
    dependencies.lockSignals = std::make_unique<platform::LogindLockSignals>(system, session);
    g_clear_object(&system);
    g_clear_object(&session);
    return std::make_unique<AppLock>(std::move(dependencies));
}

} // namespace

AppModel::Parts AppModel::desktopParts()
{
    Parts parts;
    // The lock hides the pop-ups of the sessions' factory.
    auto factory = std::make_shared<web::WebSessionFactory>();
    parts.makeSessions = [factory] { return std::make_unique<web::WebSessionManager>(factory); };
    parts.makeMail = [] { return std::make_unique<mail::MailCenter>(); };
    parts.makeLock = [popups = factory->popups()] { return makeDesktopLock(popups); };
    if (GDBusConnection* session = busOrNull(G_BUS_TYPE_SESSION)) {
        parts.launcherBadge = std::make_unique<platform::UnityLauncherBadge>(
            session, std::string(TRELLISBAY_APP_ID) + ".desktop");
        g_object_unref(session);
    }
    return parts;
}

AppModel::AppModel(std::optional<ConfigStore> store, std::optional<AppConfig> config, Parts parts)
    : sessions_(parts.makeSessions ? parts.makeSessions() : std::make_unique<web::WebSessionManager>())
    , mail_(parts.makeMail ? parts.makeMail() : std::make_unique<mail::MailCenter>())
    , lock_(parts.makeLock ? parts.makeLock() : makeDesktopLock(sessions_->factory().popups()))
    , launcherBadge_(std::move(parts.launcherBadge))
    , notifier_(parts.notifier)
    , updates_(parts.updates)
{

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

    installCallbacks();
}

AppModel::~AppModel()
{
    // Whatever still calls back from here on finds the model gone.
    alive_.reset();
}

void AppModel::installCallbacks()
{
    const Alive alive = alive_;
    sessions_->setOnNotification([alive](web::ServiceSession& session, const std::string& id,
                                     const std::string& title, const std::string& body) {
        if (auto model = alive.lock())
            (*model)->pageNotification(session.instance().id, title, body, id);
    });
    sessions_->setOnUnreadChange([alive] {
        if (auto model = alive.lock())
            (*model)->updateDockBadge();
    });
    mail_->setOnNewMail([alive](mail::Mailbox& mailbox, const mail::MailSummary& summary) {
        if (auto model = alive.lock())
            (*model)->mailNotification(mailbox, summary);
    });
    mail_->setOnUnreadChange([alive] {
        if (auto model = alive.lock())
            (*model)->updateDockBadge();
    });
    if (notifier_) {
        notifier_->setOnClick([alive](const Notifier::Click& click) {
            if (auto model = alive.lock())
                (*model)->handleNotificationClick(click);
        });
        notifier_->setShouldPresent([alive](const Uuid& serviceId) {
            auto model = alive.lock();
            return !model || (*model)->shouldPresentNotification(serviceId);
        });
    }
    // Asked right before a store is deleted: a store that a configured service still names stays, even
    // when that service has no session (paused, turned off) or shares the store with a removed one.
    sessions_->setStoreInUse([alive](const Uuid& dataStoreID) {
        auto model = alive.lock();
        return !model || (*model)->isStoreInUse(dataStoreID);
    });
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

const ServiceInstance* AppModel::findSelectedService() const
{
    auto index = selectedRealmIndex();
    if (!index || !config_.selectedServiceID)
        return nullptr;
    for (const auto& service : config_.realms[*index].services)
        if (service.id == *config_.selectedServiceID)
            return &service;
    return nullptr;
}

std::optional<ServiceInstance> AppModel::selectedService() const
{
    if (const auto* found = findSelectedService())
        return *found;
    return std::nullopt;
}

const ServiceInstance* AppModel::findService(const Uuid& id) const
{
    for (const auto& realm : config_.realms)
        for (const auto& service : realm.services)
            if (service.id == id)
                return &service;
    return nullptr;
}

const Realm* AppModel::findRealmOf(const Uuid& serviceId) const
{
    for (const auto& realm : config_.realms)
        for (const auto& service : realm.services)
            if (service.id == serviceId)
                return &realm;
    return nullptr;
}

std::optional<ServiceInstance> AppModel::service(const Uuid& id) const
{
    if (const auto* found = findService(id))
        return *found;
    return std::nullopt;
}

std::optional<Realm> AppModel::realmContainingService(const Uuid& serviceId) const
{
    if (const auto* found = findRealmOf(serviceId))
        return *found;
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
