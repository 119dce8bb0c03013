// The application's central object: owns the configuration of the run and writes it back.
#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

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

    const std::optional<model::ConfigStore>& store() const { return store_; }
    // False when config.json was unreadable at start: the data of its services must survive this run.
    bool mayRemoveOrphanedData() const { return mayRemoveOrphanedData_; }

    // Puts every realm's services into group order and writes the configuration when there is a store.
    // resync also brings the web sessions in line with the configuration.
    void save(bool resync);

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

    // Owned state.
    model::AppConfig config_;
    std::optional<std::string> saveError_;
    std::optional<model::ConfigStore> store_;
    bool mayRemoveOrphanedData_ = true;

    sigc::signal<void()> configChanged_;
    sigc::signal<void()> saveErrorChanged_;
};

} // namespace trellisbay::app
