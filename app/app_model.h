// The application's central object: owns the configuration of the run and writes it back.
#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app_lock.h"
#include "app/app_sheet.h"
#include "app/config_change.h"
#include "app/config_saver.h"
#include "app/notifier.h"
#include "app/selection_memory.h"
#include "app/unread_router.h"
#include "app/update_checker.h"
#include "app/window_requests.h"
#include "mail/mail_center.h"
#include "model/app_config.h"
#include "model/config_store.h"
#include "model/unread.h"
#include "platform/launcher_badge.h"
#include "web/session_set.h"

namespace trellisbay::app {

// Where a group sits: the realm's index in config.realms and the group's index in that realm's groups.
struct GroupPosition {
    std::size_t realm = 0;
    std::size_t group = 0;

    bool operator==(const GroupPosition&) const = default;
};

class AppModel {
public:
    // The long-lived workers the model owns, made in this order during construction, and the desktop
    // seams it reports to. The start-up passes desktopParts(); tests pass their own at the seams.
    struct Parts {
        std::function<std::unique_ptr<web::SessionSet>()> makeSessions;
        std::function<std::unique_ptr<mail::MailCenter>()> makeMail;
        std::function<std::unique_ptr<AppLock>()> makeLock;
        // Borrowed: lives longer than the model. Null: notifications go nowhere.
        Notifier* notifier = nullptr;
        // Borrowed: lives longer than the model. Null: the run never asks the update feed.
        UpdateChecker* updates = nullptr;
        // Null: no launcher shows a badge.
        std::unique_ptr<platform::LauncherBadge> launcherBadge;
    };

    // The real ones: stores in the user's data folders, PAM and logind for the lock and the Unity
    // launcher entry on the session bus. The notifier and the update checker are the application's,
    // which fills them in.
    static Parts desktopParts();

    // With a given configuration nothing is read; without a store nothing is read or written.
    AppModel(std::optional<model::ConfigStore> store, std::optional<model::AppConfig> config,
        Parts parts = desktopParts());
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Owned for the model's whole life.
    web::SessionSet& sessions() const { return *sessions_; }
    mail::MailCenter& mail() const { return *mail_; }
    AppLock& lock() const { return *lock_; }
    // Borrowed from the parts; null when none was given.
    UpdateChecker* updates() const { return updates_; }
    Notifier* notifier() const { return notifier_; }

    // The whole configuration. Every change goes through setConfig or updateConfig; persisting it is a
    // separate step (save).
    const model::AppConfig& config() const { return config_; }
    void setConfig(model::AppConfig config);
    void updateConfig(const std::function<void(model::AppConfig&)>& change);

    // What changed is told once per operation, after it is complete, and only when something did
    // change: one signal per kind, in this order.
    //
    // Realms, groups and services, with what changed among them.
    sigc::signal<void(const ConfigChange&)>& signalStructureChanged() { return structureChanged_; }
    // The stored selection, or the realm or service that selectedRealm and selectedService give.
    sigc::signal<void()>& signalSelectionChanged() { return selectionChanged_; }
    // Any change of the configuration: one of the above, or another field (the disclaimer).
    sigc::signal<void()>& signalConfigChanged() { return configChanged_; }

    // Description of the last failed write; nothing after a successful one. A write runs on a worker,
    // so its outcome arrives on a later turn of the main loop (or with flush).
    const std::optional<std::string>& saveError() const { return saveError_; }
    sigc::signal<void()>& signalSaveErrorChanged() { return saveErrorChanged_; }

    // The form sheet and the confirmation the window is asked to show (WindowRequests).
    const std::optional<AppSheet>& sheet() const { return requests_.sheet(); }
    void setSheet(std::optional<AppSheet> sheet) { requests_.setSheet(std::move(sheet)); }
    sigc::signal<void()>& signalSheetChanged() { return requests_.signalSheetChanged(); }
    const std::optional<Confirmation>& confirmation() const { return requests_.confirmation(); }
    void setConfirmation(std::optional<Confirmation> confirmation)
    {
        requests_.setConfirmation(std::move(confirmation));
    }
    sigc::signal<void()>& signalConfirmationChanged() { return requests_.signalConfirmationChanged(); }

    const std::optional<model::ConfigStore>& store() const { return store_; }
    // False when config.json was unreadable at start: the data of its services must survive this run.
    bool mayRemoveOrphanedData() const { return mayRemoveOrphanedData_; }

    // Puts every realm's services into group order and, when there is a store, has the configuration
    // written: the saves of one burst become one write on a worker. resync also brings the sessions and
    // mailboxes in line with the configuration. Inside an operation both wait for its end.
    void save(bool resync);
    // Writes a pending save now and waits for it; saveError holds its outcome afterwards. Called when
    // the program quits.
    void flush();

    // Sessions follow the configuration (app_model_sessions.cpp).
    //
    // The services that may run: enabled ones of realms that are not paused, in configuration order.
    std::vector<model::ServiceInstance> activeServices() const;
    // One web session per active web service with a start address, one mailbox per active mail service
    // with an account; tells signalSessionsSynced afterwards.
    void syncSessions();
    sigc::signal<void()>& signalSessionsSynced() { return sessionsSynced_; }
    // Once per run, and only with a store and a readable configuration: removes the website data
    // stores that no configured service uses, paused and disabled ones included.
    void removeOrphanedData();
    bool orphanCleanupDone() const { return orphanCleanupDone_; }
    // For a service just taken out of the configuration: removes its website data and, for a mail
    // service, its password. Callers have saved with resync first, so its session has ended.
    void removeServiceResources(const model::ServiceInstance& service);
    // Back to the default realms, every session and mailbox ended, the former services' data and
    // passwords removed. Settings and the app lock stay as they are.
    void removeEverything();
    // Whether a configured service, running or not, keeps its website data in this store.
    bool isStoreInUse(const model::Uuid& dataStoreID) const;

    // Notifications and badges (app_model_notifications.cpp).
    //
    // A report of a page or a mailbox; posted unless the settings, a mute or the realm filter keep it
    // back. While locked it carries no content.
    void pageNotification(const model::Uuid& serviceId, const std::string& title, const std::string& body,
        std::optional<std::string> pageNotificationId);
    void handleNotificationClick(const Notifier::Click& click);
    // False only for the selected service while the application is in front and unlocked.
    bool shouldPresentNotification(const model::Uuid& serviceId) const;
    // The window layer tells whether one of the application's windows is active.
    void setApplicationActive(bool active) { applicationActive_ = active; }
    bool isApplicationActive() const { return applicationActive_; }

    // As the sidebar shows them (UnreadRouter): nothing for a service whose badge is off; a realm
    // counts its muted services too. Told through signalUnreadChanged, with the services whose state
    // changed.
    model::Unread unreadCount(const model::ServiceInstance& service) const
    {
        return unread_.unreadCount(service);
    }
    model::Unread unreadCount(const model::Realm& realm) const { return unread_.unreadCount(realm); }
    sigc::signal<void(const std::vector<model::Uuid>&)>& signalUnreadChanged()
    {
        return unread_.signalUnreadChanged();
    }

    // Reads every service's unread state again and sets the launcher badge from the "dock-badge"
    // setting; tells signalUnreadChanged when something changed.
    void updateDockBadge();
    // What the launcher badge shows: badgeText of the last computed total.
    const std::string& dockBadgeText() const { return unread_.badgeText(); }
    // "" for none, "•" for a dot, the count, "999+" from 1000 on.
    static std::string badgeText(const model::Unread& unread) { return UnreadRouter::badgeText(unread); }

    // Selection (app_model_selection.cpp). Each change is saved without resync; an id that names
    // nothing changes nothing and writes nothing.
    //
    // Selects the service and its realm and opens its group; nothing clears the service selection only.
    void select(std::optional<model::Uuid> serviceId);
    // Remembers the current realm's service, then selects the realm and the service last shown in it,
    // else its first one.
    void selectRealm(model::Uuid realmId);
    // +1 the next, -1 the previous service of the selected realm, wrapping around.
    void selectAdjacentService(int offset);
    // By position, as the menu shortcuts count; a position outside the list does nothing.
    void selectServiceAt(std::int64_t index);
    void selectRealmAt(std::int64_t index);
    // Opens the collapsed group of the service; not saved here.
    void expandGroupOfService(model::Uuid serviceId);

    // Ids are taken by value: a caller may pass one that lives inside config, which these change.
    //
    // Editing (app_model_editing.cpp). An operation whose target is missing changes nothing and does
    // not save. resync where the running services or their settings may change, plain otherwise.
    //
    // Appends the service to the realm and selects both.
    void addService(model::ServiceInstance service, model::Uuid realmId);
    // Replaces the first service with the same id.
    void updateService(model::ServiceInstance service);
    // Moves the service to the end of the realm, into the group when the realm has it, else ungrouped.
    void moveServiceToRealm(model::Uuid serviceId, model::Uuid realmId, std::optional<model::Uuid> groupId);
    // Within its realm: into the group when the realm has it, else ungrouped; last among its members.
    void moveServiceToGroup(model::Uuid serviceId, std::optional<model::Uuid> groupId);
    // Reorders the members of one group (nothing: the ungrouped services), positions counted among
    // those members; the moved ones land before `destination`, which may be the member count.
    void moveServices(model::Uuid realmId, std::optional<model::Uuid> groupId,
        const std::set<std::size_t>& sources, std::size_t destination);
    // Sets the flags that are given; saved with resync even when neither is.
    void setRealmFlags(model::Uuid realmId, std::optional<bool> muted, std::optional<bool> paused);
    // Takes the name, symbol and colour of the given copy; everything else stays as stored.
    void updateRealm(const model::Realm& realm);
    std::optional<model::ServiceGroup> addGroup(const std::string& name, model::Uuid realmId);
    void updateGroup(model::Uuid groupId, model::Uuid realmId, const std::string& name);
    void setGroupCollapsed(model::Uuid groupId, model::Uuid realmId, bool collapsed);
    // Swaps the group with its neighbour; a neighbour outside the list changes nothing.
    void moveGroup(model::Uuid groupId, model::Uuid realmId, int offset);
    // Removes the group; its services stay in the realm, ungrouped.
    void deleteGroup(model::Uuid groupId, model::Uuid realmId);
    void deleteService(model::Uuid serviceId);
    // Gives the service a fresh website data store and removes the old one.
    void clearServiceData(model::Uuid serviceId);
    // Removes the realm and its services' data; the last realm gives way to an empty "Private".
    void deleteRealm(model::Uuid realmId);

    // The selected realm, else the first one; nothing only when there are no realms.
    std::optional<model::Realm> selectedRealm() const;
    std::optional<std::size_t> selectedRealmIndex() const;
    // The selected service within selectedRealm; no fallback to another service.
    std::optional<model::ServiceInstance> selectedService() const;
    // The first service with that id, realm by realm in order.
    std::optional<model::ServiceInstance> service(const model::Uuid& id) const;
    std::optional<model::Realm> realmContainingService(const model::Uuid& serviceId) const;
    std::optional<GroupPosition> groupIndex(const model::Uuid& groupId, const model::Uuid& realmId) const;

private:
    using Alive = std::weak_ptr<AppModel*>;

    // The selection as stored and as shown, compared at the ends of an operation.
    struct SelectionState {
        std::optional<model::Uuid> storedRealm;
        std::optional<model::Uuid> storedService;
        std::optional<model::Uuid> shownRealm;
        std::optional<model::Uuid> shownService;

        bool operator==(const SelectionState&) const = default;
    };

    // Gathers the changes of one operation; the outermost scope tells the observers at its end.
    class ChangeScope {
    public:
        explicit ChangeScope(AppModel& model);
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        AppModel& model_;
    };
    void beginChange();
    void endChange();
    SelectionState selectionState() const;
    // The configuration to change in realms, groups or services; remembers the state before the first
    // such change of the operation, to tell what changed at its end.
    model::AppConfig& editStructure();
    void setSelection(std::optional<model::Uuid> realmId, std::optional<model::Uuid> serviceId);
    // Realm::sanitize on the realms that are out of group order, without copying those that are not.
    void sanitizeRealms();
    void installSaver();

    void installCallbacks();
    void mailNotification(const mail::Mailbox& mailbox, const mail::MailSummary& summary);
    void setSaveError(std::optional<std::string> error);
    std::optional<std::size_t> realmIndex(const model::Uuid& realmId) const;
    // Lookups without copies, for the paths that run on every notification and unread change.
    const model::ServiceInstance* findService(const model::Uuid& id) const;
    const model::Realm* findRealmOf(const model::Uuid& serviceId) const;
    const model::ServiceInstance* findSelectedService() const;

    // Owned members, made in this order.
    std::unique_ptr<web::SessionSet> sessions_;
    std::unique_ptr<mail::MailCenter> mail_;
    std::unique_ptr<AppLock> lock_;
    std::unique_ptr<platform::LauncherBadge> launcherBadge_;
    // Borrowed.
    Notifier* notifier_ = nullptr;
    UpdateChecker* updates_ = nullptr;

    // Owned state.
    model::AppConfig config_;
    std::optional<std::string> saveError_;
    std::optional<model::ConfigStore> store_;
    bool mayRemoveOrphanedData_ = true;
    WindowRequests requests_;
    SelectionMemory selectionMemory_;
    UnreadRouter unread_;
    bool orphanCleanupDone_ = false;
    bool applicationActive_ = false;
    // Inside syncSessions: unread reports wait for the one badge update at its end.
    bool syncing_ = false;

    // The operation under way: its depth, the configuration before its first structural change, its
    // selection at the start, and what it asked of save.
    int changeDepth_ = 0;
    std::optional<model::AppConfig> structureBefore_;
    SelectionState selectionBefore_;
    bool saveWanted_ = false;
    bool resyncWanted_ = false;

    sigc::signal<void(const ConfigChange&)> structureChanged_;
    sigc::signal<void()> selectionChanged_;
    sigc::signal<void()> configChanged_;
    sigc::signal<void()> saveErrorChanged_;
    sigc::signal<void()> sessionsSynced_;

    // Made after the state it reads; goes first, writing what is pending.
    std::unique_ptr<ConfigSaver> saver_;
    // The callbacks handed to the members hold this weakly; it goes first when the model does.
    std::shared_ptr<AppModel*> alive_ = std::make_shared<AppModel*>(this);
};

} // namespace trellisbay::app
