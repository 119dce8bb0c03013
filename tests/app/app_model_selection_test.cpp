// Selecting realms and services through the model, with every change written to a real config.json.
#include "app/app_model.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "app_model_fixture.h"

namespace trellisbay::app {
namespace {

using testing::AppModelFixture;
using testing::Outcome;

// Puts an AppModel into a known selection, makes one selection call and compares the result in
// memory, on disk and in what was reported. The realms and services come from the fixture, and
// tests name them by short labels that id() turns into ids and selection() turns back into text
// such as "A:a1" or "C:-". The call under test goes through run(), whose Outcome holds the save,
// the events, the config signals and the badge updates of that call alone, so preparation has to
// stay outside run(). Most tests are tables whose rows share one model, so each row first writes
// its own starting selection.
class AppModelSelectionTest : public AppModelFixture { };

// The rows run in order on one model. G1 is collapsed once, stays so through the first row, and is
// opened by the second when a2 is selected; the check after the loop sees it open.
TEST_F(AppModelSelectionTest, SelectPicksTheServiceAndItsRealmOpensItsGroupAndSaves)
{
    // G1 collapsed: selecting a2 must open it, and the opened state must reach the disk.
    appModel->updateConfig([&](model::AppConfig& c) { c.realms[0].groups[0].isCollapsed = true; });

    struct Case {
        const char* name;
        std::string before; // selection as realm:service
        // Empty means select(std::nullopt), which drops the service but keeps the realm: "B:b1"
        // becomes "B:-".
        std::optional<std::string> argument;
        std::string after;
        bool saved;
        // The delivered notifications taken off the screen, and whether the badge was recomputed.
        std::vector<std::string> events;
        int badgeUpdates;
    };
    const std::vector<Case> cases = {
        { "service of another realm", "A:a1", "b2", "B:b2", true, { "clear b2" }, 1 },
        { "service in a collapsed group", "B:b1", "a2", "A:a2", true, { "clear a2" }, 1 },
        { "the selected service again", "A:a1", "a1", "A:a1", true, { "clear a1" }, 1 },
        { "none keeps the realm", "B:b1", std::nullopt, "B:-", true, {}, 0 },
        { "an id of no realm changes nothing", "B:b1", "gone", "B:b1", false, {}, 0 },
    };
    // Registered as a label so that id("gone") yields an id, but one that no realm holds.
    ids["gone"] = model::Uuid::random();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "B:b1" splits into realm "B" and service "b1". Every starting point here names a
        // service, so "-" needs no handling, unlike in the stepping test.
        const auto colon = c.before.find(':');
        appModel->updateConfig([&](model::AppConfig& config) {
            config.selectedRealmID = id(c.before.substr(0, colon));
            config.selectedServiceID = id(c.before.substr(colon + 1));
        });
        std::optional<model::Uuid> argument;
        if (c.argument)
            argument = id(*c.argument);
        // A notification on screen for the service about to be selected, and one for another service.
        if (argument)
            appModel->pageNotification(*argument, "Ann", "Lunch?", std::nullopt);
        // Posted before run(), so that the notification exists when select() is called. No row
        // expects "clear a4", which shows that selecting one service leaves another's
        // notifications on screen.
        appModel->pageNotification(id("a4"), "Bob", "Later", std::nullopt);

        Outcome outcome = run([&] { appModel->select(argument); });

        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(outcome.saved, c.saved);
        EXPECT_EQ(outcome.events, c.events) << "never a resync, only the selected service's notifications";
        EXPECT_EQ(outcome.badgeUpdates, c.badgeUpdates);
        // Comparing the file with the model's own configuration catches a save made too early, for
        // example before the group was opened.
        if (c.saved) {
            const auto written = onDisk();
            EXPECT_EQ(written.selectedRealmID, config().selectedRealmID);
            EXPECT_EQ(written.selectedServiceID, config().selectedServiceID);
            EXPECT_EQ(written.realms, config().realms) << "an opened group is written too";
        } else {
            EXPECT_EQ(outcome.configSignals, 0);
        }
    }
    EXPECT_EQ(groupsOf("A"), (std::vector<std::string> { "G1", "G2" }));
}

// Whether the realm changes is judged by the realm the stale id resolves to, not by the raw id. A
// plain comparison of ids would see a difference here and overwrite the stale id with A's.
TEST_F(AppModelSelectionTest, SelectKeepsAStaleRealmIdWhenTheServiceIsInTheFallbackRealm)
{
    // The stale realm id falls back to the first realm, which already holds a3: no realm change.
    const auto stale = model::Uuid::random();
    appModel->updateConfig([&](model::AppConfig& c) { c.selectedRealmID = stale; });
    run([&] { appModel->select(id("a3")); });
    EXPECT_EQ(config().selectedRealmID, stale);
    ASSERT_TRUE(appModel->selectedService().has_value());
    EXPECT_EQ(appModel->selectedService()->id, id("a3"));
}

// The steps build on each other: the model remembers one service for each realm left, and later
// checks depend on what earlier selections put into that memory.
TEST_F(AppModelSelectionTest, SwitchingRealmsBringsBackTheServiceLastShownThere)
{
    // Gives A a remembered service that is not its first, so that returning to A can be told apart
    // from falling back to a1.
    appModel->select(id("a2"));

    Outcome toB = run([&] { appModel->selectRealm(id("B")); });
    EXPECT_EQ(selection(), "B:b1") << "B was never left: its first service";
    EXPECT_TRUE(toB.saved);
    EXPECT_TRUE(toB.events.empty()) << "no resync, no notification clearing";
    EXPECT_EQ(toB.badgeUpdates, 1);
    EXPECT_EQ(onDisk().selectedRealmID, id("B"));

    // b2 is now B's last shown service. Going to A must bring back a2, and going to B again must
    // bring back b2 instead of b1, so the two memories do not overwrite each other.
    appModel->select(id("b2"));
    appModel->selectRealm(id("A"));
    EXPECT_EQ(selection(), "A:a2");
    appModel->selectRealm(id("B"));
    EXPECT_EQ(selection(), "B:b2");

    // a2 leaves A (deleted or moved away): its entry is ignored and A's first service is taken.
    appModel->moveServiceToRealm(id("a2"), id("B"), std::nullopt);
    // The memory for A still names a2, which now belongs to B. Following it would select a service
    // outside the selected realm.
    appModel->selectRealm(id("A"));
    EXPECT_EQ(selection(), "A:a1");

    // A collapsed group is not opened by a realm switch.
    appModel->setGroupCollapsed(id("G1"), id("A"), true);
    appModel->select(id("a3"));
    // Collapsed again because select() opens the group of the service it picks. The round trip
    // through B then has to restore a3 without touching the group.
    appModel->setGroupCollapsed(id("G1"), id("A"), true);
    appModel->selectRealm(id("B"));
    appModel->selectRealm(id("A"));
    EXPECT_EQ(selection(), "A:a3");
    EXPECT_EQ(groupsOf("A"), (std::vector<std::string> { "G1(collapsed)", "G2" }));

    // C has no services, so the switch still happens and is saved, with the selected service
    // empty.
    Outcome toEmpty = run([&] { appModel->selectRealm(id("C")); });
    EXPECT_EQ(selection(), "C:-");
    EXPECT_TRUE(toEmpty.saved);

    Outcome again = run([&] { appModel->selectRealm(id("C")); });
    EXPECT_EQ(selection(), "C:-");
    EXPECT_TRUE(again.saved) << "re-selecting the current realm still saves";

    // The memory is per run: a new model over the same file starts without it.
    start(onDisk());
    // The last service shown in A was a3, yet the new model picks a1: the file carries the
    // selection but not the memory of each realm.
    appModel->selectRealm(id("A"));
    EXPECT_EQ(selection(), "A:a1");
}

TEST_F(AppModelSelectionTest, SelectingARealmThatIsGoneChangesNothing)
{
    // Starts away from the first realm, so that a wrong fallback to A would show up as a changed
    // selection.
    appModel->select(id("b2"));
    Outcome outcome = run([&] { appModel->selectRealm(model::Uuid::random()); });
    EXPECT_EQ(selection(), "B:b2");
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_EQ(outcome.configSignals, 0);
}

// The step is taken from the position of the selected service and wrapped by the number of
// services, with a missing or foreign service counted as position 0.
TEST_F(AppModelSelectionTest, SteppingWrapsAroundTheSelectedRealmsServices)
{
    // A holds a1, a2, a3, a4 in stored order; a one-service realm is added as D.
    model::AppConfig world = config();
    auto& d = addRealm(world, "D");
    addService(d, "d1");
    // The new realm and its service have to be in the configuration before the model starts with
    // it.
    start(world);

    struct Case {
        std::string before;
        int offset;
        std::string after;
        bool saved;
    };
    // With four services, a1 and -5 give 0 - 5 = -5, whose remainder in C++ is -1; adding 4 gives
    // position 3, a4. In D the same service comes out again and is still saved, while the empty C
    // saves nothing.
    const std::vector<Case> cases = {
        { "A:a2", +1, "A:a3", true }, { "A:a2", -1, "A:a1", true }, { "A:a1", -1, "A:a4", true },
        { "A:a4", +1, "A:a1", true }, { "A:-", +1, "A:a2", true }, // no selected service counts as the first
        { "A:-", -1, "A:a4", true },
        { "A:b1", +1, "A:a2", true }, // a service of another realm counts as none
        { "A:a1", -5, "A:a4", true }, // past -n still lands inside the list
        { "D:d1", +1, "D:d1", true }, { "D:d1", -1, "D:d1", true },
        { "C:-", +1, "C:-", false }, // no services: nothing happens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + " " + std::to_string(c.offset));
        const auto colon = c.before.find(':');
        const auto service = c.before.substr(colon + 1);
        appModel->updateConfig([&](model::AppConfig& config) {
            config.selectedRealmID = id(c.before.substr(0, colon));
            // "-" stands for no selected service and has to become an empty optional; it is not a
            // label to look up.
            config.selectedServiceID = service == "-" ? std::nullopt : std::optional(id(service));
        });
        Outcome outcome = run([&] { appModel->selectAdjacentService(c.offset); });
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(outcome.saved, c.saved);
    }
}

TEST_F(AppModelSelectionTest, SelectingByPositionIgnoresPositionsOutsideTheList)
{
    struct Case {
        bool realm; // selectRealmAt, else selectServiceAt (within A)
        std::int64_t index;
        // Empty means the position is refused, and the selection must stay at the starting point
        // A:a2.
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        { false, 0, "A:a1" },
        { false, 3, "A:a4" },
        { false, 4, std::nullopt },
        { false, -1, std::nullopt },
        { true, 1, "B:b1" },
        { true, 2, "C:-" },
        { true, 3, std::nullopt },
        { true, -1, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.realm ? "realm " : "service ") + std::to_string(c.index));
        // Earlier rows move the selection, so each starts again from A:a2. No row expects a2 as
        // its result, so a refused position cannot be confused with a successful one.
        appModel->updateConfig([&](model::AppConfig& config) {
            config.selectedRealmID = id("A");
            config.selectedServiceID = id("a2");
        });
        Outcome outcome = run([&] {
            if (c.realm)
                appModel->selectRealmAt(c.index);
            else
                appModel->selectServiceAt(c.index);
        });
        EXPECT_EQ(selection(), c.after.value_or("A:a2"));
        // A refused position must not write the file either.
        EXPECT_EQ(outcome.saved, c.after.has_value());
    }
}

TEST_F(AppModelSelectionTest, ExpandingAGroupChangesTheConfigurationButDoesNotSave)
{
    // Done outside run(), so that the signal counted below belongs to the expansion alone.
    appModel->setGroupCollapsed(id("G2"), id("A"), true);
    Outcome outcome = run([&] { appModel->expandGroupOfService(id("a4")); });
    EXPECT_EQ(groupsOf("A"), (std::vector<std::string> { "G1", "G2" }));
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.configSignals, 1);

    // Already open, ungrouped or unknown: nothing to tell.
    ids["gone"] = model::Uuid::random();
    // a4's group was opened just above, a1 has no group, and "gone" is no service. Each must
    // return without a config signal.
    for (const char* name : { "a4", "a1", "gone" }) {
        Outcome nothing = run([&] { appModel->expandGroupOfService(id(name)); });
        EXPECT_EQ(nothing.configSignals, 0) << name;
    }
}

TEST_F(AppModelSelectionTest, SheetAndConfirmationRequestsAreTold)
{
    const auto realmId = id("A");
    const auto serviceId = id("a1");
    // The list holds near twins on purpose: a new group with and without a service, and two groups
    // of the same realm. Equality has to look at the kind and at each id carried.
    const std::vector<AppSheet> sheets = {
        AppSheet::addService(),
        AppSheet::editService(serviceId),
        AppSheet::newRealm(),
        AppSheet::editRealm(realmId),
        AppSheet::newGroup(realmId),
        AppSheet::newGroup(realmId, serviceId),
        AppSheet::editGroup(realmId, id("G1")),
        AppSheet::editGroup(realmId, id("G2")),
    };
    // Each is its own request: equal only to itself, and a set tells them apart.
    std::unordered_set<AppSheet> distinct(sheets.begin(), sheets.end());
    EXPECT_EQ(distinct.size(), sheets.size());
    // Runs over both orders of each pair, so equality is also checked to be symmetric.
    for (std::size_t i = 0; i < sheets.size(); ++i)
        for (std::size_t j = 0; j < sheets.size(); ++j)
            EXPECT_EQ(sheets[i] == sheets[j], i == j) << i << " " << j;

    int told = 0;
    appModel->signalSheetChanged().connect([&] { ++told; });
    // Told once for editService, not for its repeat, once for editRealm, once for clearing and not
    // for clearing again: 3.
    Outcome outcome = run([&] {
        appModel->setSheet(AppSheet::editService(serviceId));
        appModel->setSheet(AppSheet::editService(serviceId));
        appModel->setSheet(AppSheet::editRealm(realmId));
        appModel->setSheet(std::nullopt);
        appModel->setSheet(std::nullopt);
    });
    EXPECT_EQ(told, 3) << "an equal request is no change";
    EXPECT_EQ(appModel->sheet(), std::nullopt);
    EXPECT_FALSE(outcome.saved) << "requests are not part of the configuration";

    const std::vector<Confirmation> confirmations = {
        Confirmation::deleteService(serviceId),
        Confirmation::clearData(serviceId),
        Confirmation::deleteRealm(realmId),
        Confirmation::deleteService(id("a2")),
    };
    // Deleting a1 and clearing a1's data carry the same id, so the kind alone must keep them apart
    // in the set.
    EXPECT_EQ(std::unordered_set<Confirmation>(confirmations.begin(), confirmations.end()).size(), 4u);
    // The sheet handler above still adds to the same counter, so a confirmation that also fired
    // the sheet signal would break the count of 2 below.
    told = 0;
    appModel->signalConfirmationChanged().connect([&] { ++told; });
    appModel->setConfirmation(Confirmation::clearData(serviceId));
    appModel->setConfirmation(Confirmation::clearData(serviceId));
    appModel->setConfirmation(Confirmation::deleteService(serviceId));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(appModel->confirmation(), Confirmation::deleteService(serviceId));
}

} // namespace
} // namespace trellisbay::app
