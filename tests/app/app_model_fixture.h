// A model over a real config.json in a scratch folder, with a small named world of realms, groups and
// services, and hooks that record what the model asks of its sessions, notifier and badge.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_model.h"
#include "model/app_config.h"
#include "model/config_store.h"
#include "support/test_env.h"

namespace trellisbay::app::testing {

// What one operation did: whether config.json was written, and what the hooks heard, in order
// ("sync", "badge", "clear <name>", "remove-store <name>").
struct Outcome {
    bool saved = false;
    int configSignals = 0;
    std::vector<std::string> events;

    int count(const std::string& event) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e == event ? 1 : 0;
        return n;
    }
};

class AppModelFixture : public ::testing::Test {
protected:
    // Realm A: a1 ungrouped, a2 and a3 in group G1, a4 in group G2.
    // Realm B: b1, b2 ungrouped. Realm C: empty. A and its service a1 are selected.
    AppModelFixture()
    {
        model::AppConfig config;
        auto& a = addRealm(config, "A");
        addGroup(a, "G1");
        addGroup(a, "G2");
        addService(a, "a1");
        addService(a, "a2", "G1");
        addService(a, "a3", "G1");
        addService(a, "a4", "G2");
        auto& b = addRealm(config, "B");
        addService(b, "b1");
        addService(b, "b2");
        addRealm(config, "C");
        config.selectedRealmID = id("A");
        config.selectedServiceID = id("a1");
        config.acceptedDisclaimer = true;
        initial = config;
        start(config);
    }

    // Back to the world the fixture built.
    void reset() { start(initial); }

    // A fresh model over the same folder with this configuration; the hooks record into `events`.
    void start(model::AppConfig config)
    {
        appModel = std::make_unique<AppModel>(store, std::move(config));
        AppModel::Hooks hooks;
        hooks.syncSessions = [this] { events.push_back("sync"); };
        hooks.updateDockBadge = [this] { events.push_back("badge"); };
        hooks.removeDeliveredNotifications
            = [this](const model::Uuid& id) { events.push_back("clear " + nameOf(id)); };
        hooks.removeWebsiteData
            = [this](const model::Uuid& id) { events.push_back("remove-store " + nameOf(id)); };
        appModel->setHooks(std::move(hooks));
        appModel->signalConfigChanged().connect([this] { ++configSignals; });
    }

    // Runs an operation from a state where config.json is absent, so that its presence afterwards
    // tells whether the operation saved.
    Outcome run(const std::function<void()>& operation)
    {
        std::filesystem::remove(store.configPath());
        events.clear();
        configSignals = 0;
        operation();
        return { std::filesystem::exists(store.configPath()), configSignals, events };
    }

    // What the last save wrote; the test fails when nothing was written.
    model::AppConfig onDisk() const
    {
        auto loaded = store.load();
        EXPECT_EQ(loaded.status, model::ConfigStore::LoadStatus::loaded);
        return loaded.config.value_or(model::AppConfig {});
    }

    const model::AppConfig& config() const { return appModel->config(); }

    model::Uuid id(const std::string& name) const { return ids.at(name); }

    // The name the world gave this id; data stores are named after their service ("a1.store").
    std::string nameOf(const model::Uuid& value) const
    {
        for (const auto& [name, known] : ids)
            if (known == value)
                return name;
        return "?";
    }
    std::string nameOf(const std::optional<model::Uuid>& value) const { return value ? nameOf(*value) : "-"; }

    const model::Realm& realm(const std::string& name) const
    {
        for (const auto& realm : config().realms)
            if (realm.id == id(name))
                return realm;
        ADD_FAILURE() << "no realm " << name;
        static const model::Realm none;
        return none;
    }

    // The service names of a realm in stored order, each with its group: "a2/G1", "a1".
    std::vector<std::string> layout(const std::string& realmName) const
    {
        std::vector<std::string> result;
        for (const auto& service : realm(realmName).services)
            result.push_back(nameOf(service.id) + (service.groupID ? "/" + nameOf(service.groupID) : ""));
        return result;
    }

    std::vector<std::string> groupsOf(const std::string& realmName) const
    {
        std::vector<std::string> result;
        for (const auto& group : realm(realmName).groups)
            result.push_back(nameOf(group.id) + (group.isCollapsed ? "(collapsed)" : ""));
        return result;
    }

    std::string selection() const
    {
        return nameOf(config().selectedRealmID) + ":" + nameOf(config().selectedServiceID);
    }

    model::Realm& addRealm(model::AppConfig& config, const std::string& name)
    {
        model::Realm realm;
        realm.name = name;
        ids[name] = realm.id;
        config.realms.push_back(realm);
        return config.realms.back();
    }

    model::ServiceGroup& addGroup(model::Realm& realm, const std::string& name, bool collapsed = false)
    {
        model::ServiceGroup group;
        group.name = name;
        group.isCollapsed = collapsed;
        ids[name] = group.id;
        realm.groups.push_back(group);
        return realm.groups.back();
    }

    model::ServiceInstance makeService(
        const std::string& name, const std::string& group = "", const std::string& typeID = "slack")
    {
        model::ServiceInstance service;
        service.typeID = typeID;
        service.name = name;
        if (!group.empty())
            service.groupID = id(group);
        ids[name] = service.id;
        ids[name + ".store"] = service.dataStoreID;
        return service;
    }

    void addService(model::Realm& realm, const std::string& name, const std::string& group = "")
    {
        realm.services.push_back(makeService(name, group));
    }

    trellisbay::testing::ScratchDir scratch;
    model::ConfigStore store { scratch.path() / "trellisbay" };
    std::map<std::string, model::Uuid> ids;
    model::AppConfig initial;
    std::unique_ptr<AppModel> appModel;
    std::vector<std::string> events;
    int configSignals = 0;
};

} // namespace trellisbay::app::testing
