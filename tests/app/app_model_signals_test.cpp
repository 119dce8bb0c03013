// What the model tells after each operation: at most one signal of each kind, only for a real change,
// carrying the rows that changed; and the saves of one burst written once, off the main loop.
#include "app/app_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_model_fixture.h"

namespace trellisbay::app {
namespace {

using testing::AppModelFixture;
using trellisbay::testing::spinUntil;

// The signals of one operation, by kind, and the structure changes as text.
struct Told {
    int structure = 0;
    int selection = 0;
    int config = 0;
    std::vector<std::string> changes;
};

// Extends the shared fixture with a recorder: watch counts the signals of one operation, and
// describe turns a structure change into short text that the case table can hold as a plain
// string.
class AppModelSignalsTest : public AppModelFixture {
protected:
    // Connects a handler to each of the three signals, runs the operation and returns the counts.
    // What is told after the operation returns, say from a later turn of the main loop, is not
    // counted.
    Told watch(const std::function<void()>& operation)
    {
        Told told;
        std::vector<sigc::connection> connections {
            appModel->signalStructureChanged().connect([&](const ConfigChange& change) {
                ++told.structure;
                told.changes.push_back(describe(change));
            }),
            appModel->signalSelectionChanged().connect([&] { ++told.selection; }),
            appModel->signalConfigChanged().connect([&] { ++told.config; }),
        };
        operation();
        // The handlers hold a reference to the local told, and destroying a sigc::connection does
        // not disconnect it. Without this loop a later signal would write into an object that is
        // gone.
        for (auto& connection : connections)
            connection.disconnect();
        return told;
    }

    // Joins the names in the order the change lists them, so { b1, b2 } gives "b1,b2" and an
    // expectation fixes the order as well as the rows.
    std::string names(const std::vector<model::Uuid>& ids) const
    {
        std::string text;
        for (const auto& id : ids)
            text += (text.empty() ? "" : ",") + nameOf(id);
        return text;
    }
    // Puts the eight lists into one line in a fixed order, services before realms, and leaves out
    // empty ones. A service that was both moved and edited shows twice, as "~s:b1 *s:b1".
    std::string describe(const ConfigChange& change) const
    {
        std::string text;
        auto part = [&](const char* label, const std::vector<model::Uuid>& ids) {
            if (!ids.empty())
                text += std::string(text.empty() ? "" : " ") + label + ":" + names(ids);
        };
        part("+s", change.insertedServices);
        part("-s", change.removedServices);
        part("~s", change.movedServices);
        part("*s", change.changedServices);
        part("+r", change.insertedRealms);
        part("-r", change.removedRealms);
        part("~r", change.movedRealms);
        part("*r", change.changedRealms);
        return text;
    }
};

// Runs each case on a freshly reset model. The starting selection is service a1 in realm A, which
// is why selecting either of them again expects no signal.
TEST_F(AppModelSignalsTest, EachOperationTellsEachKindAtMostOnceAndOnlyWhatChanged)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> operation;
        // The expected counts of structure and selection signals, 0 or 1 in each case. The count
        // of the config signal has no field, because it follows from these two.
        int structure;
        int selection;
        std::string change; // of the one structure signal
    };
    const auto nothing = [] {};
    // The ids are looked up inside the lambdas, so they are resolved when a case runs, after its
    // reset, and not while the table is built.
    const std::vector<Case> cases = {
        { "select a service of another realm", nothing, [this] { appModel->select(id("b2")); }, 0, 1, "" },
        { "select into a collapsed group",
            [this] {
                // Folding G1 and moving the selection to b1 happen before the signals are watched.
                // The operation then both selects a3 and changes the realm that holds the group,
                // hence one signal of each kind and "*r:A".
                appModel->setGroupCollapsed(id("G1"), id("A"), true);
                appModel->select(id("b1"));
            },
            [this] { appModel->select(id("a3")); }, 1, 1, "*r:A" },
        { "the selected service again", nothing, [this] { appModel->select(id("a1")); }, 0, 0, "" },
        { "a realm switch", nothing, [this] { appModel->selectRealm(id("B")); }, 0, 1, "" },
        { "the selected realm again", nothing, [this] { appModel->selectRealm(id("A")); }, 0, 0, "" },
        { "add a service", nothing, [this] { appModel->addService(makeService("new"), id("C")); }, 1, 1,
            "+s:new" },
        { "move a service to another realm's group", nothing,
            [this] { appModel->moveServiceToRealm(id("b1"), id("A"), id("G2")); }, 1, 0, "~s:b1 *s:b1" },
        // a1 joins G1 behind a3: the save's group order puts it there in the same operation.
        { "into a group", nothing, [this] { appModel->moveServiceToGroup(id("a1"), id("G1")); }, 1, 0,
            "~s:a1 *s:a1" },
        { "reorder within a group", nothing, [this] { appModel->moveServices(id("A"), id("G1"), { 1 }, 0); },
            1, 0, "~s:a3" },
        { "flags given as they are", nothing, [this] { appModel->setRealmFlags(id("A"), false, false); }, 0,
            0, "" },
        { "mute a realm", nothing, [this] { appModel->setRealmFlags(id("B"), true, std::nullopt); }, 1, 0,
            "*r:B" },
        { "delete the selected service", nothing, [this] { appModel->deleteService(id("a1")); }, 1, 1,
            "-s:a1" },
        { "delete a realm", nothing, [this] { appModel->deleteRealm(id("B")); }, 1, 0, "-s:b1,b2 -r:B" },
        { "an edit that changes nothing", nothing,
            [this] { appModel->updateConfig([](model::AppConfig&) {}); }, 0, 0, "" },
        { "the same configuration again", nothing, [this] { appModel->setConfig(config()); }, 0, 0, "" },
        { "a missing target", nothing, [this] { appModel->deleteGroup(model::Uuid::random(), id("A")); }, 0,
            0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases delete services or realms, so without the reset the later ones would look for
        // rows that are no longer there.
        reset();
        c.prepare();
        const Told told = watch(c.operation);
        EXPECT_EQ(told.structure, c.structure);
        EXPECT_EQ(told.selection, c.selection);
        // Adding the service "new" expects 1 + 1 = 2 detailed signals but still one config signal;
        // a case with 0 + 0 expects none.
        EXPECT_EQ(told.config, c.structure + c.selection > 0 ? 1 : 0) << "one summary signal at most";
        // With no structure signal expected there is no text to compare, and the count above
        // already covers that case.
        if (c.structure == 1) {
            EXPECT_EQ(told.changes, (std::vector<std::string> { c.change }));
        }
    }
}

TEST_F(AppModelSignalsTest, ObserversFindTheOperationComplete)
{
    // By the time anyone hears, the structure and the selection agree: a deleted selected service is
    // already replaced, and the sessions follow afterwards.
    std::vector<std::string> seen;
    // The handler reads the selection at the moment it is called, so the recorded text shows the
    // state an observer would find.
    appModel->signalStructureChanged().connect(
        [&](const ConfigChange&) { seen.push_back("structure " + selection()); });
    appModel->signalSelectionChanged().connect([&] { seen.push_back("selection " + selection()); });
    appModel->signalSessionsSynced().connect([&] { seen.push_back("sync"); });
    appModel->deleteService(id("a1"));
    // The first entry already names a2, so the replacement was chosen before the structure signal
    // went out and not between the two signals.
    EXPECT_EQ(seen, (std::vector<std::string> { "structure A:a2", "selection A:a2", "sync" }));
}

TEST_F(AppModelSignalsTest, ChangesOfOneTurnAreWrittenOnceOffTheMainLoop)
{
    // With the old file gone, the existence of the path shows that a write has happened.
    std::filesystem::remove(store.configPath());
    appModel->select(id("b1"));
    appModel->setGroupCollapsed(id("G1"), id("A"), true);
    appModel->selectRealm(id("C"));
    appModel->updateGroup(id("G2"), id("A"), "Renamed");
    EXPECT_FALSE(std::filesystem::exists(store.configPath())) << "no write inside the turn";

    // Running the main loop ends the turn and lets the waiting save go to the disk.
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(store.configPath()); }));
    struct stat first { };
    // A save puts a new file in place of the old one, so the inode number tells whether another
    // write followed.
    ASSERT_EQ(::stat(store.configPath().c_str(), &first), 0);
    // A second write would be queued or under way; flush waits for it and it would replace the file.
    appModel->flush();
    struct stat after { };
    ASSERT_EQ(::stat(store.configPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, first.st_ino) << "the turn's four saves were written more than once";

    const auto written = onDisk();
    // The single write holds the state after the last change: realm C was selected third, and the
    // realms compared next include the group renamed fourth.
    EXPECT_EQ(written.selectedRealmID, id("C"));
    EXPECT_EQ(written.realms, config().realms);
    EXPECT_EQ(appModel->saveError(), std::nullopt);
}

TEST_F(AppModelSignalsTest, TheModelGoingAwayWritesItsPendingChange)
{
    std::filesystem::remove(store.configPath());
    appModel->selectRealm(id("B"));
    EXPECT_FALSE(std::filesystem::exists(store.configPath()));
    // The main loop has not run since the change, so the pending save can reach the disk here just
    // by the model's destruction.
    appModel.reset();
    EXPECT_EQ(onDisk().selectedRealmID, id("B"));
}

} // namespace
} // namespace trellisbay::app
