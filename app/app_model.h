// The application's central object: owns the configuration of the run and writes it back.
#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/app_sheet.h"
#include "model/app_config.h"
#include "model/config_store.h"

namespace trellisbay::app {

// Where a group sits: the realm's index in config.realms and the group's index in that realm's groups.
struct GroupPosition {
    std::size_t realm = 0;
    std::size_t group = 0;

    bool operator==(const GroupPosition&) const = default;
};

class AppModel {
public:
    // What the model asks of the members that run the services: the web sessions, the mail centre,
    // the notifier and the launcher badge. An unset hook does nothing; the model's construction sets
    // them once those members exist, and tests set them to watch the model.
    struct Hooks {
        // Brings sessions and mailboxes in line with the configuration.
        std::function<void()> syncSessions;
        // Recomputes the launcher badge.
        std::function<void()> updateDockBadge;
        // Takes the delivered system notifications of a service (its id) off the screen; asynchronous.
        std::function<void(const model::Uuid&)> removeDeliveredNotifications;
        // Removes the website data store with this id once its session has let go of it; asynchronous.
        std::function<void(const model::Uuid&)> removeWebsiteData;
    };

    // With a given configuration nothing is read; without a store nothing is read or written.
    AppModel(std::optional<model::ConfigStore> store, std::optional<model::AppConfig> config);
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The whole configuration. Every change goes through setConfig or updateConfig, so that the
    // observers of signalConfigChanged hear of it; persisting it is a separate step (save).
    const model::AppConfig& config() const { return config_; }
    void setConfig(model::AppConfig config);
    void updateConfig(const std::function<void(model::AppConfig&)>& change);
    sigc::signal<void()>& signalConfigChanged() { return configChanged_; }

    // Description of the last failed write; nothing after a successful one.
    const std::optional<std::string>& saveError() const { return saveError_; }
    sigc::signal<void()>& signalSaveErrorChanged() { return saveErrorChanged_; }

    // The form sheet and the confirmation the window is asked to show. Views and menu commands set them,
    // the window resets them when dismissed; setting an equal value tells no one.
    const std::optional<AppSheet>& sheet() const { return sheet_; }
    void setSheet(std::optional<AppSheet> sheet);
    sigc::signal<void()>& signalSheetChanged() { return sheetChanged_; }
    const std::optional<Confirmation>& confirmation() const { return confirmation_; }
    void setConfirmation(std::optional<Confirmation> confirmation);
    sigc::signal<void()>& signalConfirmationChanged() { return confirmationChanged_; }

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    const std::optional<model::ConfigStore>& store() const { return store_; }
    // False when config.json was unreadable at start: the data of its services must survive this run.
    bool mayRemoveOrphanedData() const { return mayRemoveOrphanedData_; }

    // Puts every realm's services into group order and writes the configuration when there is a store.
    // resync also brings the web sessions in line with the configuration.
    void save(bool resync);
    // Brings the sessions and mailboxes in line with the configuration.
    void syncSessions();
    void updateDockBadge();
    // For a service just taken out of the configuration: removes its website data and, for a mail
    // service, its password. Callers have saved with resync first, so its session has ended.
    void removeServiceResources(const model::ServiceInstance& service);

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
    void setSaveError(std::optional<std::string> error);
    std::optional<std::size_t> realmIndex(const model::Uuid& realmId) const;

    // Owned state.
    model::AppConfig config_;
    std::optional<std::string> saveError_;
    std::optional<model::ConfigStore> store_;
    bool mayRemoveOrphanedData_ = true;
    std::optional<AppSheet> sheet_;
    std::optional<Confirmation> confirmation_;
    // Realm id to the service selected when the realm was last left; in memory only. An entry whose
    // service has left its realm is ignored when read.
    std::unordered_map<model::Uuid, model::Uuid> lastService_;
    Hooks hooks_;

    sigc::signal<void()> configChanged_;
    sigc::signal<void()> saveErrorChanged_;
    sigc::signal<void()> sheetChanged_;
    sigc::signal<void()> confirmationChanged_;
};

} // namespace trellisbay::app
