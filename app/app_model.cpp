/*
 * Holds the configuration and keeps saving, sessions, the unread badge and notifications in step
 * with it. Edits run inside nested change scopes: the first structural edit takes a snapshot, and
 * the end of the outermost scope compares before and after, emits the signals, then schedules the
 * save and the session resync. At start the configuration comes from the caller, the store or the
 * defaults, in that order. Callbacks given to the sessions, mail and notifier hold the model
 * weakly, so a late one does no work on it. Lookups search the realms in order; those returning
 * pointers point into config_, the others hand out copies.
 */
#include "app/app_model.h"

#include <glib.h>

#include <utility>

#include "app/deferred_sessions.h"
#include "model/service_type.h"
#include "platform/launcher_badge_unity.h"
#include "platform/lock_signals_logind.h"
#include "platform/owner_authenticator_pam.h"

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
    // The caller owns the returned reference and has to release it.
    return g_bus_get_sync(type, nullptr, nullptr);
}

// The sessions outlive the lock: the model owns both and makes the sessions first.
std::unique_ptr<AppLock> makeDesktopLock(web::SessionSet& sessions)
{
    AppLock::Dependencies dependencies;
    dependencies.authenticator = std::make_shared<platform::PamAuthenticator>("trellisbay");
    // Sign-in pop-ups show page content too: they go off screen while the lock is on.
    dependencies.onPopupsHidden = [&sessions](bool hidden) { sessions.setPopupsHidden(hidden); };
    GDBusConnection* system = busOrNull(G_BUS_TYPE_SYSTEM);
    GDBusConnection* session = busOrNull(G_BUS_TYPE_SESSION);
    dependencies.lockSignals = std::make_unique<platform::LogindLockSignals>(system, session);
    // g_clear_object accepts null, so a bus that could not be reached needs no check of its own.
    g_clear_object(&system);
    g_clear_object(&session);
    // The constructor of AppLock already calls the pop-up hook, so the sessions have to exist
    // before this line.
    return std::make_unique<AppLock>(std::move(dependencies));
}

} // namespace

AppModel::Parts AppModel::desktopParts()
{
    Parts parts;
    // No makeLock: the model makes the desktop lock over its own sessions.
    parts.makeSessions = [] { return std::make_unique<DeferredSessions>(); };
    parts.makeMail = [] { return std::make_unique<mail::MailCenter>(); };
    if (GDBusConnection* session = busOrNull(G_BUS_TYPE_SESSION)) {
        parts.launcherBadge = std::make_unique<platform::UnityLauncherBadge>(
            session, std::string(TRELLISBAY_APP_ID) + ".desktop");
        // g_object_unref needs a real object, which is why it stands inside the check.
        g_object_unref(session);
    }
    return parts;
}

// Members are built in their declaration order, not in the order of this list. The lock's hook
// uses the sessions, so sessions_ has to be declared before lock_. A part without a factory gets
// the default made here.
AppModel::AppModel(std::optional<ConfigStore> store, std::optional<AppConfig> config, Parts parts)
    : sessions_(parts.makeSessions ? parts.makeSessions() : std::make_unique<DeferredSessions>())
    , mail_(parts.makeMail ? parts.makeMail() : std::make_unique<mail::MailCenter>())
    , lock_(parts.makeLock ? parts.makeLock() : makeDesktopLock(*sessions_))
    , launcherBadge_(std::move(parts.launcherBadge))
    , notifier_(parts.notifier)
    , updates_(parts.updates)
    , unread_(
          [this](const ServiceInstance& service) {
              // Mail services count through their mailbox, the others through their web session. A
              // service that has neither at the moment adds nothing to the count.
              if (model::typeOf(service).kind == model::ServiceType::Kind::imap) {
                  auto mailbox = mail_->mailbox(service.id);
                  return mailbox ? mailbox->unread() : model::Unread::none();
              }
              auto session = sessions_->session(service.id);
              return session ? session->unread() : model::Unread::none();
          },
          launcherBadge_.get())
{

    bool removeAllowed = true;
    std::optional<AppConfig> loaded;
    bool keepStore = true;

    // A configuration given by the caller is used without reading the store; the store is still
    // kept, so later saves write to it.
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
            // The services named in the unreadable file are unknown to this run, so data that
            // seems to belong to nobody may still be theirs.
            removeAllowed = false;
            break;
        }
    }

    // Without store_ no saver is made, and save and flush then write nothing.
    if (keepStore)
        store_ = std::move(store);

    if (config)
        config_ = std::move(*config);
    else if (loaded)
        config_ = std::move(*loaded);
    else
        config_ = AppConfig::makeDefault();

    mayRemoveOrphanedData_ = removeAllowed;

    // Only the realms are filled in from the defaults; the rest of a loaded configuration stays as
    // it was.
    if (config_.realms.empty())
        config_.realms = AppConfig::makeDefault().realms;

    installSaver();
    installCallbacks();
}

// The saver reads config_ and store_, so it is destroyed here while both still exist. alive_ goes
// first, so the outcome of that last write cannot emit a signal from a model being torn down.
AppModel::~AppModel()
{
    // Whatever still calls back from here on finds the model gone.
    alive_.reset();
    // The last change still reaches the disk.
    saver_.reset();
}

void AppModel::installSaver()
{
    if (!store_)
        return;
    const Alive alive = alive_;
    // The getter may hold a plain this because the destructor ends the saver before config_ goes.
    // An outcome without an error clears the message of an earlier failure.
    saver_ = std::make_unique<ConfigSaver>(
        *store_, [this]() -> const AppConfig& { return config_; },
        [alive](const ConfigSaver::Outcome& outcome) {
            if (auto model = alive.lock())
                (*model)->setSaveError(outcome ? std::optional(outcome->description) : std::nullopt);
        });
}

void AppModel::installCallbacks()
{
    const Alive alive = alive_;
    sessions_->setOnNotification([alive](web::WebSession& session, const std::string& id,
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
        // Asked at the moment of sending, after the notifier's own asynchronous steps: the lock may have
        // come on since the report was posted.
        notifier_->setHidesContent([alive] {
            auto model = alive.lock();
            return model && (*model)->lock().isLocked();
        });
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

AppModel::ChangeScope::ChangeScope(AppModel& model)
    : model_(model)
{
    model_.beginChange();
}

// Ending in the destructor closes the change on every way out of the block, early returns and
// exceptions included.
AppModel::ChangeScope::~ChangeScope()
{
    model_.endChange();
}

// Holds the stored ids and also what they resolve to. With realms A and B and B selected, removing
// B shows A although the stored id still says B; comparing the stored ids alone would miss that.
AppModel::SelectionState AppModel::selectionState() const
{
    SelectionState state { config_.selectedRealmID, config_.selectedServiceID, std::nullopt, std::nullopt };
    if (auto index = selectedRealmIndex())
        state.shownRealm = config_.realms[*index].id;
    if (const auto* service = findSelectedService())
        state.shownService = service->id;
    return state;
}

void AppModel::beginChange()
{
    // Only the outermost scope records the selection, so nested operations are measured against
    // the state before the first of them.
    if (changeDepth_++ == 0)
        selectionBefore_ = selectionState();
}

void AppModel::endChange()
{
    // With two nested scopes the depth falls from 2 to 1 and nothing happens yet; the fall from 1
    // to 0 reports everything in one go.
    if (--changeDepth_ > 0)
        return;

    // Taken out first: an observer may start an operation of its own.
    ConfigChange structure;
    // Set only if editStructure was called, so a change of selection alone skips the comparison.
    // An edit that was undone within the scope should compare as no change.
    if (structureBefore_) {
        structure = ConfigChange::between(*structureBefore_, config_);
        structureBefore_.reset();
    }
    const bool selectionMoved = selectionState() != selectionBefore_;
    const bool save = std::exchange(saveWanted_, false);
    const bool resync = std::exchange(resyncWanted_, false);

    // The specific signals come before the general one. A change of selection alone emits
    // selectionChanged_ and then configChanged_.
    if (structure.touchesRealms())
        structureChanged_.emit(structure);
    if (selectionMoved)
        selectionChanged_.emit();
    if (!structure.empty() || selectionMoved)
        configChanged_.emit();

    // Comes after the signals, so whatever observers changed in answer to them is already in
    // config_ when this save is scheduled.
    if (save && saver_)
        saver_->schedule();
    if (resync)
        syncSessions();
}

AppConfig& AppModel::editStructure()
{
    // Later edits in the same scope keep the first snapshot, so the comparison covers all of them.
    // Outside a scope nothing is recorded and no signal follows.
    if (changeDepth_ > 0 && !structureBefore_)
        structureBefore_ = config_;
    return config_;
}

// Emits nothing by itself: the move is noticed only when a surrounding ChangeScope ends. It takes
// no snapshot, since the selection is compared separately.
void AppModel::setSelection(std::optional<Uuid> realmId, std::optional<Uuid> serviceId)
{
    config_.selectedRealmID = realmId;
    config_.selectedServiceID = serviceId;
}

// Reports the change to observers but does not ask for a save; only save does that.
void AppModel::setConfig(AppConfig config)
{
    ChangeScope scope(*this);
    editStructure() = std::move(config);
}

void AppModel::updateConfig(const std::function<void(AppConfig&)>& change)
{
    ChangeScope scope(*this);
    // The reference is meant for the length of this call. The callback runs inside the scope, so
    // all its edits are reported together.
    change(editStructure());
}

void AppModel::setSaveError(std::optional<std::string> error)
{
    // A failure that repeats with the same text is reported once.
    if (error == saveError_)
        return;
    saveError_ = std::move(error);
    saveErrorChanged_.emit();
}

namespace {

// Whether Realm::sanitize would leave the realm as it is: ungrouped services and those of a group the
// realm lacks first, then group by group.
bool inGroupOrder(const Realm& realm)
{
    // With groups A and B, services ranked none, A, B give 0, 1, 2 and are in order; A followed by
    // an ungrouped service gives 1, 0 and is not.
    auto rankOf = [&](const ServiceInstance& service) -> std::size_t {
        if (!service.groupID)
            return 0;
        for (std::size_t i = 0; i < realm.groups.size(); ++i)
            if (realm.groups[i].id == *service.groupID)
                return i + 1;
        return 0;
    };
    std::size_t rank = 0;
    for (const auto& service : realm.services) {
        const std::size_t next = rankOf(service);
        if (next < rank)
            return false;
        rank = next;
    }
    return true;
}

} // namespace

void AppModel::sanitizeRealms()
{
    // Tested first because editStructure copies the whole configuration for the snapshot; realms
    // already in order cost no copy.
    for (std::size_t i = 0; i < config_.realms.size(); ++i)
        if (!inGroupOrder(config_.realms[i]))
            editStructure().realms[i].sanitize();
}

void AppModel::save(bool resync)
{
    // Opened before sanitizing, so a reordering is reported as part of the same change.
    ChangeScope scope(*this);
    sanitizeRealms();
    saveWanted_ = true;
    // A wish for a resync is kept until the outermost scope ends: save(true) followed by
    // save(false) still resyncs.
    resyncWanted_ = resyncWanted_ || resync;
}

void AppModel::flush()
{
    if (saver_)
        saver_->flush();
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
    // Reached when no realm is selected or the stored id names none that exists. The list is not
    // empty here, so index 0 is valid.
    return 0;
}

std::optional<Realm> AppModel::selectedRealm() const
{
    if (auto index = selectedRealmIndex())
        return config_.realms[*index];
    return std::nullopt;
}

// Looks only in the shown realm: a stored id that belongs to a service of another realm gives
// null. The pointer goes stale as soon as the services are edited.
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

// Returns a copy, which stays usable after later edits, unlike the pointer from findService.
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
        // The realm was found but lacks the group, so the search stops here. A hit on the second
        // group of the first realm gives { 0, 1 }.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace trellisbay::app
