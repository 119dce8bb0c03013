// A model over a real config.json in a scratch folder, with a small named world of realms, groups and
// services, and the members of app_model_parts.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_model.h"
#include "app_model_parts.h"
#include "model/app_config.h"
#include "model/config_store.h"
#include "support/main_loop.h"
#include "support/test_env.h"

namespace trellisbay::app::testing {

using namespace std::chrono_literals;

// What one operation did: whether config.json was written, what the model told, and the events, in
// order ("sync", "clear <name>", then "remove-store <name>" for every store removed from disk).
struct Outcome {
    bool saved = false;
    int configSignals = 0;
    int badgeUpdates = 0;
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
    }

    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        desktop = std::make_unique<TestDesktop>(scratch.path());
        record = desktop->record;
        record->onWithdraw = [this](const std::string& service) {
            if (auto parsed = model::Uuid::parse(service))
                events.push_back("clear " + nameOf(*parsed));
        };
        start(initial);
    }

    void TearDown() override { appModel.reset(); }

    // Back to the world the fixture built.
    void reset() { start(initial); }

    // A fresh model over the same folder with this configuration. The old one goes first, so that no
    // two session managers share the stores.
    void start(model::AppConfig config)
    {
        appModel.reset();
        appModel = std::make_unique<AppModel>(store, std::move(config), desktop->parts());
        appModel->signalConfigChanged().connect([this] { ++configSignals; });
        appModel->signalSessionsSynced().connect([this] { events.push_back("sync"); });
        // Every service's store exists on disk, so that a removal shows.
        for (const auto& realm : appModel->config().realms)
            for (const auto& service : realm.services)
                makeStoreOnDisk(service.dataStoreID);
    }

    void makeStoreOnDisk(const model::Uuid& store)
    {
        std::filesystem::create_directories(desktop->stores.dataRoot / store.str());
        std::filesystem::create_directories(desktop->stores.cacheRoot / store.str());
    }
    bool storeOnDisk(const model::Uuid& store) const
    {
        return std::filesystem::exists(desktop->stores.dataRoot / store.str());
    }

    // Runs an operation from a state where config.json is absent, so that its presence afterwards
    // tells whether the operation saved. After a resync it waits until every store removal asked for
    // has ended (each is counted from the moment it is asked for) and reports the named stores that
    // left the disk.
    Outcome run(const std::function<void()>& operation)
    {
        // What earlier steps saved lands first, so that only this operation's save can bring the file back.
        appModel->flush();
        std::filesystem::remove(store.configPath());
        std::map<std::string, bool> present;
        for (const auto& [name, known] : ids)
            present[name] = storeOnDisk(known);
        events.clear();
        configSignals = 0;
        const auto badgesBefore = record->badgeCounts.size();
        operation();
        // Saves are written on a worker once a burst of changes is over; flush writes them now.
        appModel->flush();
        Outcome outcome { std::filesystem::exists(store.configPath()), configSignals,
            static_cast<int>(record->badgeCounts.size() - badgesBefore), events };
        if (outcome.count("sync") > 0) {
            EXPECT_TRUE(removalsEnded());
            for (const auto& [name, known] : ids)
                if (present[name] && !storeOnDisk(known))
                    outcome.events.push_back("remove-store " + name);
        }
        return outcome;
    }

    // Waits until no store removal is under way; false when one is still running at the deadline.
    bool removalsEnded()
    {
        return trellisbay::testing::spinUntil(
            [&] { return appModel->sessions().removalsUnderWay() == 0; }, 30s);
    }

    // What the last save wrote, pending ones included; the test fails when nothing was written.
    model::AppConfig onDisk() const
    {
        if (appModel)
            appModel->flush();
        auto loaded = store.load();
        EXPECT_EQ(loaded.status, model::ConfigStore::LoadStatus::loaded);
        return loaded.config.value_or(model::AppConfig {});
    }

    const model::AppConfig& config() const { return appModel->config(); }

    model::Uuid id(const std::string& name) const { return ids.at(name); }

    // The named service inside a configuration being edited.
    model::ServiceInstance& serviceIn(model::AppConfig& config, const std::string& name) const
    {
        for (auto& realm : config.realms)
            for (auto& service : realm.services)
                if (service.id == id(name))
                    return service;
        throw std::runtime_error("no service " + name);
    }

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

    // The names of the services that have a web session now, in name order.
    std::vector<std::string> running() const
    {
        std::vector<std::string> names;
        for (const auto& [name, known] : ids)
            if (appModel->sessions().session(known))
                names.push_back(name);
        return names;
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
    std::unique_ptr<TestDesktop> desktop;
    std::shared_ptr<DesktopRecord> record;
    std::unique_ptr<AppModel> appModel;
    std::vector<std::string> events;
    int configSignals = 0;
};

} // namespace trellisbay::app::testing
