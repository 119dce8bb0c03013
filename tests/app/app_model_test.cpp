// The application model against the real configuration store in a scratch folder.
#include "app/app_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "app_model_parts.h"
#include "support/test_env.h"

namespace trellisbay::app {
namespace {

namespace fs = std::filesystem;
using model::AppConfig;
using model::ConfigStore;
using model::Realm;
using model::ServiceGroup;
using model::ServiceInstance;
using model::Uuid;
using trellisbay::testing::readFile;
using trellisbay::testing::ScratchDir;
using trellisbay::testing::writeFile;

// JSON that breaks off where a value should follow, so it cannot be parsed.
constexpr const char* kUnreadable = "{\"version\": 1, \"realms\": [ {\"name\": ";

// Lists the copies of the configuration that were moved out of the way, found by the start of
// their file name. The directory must exist, since directory_iterator throws otherwise.
std::vector<fs::path> setAsideFiles(const fs::path& directory)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().starts_with("config-unreadable-"))
            found.push_back(entry.path());
    return found;
}

// Leaves the id as the default constructor made it; tests read it from the returned realm to refer
// to that realm later.
Realm makeRealm(const std::string& name)
{
    Realm realm;
    realm.name = name;
    return realm;
}

ServiceGroup makeGroup(const std::string& name)
{
    ServiceGroup group;
    group.name = name;
    return group;
}

// Without a group the service is loose in its realm. A given group id is stored as it is, so the
// caller must add the group to the same realm.
ServiceInstance makeService(const std::string& name, std::optional<Uuid> group = std::nullopt)
{
    ServiceInstance service;
    service.typeID = "slack";
    service.name = name;
    service.groupID = group;
    return service;
}

// Counts the notifications of one signal.
struct Counter {
    int count = 0;
    // Signals copy the functor they are given, so tests connect a counter through std::ref.
    // Otherwise the copy would count and the local one would stay at 0.
    void operator()() { ++count; }
};

// Holds no model of its own: each test first prepares the folder and then constructs the model,
// because construction is where the stored file is read.
class AppModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        desktop = std::make_unique<testing::TestDesktop>(scratch.path());
    }

    // Needs the desktop that SetUp creates, so it must not be called from a member initializer.
    AppModel::Parts parts() { return desktop->parts(); }

    // Members are initialized in the order of declaration: directory needs scratch, and store
    // needs directory. In the reverse order of destruction, the desktop goes before the folder it
    // was given.
    ScratchDir scratch;
    std::unique_ptr<testing::TestDesktop> desktop;
    fs::path directory = scratch.path() / "trellisbay";
    ConfigStore store { directory };
};

TEST_F(AppModelTest, MissingFileGivesDefaultsAndTheFirstSaveWritesThem)
{
    // Passing no configuration makes the model load one from the store.
    AppModel appModel(store, std::nullopt, parts());

    EXPECT_FALSE(fs::exists(directory)) << "construction writes nothing";
    ASSERT_TRUE(appModel.store().has_value());
    // A missing file counts as a normal first start, unlike an unreadable one, which turns this
    // off.
    EXPECT_TRUE(appModel.mayRemoveOrphanedData());
    ASSERT_EQ(appModel.config().realms.size(), 2u);
    EXPECT_FALSE(appModel.config().acceptedDisclaimer);
    EXPECT_EQ(appModel.saveError(), std::nullopt);

    appModel.save(false);
    // Flush completes the pending save before it returns, so the file can be read back without
    // running the main loop.
    appModel.flush();
    EXPECT_EQ(appModel.saveError(), std::nullopt);
    auto reread = store.load();
    ASSERT_EQ(reread.status, ConfigStore::LoadStatus::loaded);
    EXPECT_EQ(reread.config->realms, appModel.config().realms);
}

TEST_F(AppModelTest, LoadedConfigurationIsUsedAndAnEmptyRealmListGetsTheDefaultRealms)
{
    AppConfig stored;
    stored.realms.clear();
    stored.acceptedDisclaimer = true;
    // A random id that matches no realm. It must come back unchanged, which shows that filling in
    // the realms leaves the other fields alone.
    stored.selectedRealmID = Uuid::random();
    ASSERT_EQ(store.save(stored), std::nullopt);

    AppModel appModel(store, std::nullopt, parts());
    EXPECT_TRUE(appModel.mayRemoveOrphanedData());
    EXPECT_TRUE(appModel.config().acceptedDisclaimer);
    EXPECT_EQ(appModel.config().selectedRealmID, stored.selectedRealmID);
    ASSERT_EQ(appModel.config().realms.size(), 2u);
    // The two realms that fill the gap start without services, at least the first of them.
    EXPECT_EQ(appModel.config().realms[0].services.size(), 0u);

    // A stored realm list is taken as it is.
    AppConfig withRealm;
    withRealm.realms.push_back(makeRealm("Side project"));
    ASSERT_EQ(store.save(withRealm), std::nullopt);
    // A second model on the same store reads the file anew. It keeps the one stored realm, so the
    // defaults fill an empty list and are not added to a short one.
    AppModel second(store, std::nullopt, parts());
    ASSERT_EQ(second.config().realms.size(), 1u);
    EXPECT_EQ(second.config().realms[0].name, "Side project");
}

TEST_F(AppModelTest, UnreadableFileIsSetAsideAndTheFirstChangeWritesANewOne)
{
    fs::create_directories(directory);
    writeFile(store.configPath(), kUnreadable);

    AppModel appModel(store, std::nullopt, parts());

    // The services named in the unreadable file are unknown to the model, so it must not treat
    // their data as orphaned.
    EXPECT_FALSE(appModel.mayRemoveOrphanedData());
    ASSERT_TRUE(appModel.store().has_value());
    EXPECT_EQ(appModel.config().realms.size(), 2u);
    // The file was moved, not copied: the usual path is free for the next save, and the old bytes
    // are under the new name.
    EXPECT_FALSE(fs::exists(store.configPath()));
    auto aside = setAsideFiles(directory);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), kUnreadable);

    appModel.updateConfig([](AppConfig& config) { config.acceptedDisclaimer = true; });
    appModel.save(false);
    appModel.flush();
    auto reread = store.load();
    ASSERT_EQ(reread.status, ConfigStore::LoadStatus::loaded);
    EXPECT_TRUE(reread.config->acceptedDisclaimer);
    EXPECT_EQ(readFile(aside[0]), kUnreadable) << "the set-aside copy is never touched";
}

TEST_F(AppModelTest, FailedSetAsideLeavesTheModelWithoutAStore)
{
    fs::create_directories(directory);
    writeFile(store.configPath(), kUnreadable);
    // Every name the move could pick in the next seconds is taken, so it must fail.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Covers now - 1 up to and including now + 30, which is 32 names, so the model may be
    // constructed up to half a minute later and still find its name taken.
    for (auto seconds = now - 1; seconds <= now + 30; ++seconds)
        writeFile(directory / ("config-unreadable-" + std::to_string(seconds) + ".json"), "taken");

    AppModel appModel(store, std::nullopt, parts());

    // Dropping the store is what keeps the unreadable file intact: changes still apply in memory,
    // but a save has nowhere to go.
    EXPECT_FALSE(appModel.store().has_value());
    EXPECT_FALSE(appModel.mayRemoveOrphanedData());
    EXPECT_EQ(appModel.config().realms.size(), 2u);

    appModel.updateConfig([](AppConfig& config) { config.acceptedDisclaimer = true; });
    appModel.save(false);
    EXPECT_EQ(readFile(store.configPath()), kUnreadable) << "nothing is written over the unreadable file";
    // Saving without a store is not reported as a failure.
    EXPECT_EQ(appModel.saveError(), std::nullopt);
}

TEST_F(AppModelTest, GivenConfigurationIsUsedWithoutReadingTheStore)
{
    fs::create_directories(directory);
    // The unreadable file serves as a tripwire. Had the model loaded it, the file would have been
    // moved and orphan removal refused, and the checks below would fail.
    writeFile(store.configPath(), kUnreadable);
    AppConfig given;
    given.realms.push_back(makeRealm("Given"));

    AppModel appModel(store, given, parts());
    EXPECT_TRUE(appModel.mayRemoveOrphanedData());
    ASSERT_EQ(appModel.config().realms.size(), 1u);
    EXPECT_EQ(appModel.config().realms[0].name, "Given");
    EXPECT_EQ(readFile(store.configPath()), kUnreadable);
    EXPECT_TRUE(setAsideFiles(directory).empty());
}

TEST_F(AppModelTest, WithoutAStoreNothingIsWritten)
{
    auto config = AppConfig::makeDefault();
    config.acceptedDisclaimer = true;
    AppModel appModel(std::nullopt, config, parts());
    EXPECT_TRUE(appModel.config().acceptedDisclaimer);
    appModel.save(true);
    EXPECT_EQ(appModel.saveError(), std::nullopt);
    // The whole scratch folder is checked, so a file written outside the configuration folder
    // would show as well.
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST_F(AppModelTest, FailedWriteSetsSaveErrorAndALaterSuccessClearsIt)
{
    // Constructed while the folder is simply missing, so loading succeeds with defaults and just
    // the later saves fail.
    AppModel appModel(store, std::nullopt, parts());
    // A file where the folder should be makes every save fail until it is gone.
    writeFile(directory, "in the way");
    Counter told;
    appModel.signalSaveErrorChanged().connect(std::ref(told));

    appModel.save(false);
    // The outcome of the write is taken in before flush returns, so saveError can be checked on
    // the next line.
    appModel.flush();
    ASSERT_TRUE(appModel.saveError().has_value());
    EXPECT_FALSE(appModel.saveError()->empty());
    EXPECT_EQ(told.count, 1);

    appModel.save(false);
    appModel.flush();
    EXPECT_EQ(told.count, 1) << "the same error again is no change";

    // With the blocking file gone, the next save can create the folder.
    fs::remove(directory);
    appModel.save(false);
    appModel.flush();
    EXPECT_EQ(appModel.saveError(), std::nullopt);
    // Two changes in all: from no error to an error, and back to none. The repeated failure in
    // between added nothing.
    EXPECT_EQ(told.count, 2);
    EXPECT_EQ(store.load().status, ConfigStore::LoadStatus::loaded);
}

TEST_F(AppModelTest, ObserversHearOfEveryChangeAndSaveSortsServicesIntoGroupOrder)
{
    // Even without a store, save still sorts the services, so the sorting can be tested without
    // touching the disk.
    AppModel appModel(std::nullopt, AppConfig::makeDefault(), parts());
    Counter told;
    appModel.signalConfigChanged().connect(std::ref(told));

    appModel.updateConfig([](AppConfig& config) { config.realms[0].isMuted = true; });
    EXPECT_EQ(told.count, 1);
    auto replaced = appModel.config();
    replaced.acceptedDisclaimer = true;
    appModel.setConfig(replaced);
    EXPECT_EQ(told.count, 2);

    appModel.save(false);
    EXPECT_EQ(told.count, 2) << "services already in order: nothing changes";

    ServiceGroup group = makeGroup("Chat");
    // Three additions inside one updateConfig give one notification, so the count goes from 2 to
    // 3. The grouped service is put before the loose one on purpose, to give save something to
    // sort.
    appModel.updateConfig([&](AppConfig& config) {
        config.realms[0].groups.push_back(group);
        config.realms[0].services.push_back(makeService("grouped", group.id));
        config.realms[0].services.push_back(makeService("loose"));
    });
    EXPECT_EQ(told.count, 3);
    appModel.save(false);
    // The sorting done by save changes the configuration, so observers hear of it like of any
    // other edit.
    EXPECT_EQ(told.count, 4);
    const auto& services = appModel.config().realms[0].services;
    ASSERT_EQ(services.size(), 2u);
    // Loose services come before those in groups.
    EXPECT_EQ(services[0].name, "loose");
    EXPECT_EQ(services[1].name, "grouped");
}

TEST_F(AppModelTest, SelectionFallsBackToTheFirstRealmButNeverToAnotherService)
{
    AppConfig config;
    Realm first = makeRealm("First");
    Realm second = makeRealm("Second");
    ServiceGroup group = makeGroup("Group");
    second.groups.push_back(group);
    first.services.push_back(makeService("in first"));
    second.services.push_back(makeService("in second", group.id));
    config.realms = { first, second };
    // The realms were copied into config with their ids, so ids read from the local realms also
    // match the model's.
    const Uuid inFirst = first.services[0].id;
    const Uuid inSecond = second.services[0].id;
    const Uuid unknown = Uuid::random();

    struct Case {
        std::optional<Uuid> realm;
        std::optional<Uuid> service;
        std::string expectedRealm;
        std::optional<std::string> expectedService;
    };
    // The realm is settled first, and the service counts if that realm holds it. With an unknown
    // realm and inFirst, the realm falls back to First, which holds the service; with inSecond it
    // falls back the same way, and no service is selected.
    const std::vector<Case> cases = {
        { std::nullopt, std::nullopt, "First", std::nullopt },
        { second.id, inSecond, "Second", "in second" },
        { second.id, inFirst, "Second", std::nullopt },
        { unknown, inFirst, "First", "in first" },
        { unknown, inSecond, "First", std::nullopt },
        { first.id, unknown, "First", std::nullopt },
    };
    for (const auto& c : cases) {
        config.selectedRealmID = c.realm;
        config.selectedServiceID = c.service;
        // The selection is resolved from ids given at construction, so each case needs its own
        // model.
        AppModel appModel(std::nullopt, config, parts());
        ASSERT_TRUE(appModel.selectedRealm().has_value());
        EXPECT_EQ(appModel.selectedRealm()->name, c.expectedRealm);
        auto selected = appModel.selectedService();
        EXPECT_EQ(selected ? std::optional(selected->name) : std::nullopt, c.expectedService)
            << "selected realm " << c.expectedRealm;
    }

    AppModel appModel(std::nullopt, config, parts());
    // Lookup by id covers all realms and does not depend on the selection: First is the selected
    // realm here, yet the service in Second is found.
    EXPECT_EQ(appModel.service(inSecond)->name, "in second");
    EXPECT_EQ(appModel.service(unknown), std::nullopt);
    EXPECT_EQ(appModel.realmContainingService(inSecond)->name, "Second");
    EXPECT_EQ(appModel.realmContainingService(unknown), std::nullopt);
    // Second is realms[1] and the group is its groups[0], hence { 1, 0 }. The group is searched
    // for in the given realm alone, so asking with First finds nothing.
    EXPECT_EQ(appModel.groupIndex(group.id, second.id), (GroupPosition { 1, 0 }));
    EXPECT_EQ(appModel.groupIndex(group.id, first.id), std::nullopt);
    EXPECT_EQ(appModel.groupIndex(unknown, second.id), std::nullopt);

    // Unlike construction, setConfig does not fill an empty realm list with defaults, so there is
    // no first realm to fall back to.
    appModel.setConfig(AppConfig {});
    EXPECT_EQ(appModel.selectedRealm(), std::nullopt);
    EXPECT_EQ(appModel.selectedService(), std::nullopt);
}

} // namespace
} // namespace trellisbay::app
