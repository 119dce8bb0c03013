// Editing realms, groups and services through the model, with every change written to a real config.json.
#include "app/app_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app_model_fixture.h"
#include "model/keychain_store.h"

namespace trellisbay::app {
namespace {

using model::AppConfig;
using model::KeychainStore;
using model::Realm;
using model::ServiceInstance;
using model::Uuid;
using testing::AppModelFixture;
using testing::Outcome;
using Events = std::vector<std::string>;

// Shared ground for the editing tests. A test calls an appModel method, usually through run(),
// which hands back whether a save happened, the ordered events and the number of config signals.
// The tests then compare config() with onDisk(), so an edit that changes memory but not the file
// fails. The starting world, as the expectations show, is realm A with a1 ungrouped, a2 and a3 in
// G1 and a4 in G2, realm B with b1 and b2, and an empty realm C.
class AppModelEditingTest : public AppModelFixture {
protected:
    // The parts of the configuration an operation may change.
    struct Snapshot {
        // Held by value, so a snapshot taken before an operation stays as it was while the model
        // edits its own configuration.
        std::vector<Realm> realms;
        std::optional<Uuid> realm;
        std::optional<Uuid> service;
        // Memberwise, so a changed selection makes two snapshots differ even when the realms are
        // equal.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const
    {
        return { config().realms, config().selectedRealmID, config().selectedServiceID };
    }

    // A missing service is reported as a non-fatal failure and a default one is returned, because
    // the ASSERT macros can't be used in a function that returns a value. The failure names the
    // service, so a confusing mismatch further on can be traced back to here.
    ServiceInstance copyOf(const std::string& name) const
    {
        auto found = appModel->service(id(name));
        EXPECT_TRUE(found.has_value()) << name;
        return found.value_or(ServiceInstance {});
    }
};

// Pins down which edits resync. Adding, changing or removing a service, moving it to another
// realm, and editing a realm or its flags do. Rearranging services or groups inside one realm is
// saved without a resync, as the sessions are unaffected by the order.
TEST_F(AppModelEditingTest, EveryChangeSavesAndResyncsWhereTheSessionsMayChange)
{
    const Events sync = { "sync" };
    const Events none = {};
    struct Case {
        const char* name;
        std::function<void()> operation;
        Events events;
        // Defaults to true so that only the exception has to spell it out: setRealmFlags with
        // neither flag still saves and resyncs, yet must leave the snapshot equal and send no
        // signal.
        bool changes = true;
    };
    // The operations look up their ids when they run, not when this table is built, so they work
    // on the world that reset() has just put in place.
    const std::vector<Case> cases = {
        { "addService", [&] { appModel->addService(makeService("n1"), id("B")); }, sync },
        { "updateService",
            [&] {
                auto s = copyOf("a1");
                s.isMuted = true;
                appModel->updateService(s);
            },
            sync },
        { "moveServiceToRealm", [&] { appModel->moveServiceToRealm(id("a1"), id("B"), std::nullopt); },
            sync },
        { "moveServiceToGroup", [&] { appModel->moveServiceToGroup(id("a1"), id("G1")); }, none },
        { "moveServices", [&] { appModel->moveServices(id("A"), id("G1"), { 0 }, 2); }, none },
        { "setRealmFlags", [&] { appModel->setRealmFlags(id("B"), true, std::nullopt); }, sync },
        { "setRealmFlags with neither", [&] { appModel->setRealmFlags(id("B"), std::nullopt, std::nullopt); },
            sync, false },
        { "updateRealm",
            [&] {
                auto r = realm("B");
                r.name = "Renamed";
                appModel->updateRealm(r);
            },
            sync },
        { "addGroup", [&] { EXPECT_TRUE(appModel->addGroup("New", id("B")).has_value()); }, none },
        { "updateGroup", [&] { appModel->updateGroup(id("G1"), id("A"), "Chat"); }, none },
        { "setGroupCollapsed", [&] { appModel->setGroupCollapsed(id("G1"), id("A"), true); }, none },
        { "moveGroup", [&] { appModel->moveGroup(id("G1"), id("A"), +1); }, none },
        { "deleteGroup", [&] { appModel->deleteGroup(id("G1"), id("A")); }, none },
        // Removals come after the resync, when the sessions have let go of the stores.
        { "deleteService", [&] { appModel->deleteService(id("b1")); }, { "sync", "remove-store b1.store" } },
        { "clearServiceData", [&] { appModel->clearServiceData(id("b1")); },
            { "sync", "remove-store b1.store" } },
        { "deleteRealm", [&] { appModel->deleteRealm(id("B")); },
            { "sync", "remove-store b1.store", "remove-store b2.store" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, since these operations do change things: after deleteRealm,
        // for example, B would be gone for whatever case came next.
        reset();
        const Snapshot before = snapshot();
        Outcome outcome = run(c.operation);
        EXPECT_TRUE(outcome.saved);
        // Compares the whole list, so order counts: a store removed before the resync fails here
        // even though both events are present.
        EXPECT_EQ(outcome.events, c.events);
        // Told once for a change, never for a save that changed nothing.
        EXPECT_EQ(outcome.configSignals, c.changes ? 1 : 0);
        // Checked in both directions, so an operation that quietly does nothing fails as surely as
        // one that changes something it should not.
        EXPECT_EQ(snapshot() != before, c.changes);
        EXPECT_EQ(onDisk().realms, config().realms) << "the change itself is written";
    }
}

// The counterpart of the test above: here a rejected request must not even reach the save. Besides
// missing ids, the table covers moves that would end where they began, ids that exist but belong
// to another realm, and positions out of range.
TEST_F(AppModelEditingTest, ATargetThatIsMissingChangesNothingAndWritesNothing)
{
    // An id that nothing in the configuration carries, used wherever a case needs a missing realm,
    // group or service.
    const Uuid gone = Uuid::random();
    // Never added to the configuration, so updateRealm has nothing to match it with and must not
    // append it as a new realm.
    Realm ghost;
    ghost.name = "Ghost";
    // G3 belongs to realm B; A does not have it.
    appModel->updateConfig([&](AppConfig& c) { addGroup(c.realms[1], "G3"); });
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        { "addService to no realm", [&] { appModel->addService(makeService("n1"), gone); } },
        { "updateService of no service",
            [&] {
                // Like the ghost realm, a service the model doesn't hold: an update must not turn
                // into an addition.
                ServiceInstance stranger;
                stranger.name = "stranger";
                appModel->updateService(stranger);
            } },
        { "moveServiceToRealm of no service",
            [&] { appModel->moveServiceToRealm(gone, id("B"), std::nullopt); } },
        { "moveServiceToRealm to no realm",
            [&] { appModel->moveServiceToRealm(id("a1"), gone, std::nullopt); } },
        { "moveServiceToGroup of no service", [&] { appModel->moveServiceToGroup(gone, id("G1")); } },
        { "moveServiceToGroup, same group", [&] { appModel->moveServiceToGroup(id("a2"), id("G1")); } },
        { "moveServiceToGroup, ungrouped stays",
            [&] { appModel->moveServiceToGroup(id("a1"), std::nullopt); } },
        { "moveServiceToGroup, another realm's group on an ungrouped service",
            [&] { appModel->moveServiceToGroup(id("a1"), id("G3")); } },
        { "moveServices in no realm", [&] { appModel->moveServices(gone, std::nullopt, { 0 }, 0); } },
        { "moveServices, source past the members",
            [&] {
                // G1 has two members, so position 0 is valid and 2 is not. One bad source must
                // reject the whole move rather than move the valid part. By the same count
                // destination 2, the end, would be allowed and 3 in the next case is not. With
                // SIZE_MAX, adding one would wrap to 0, so a range check written that way would
                // let it through.
                appModel->moveServices(id("A"), id("G1"), { 0, 2 }, 0);
            } },
        { "moveServices, destination past the end",
            [&] { appModel->moveServices(id("A"), id("G1"), { 0 }, 3); } },
        { "moveServices, huge positions",
            [&] { appModel->moveServices(id("A"), std::nullopt, { SIZE_MAX }, SIZE_MAX); } },
        { "setRealmFlags of no realm", [&] { appModel->setRealmFlags(gone, true, true); } },
        { "updateRealm of no realm", [&] { appModel->updateRealm(ghost); } },
        { "addGroup to no realm", [&] { EXPECT_EQ(appModel->addGroup("New", gone), std::nullopt); } },
        { "updateGroup of no group", [&] { appModel->updateGroup(gone, id("A"), "x"); } },
        { "updateGroup in the wrong realm", [&] { appModel->updateGroup(id("G1"), id("B"), "x"); } },
        { "setGroupCollapsed of no group", [&] { appModel->setGroupCollapsed(gone, id("A"), true); } },
        { "moveGroup of no group", [&] { appModel->moveGroup(gone, id("A"), 1); } },
        { "moveGroup before the first", [&] { appModel->moveGroup(id("G1"), id("A"), -1); } },
        { "moveGroup after the last", [&] { appModel->moveGroup(id("G2"), id("A"), +1); } },
        { "deleteGroup in the wrong realm", [&] { appModel->deleteGroup(id("G1"), id("B")); } },
        { "deleteService of no service", [&] { appModel->deleteService(gone); } },
        { "clearServiceData of no service", [&] { appModel->clearServiceData(gone); } },
        { "deleteRealm of no realm", [&] { appModel->deleteRealm(gone); } },
    };
    // No reset between the cases: each is expected to leave the world untouched, so they can share
    // one. If a case does change something, later failures may only be its consequence, so look at
    // the first one.
    for (const auto& [name, operation] : cases) {
        SCOPED_TRACE(name);
        const Snapshot before = snapshot();
        Outcome outcome = run(operation);
        // Stricter than an unchanged snapshot: a save that writes the same content again would
        // also fail here.
        EXPECT_FALSE(outcome.saved);
        EXPECT_TRUE(outcome.events.empty());
        EXPECT_EQ(outcome.configSignals, 0);
        EXPECT_EQ(snapshot(), before);
    }
}

// An added service goes behind the other members of its group, not at the end of the realm's list,
// and becomes the selection together with its realm.
TEST_F(AppModelEditingTest, AddedServicesGoLastInTheirGroupAndAreSelected)
{
    // n1 lands after a3, the last member of G1, and before a4, because G2's services follow those
    // of G1.
    appModel->addService(makeService("n1", "G1"), id("A"));
    EXPECT_EQ(layout("A"), (Events { "a1", "a2/G1", "a3/G1", "n1/G1", "a4/G2" }));
    EXPECT_EQ(selection(), "A:n1");

    // Selecting B first shows that adding to A brings the selected realm back to A, not just the
    // selected service.
    appModel->selectRealm(id("B"));
    appModel->addService(makeService("n2"), id("A"));
    EXPECT_EQ(layout("A"), (Events { "a1", "n2", "a2/G1", "a3/G1", "n1/G1", "a4/G2" }));
    EXPECT_EQ(selection(), "A:n2");

    // C has no services at this point, so this also covers the first service of an empty realm.
    appModel->addService(makeService("n3"), id("C"));
    EXPECT_EQ(selection(), "C:n3");
    const auto written = onDisk();
    EXPECT_EQ(written.realms, config().realms);
    EXPECT_EQ(written.selectedServiceID, id("n3"));
}

// Each case gives the full layout of both realms afterwards, so a service that is lost, duplicated
// or left behind in its old realm shows up. A group id that the target realm doesn't have is
// dropped and the service ends up ungrouped.
TEST_F(AppModelEditingTest, MovingServicesBetweenRealmsAndGroups)
{
    struct Case {
        const char* name;
        std::function<void()> operation;
        Events a;
        Events b;
    };
    const std::vector<Case> cases = {
        { "to a realm without that group: ungrouped, last among the ungrouped",
            [&] { appModel->moveServiceToRealm(id("a2"), id("B"), id("G1")); }, { "a1", "a3/G1", "a4/G2" },
            { "b1", "b2", "a2" } },
        { "to a realm with that group", [&] { appModel->moveServiceToRealm(id("b1"), id("A"), id("G1")); },
            { "a1", "a2/G1", "a3/G1", "b1/G1", "a4/G2" }, { "b2" } },
        { "within its own realm", [&] { appModel->moveServiceToRealm(id("a1"), id("A"), id("G2")); },
            { "a2/G1", "a3/G1", "a4/G2", "a1/G2" }, { "b1", "b2" } },
        { "into a group, last among its members", [&] { appModel->moveServiceToGroup(id("a1"), id("G1")); },
            { "a2/G1", "a3/G1", "a1/G1", "a4/G2" }, { "b1", "b2" } },
        { "out of its group", [&] { appModel->moveServiceToGroup(id("a2"), std::nullopt); },
            { "a1", "a2", "a3/G1", "a4/G2" }, { "b1", "b2" } },
        { "into a group of another realm: ungrouped",
            [&] { appModel->moveServiceToGroup(id("a4"), id("G3")); }, { "a1", "a4", "a2/G1", "a3/G1" },
            { "b1", "b2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // G3 has to be added again for each case because reset() takes it away. It exists only in
        // B, which makes it a foreign group for the services of A.
        appModel->updateConfig([&](AppConfig& config) { addGroup(config.realms[1], "G3"); });
        run(c.operation);
        EXPECT_EQ(layout("A"), c.a);
        EXPECT_EQ(layout("B"), c.b);
        EXPECT_EQ(onDisk().realms, config().realms);
        // Holds even for the cases that move a1 itself, the selected service, to another group.
        EXPECT_EQ(selection(), "A:a1") << "moves leave the selection alone";
    }

    // The moved service keeps its identity and its website data.
    reset();
    const auto before = copyOf("a2");
    appModel->moveServiceToRealm(id("a2"), id("B"), std::nullopt);
    auto after = copyOf("a2");
    EXPECT_EQ(after.dataStoreID, before.dataStoreID);
    // The group is the one field meant to differ, as a2 leaves G1 for no group in B. Putting the
    // old value back lets the next comparison cover all the other fields at once.
    after.groupID = before.groupID;
    EXPECT_EQ(after, before);
}

// Sources and destination are positions among the members of one group, not in the realm's stored
// list. The destination is a gap counted before anything is taken out: moving 0 and 2 of k1 k2 k3
// k4 to 4 gives k2 k4 k1 k3, and moving 1 and 3 to 1 gives k1 k2 k4 k3. The moved services keep
// their relative order.
TEST_F(AppModelEditingTest, ReorderingMovesOnlyTheMembersOfOneGroup)
{
    // Realm D: u1 u2 ungrouped, k1..k4 in K, m1 in M; stored interleaved so that slots matter.
    AppConfig world = initial;
    auto& d = addRealm(world, "D");
    addGroup(d, "K");
    addGroup(d, "M");
    // The first letter of a name decides its group: k for K, m for M and anything else ungrouped.
    for (const auto* name : { "k1", "u1", "k2", "m1", "k3", "u2", "k4" })
        d.services.push_back(makeService(name, name[0] == 'k' ? "K" : name[0] == 'm' ? "M" : ""));
    // reset() starts from this world, so each case below gets the interleaved list back rather
    // than the order left by the previous save.
    initial = world;

    struct Case {
        const char* group; // "" for the ungrouped services
        std::set<std::size_t> sources;
        std::size_t destination;
        Events layout; // after the save's group ordering
        bool saved;
    };
    // K has four members, so sources run from 0 to 3 and destinations from 0 to 4. Moving 1 to 2,
    // or the only member of M to 1, leaves the order within the group alone but is still saved,
    // which sorts the list by group. The last two cases are out of range, so nothing is saved and
    // the interleaved order survives.
    const std::vector<Case> cases = {
        { "K", { 0 }, 4, { "u1", "u2", "k2/K", "k3/K", "k4/K", "k1/K", "m1/M" }, true },
        { "K", { 3 }, 0, { "u1", "u2", "k4/K", "k1/K", "k2/K", "k3/K", "m1/M" }, true },
        { "K", { 0, 2 }, 4, { "u1", "u2", "k2/K", "k4/K", "k1/K", "k3/K", "m1/M" }, true },
        { "K", { 1, 3 }, 1, { "u1", "u2", "k1/K", "k2/K", "k4/K", "k3/K", "m1/M" }, true },
        { "K", { 1 }, 2, { "u1", "u2", "k1/K", "k2/K", "k3/K", "k4/K", "m1/M" }, true },
        { "", { 1 }, 0, { "u2", "u1", "k1/K", "k2/K", "k3/K", "k4/K", "m1/M" }, true },
        { "M", { 0 }, 1, { "u1", "u2", "k1/K", "k2/K", "k3/K", "k4/K", "m1/M" }, true },
        { "K", { 4 }, 0, { "k1/K", "u1", "k2/K", "m1/M", "k3/K", "u2", "k4/K" }, false },
        { "K", { 0 }, 5, { "k1/K", "u1", "k2/K", "m1/M", "k3/K", "u2", "k4/K" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " to " + std::to_string(c.destination));
        reset();
        std::optional<Uuid> group;
        // An empty name leaves the group unset, which is how moveServices is told to work on the
        // ungrouped services.
        if (*c.group)
            group = id(c.group);
        Outcome outcome = run([&] { appModel->moveServices(id("D"), group, c.sources, c.destination); });
        EXPECT_EQ(layout("D"), c.layout);
        EXPECT_EQ(outcome.saved, c.saved);
        EXPECT_TRUE(outcome.events.empty()) << "no resync";
    }
}

// An absent flag means leave it as it is, which differs from false. With B muted at the start,
// giving only paused must keep it muted, while giving muted as false must clear it.
TEST_F(AppModelEditingTest, RealmFlagsChangeOnlyWhereGiven)
{
    struct Case {
        std::optional<bool> muted;
        std::optional<bool> paused;
        bool expectMuted;
        bool expectPaused;
    };
    // B starts muted and not paused.
    const std::vector<Case> cases = {
        { std::nullopt, true, true, true },
        { false, std::nullopt, false, false },
        { false, true, false, true },
        { std::nullopt, std::nullopt, true, false },
    };
    for (const auto& c : cases) {
        reset();
        // Done outside run(), so the resync counted below belongs to setRealmFlags alone.
        appModel->updateConfig([](AppConfig& config) { config.realms[1].isMuted = true; });
        Outcome outcome = run([&] { appModel->setRealmFlags(id("B"), c.muted, c.paused); });
        EXPECT_EQ(realm("B").isMuted, c.expectMuted);
        EXPECT_EQ(realm("B").isPaused, c.expectPaused);
        EXPECT_EQ(onDisk().realms[1].isPaused, c.expectPaused);
        // One resync per call, also when both flags are given and when neither is.
        EXPECT_EQ(outcome.count("sync"), 1);
    }
}

// updateRealm must take only the name, symbol and colour from the copy it is given. Services,
// groups and flags come from the current realm, or saving an old form would undo edits made in the
// meantime.
TEST_F(AppModelEditingTest, UpdatingARealmFromAStaleCopyKeepsWhatChangedSince)
{
    // The realm form takes its copy, then the realm changes elsewhere while it is open.
    Realm copy = realm("A");
    auto group = appModel->addGroup("Later", id("A"));
    ASSERT_TRUE(group.has_value());
    // Registers the new group under a test name, so that layout() can show a1 as "a1/Later".
    ids["Later"] = group->id;
    appModel->moveServiceToGroup(id("a1"), group->id);
    appModel->addService(makeService("n1"), id("A"));
    appModel->setRealmFlags(id("A"), true, std::nullopt);
    // Taken after the edits above and before the update: this is the state that has to survive.
    const Realm current = realm("A");

    copy.name = "Work things";
    copy.symbol = "star.fill";
    copy.colorHex = "81B29A";
    // Emptying both lists makes the copy as stale as it can be: if updateRealm stored it whole,
    // every service and group of A would vanish.
    copy.services.clear();
    copy.groups.clear();
    Outcome outcome = run([&] { appModel->updateRealm(copy); });

    Realm expected = current;
    expected.name = "Work things";
    expected.symbol = "star.fill";
    expected.colorHex = "81B29A";
    EXPECT_EQ(realm("A"), expected);
    // n1 leads as the only ungrouped service now that a1 has moved, and a1 comes last because
    // Later was added behind G1 and G2.
    EXPECT_EQ(layout("A"), (Events { "n1", "a2/G1", "a3/G1", "a4/G2", "a1/Later" }));
    EXPECT_EQ(outcome.count("sync"), 1);
    EXPECT_EQ(onDisk().realms[0], expected);
}

// One continuous story without resets, so each step builds on the one before and the order of the
// steps matters.
TEST_F(AppModelEditingTest, GroupsAreMadeRenamedFoldedOrderedAndRemoved)
{
    auto made = appModel->addGroup("Tools", id("A"));
    ASSERT_TRUE(made.has_value());
    ids["Tools"] = made->id;
    EXPECT_EQ(made->name, "Tools");
    EXPECT_FALSE(made->isCollapsed);
    EXPECT_EQ(groupsOf("A"), (Events { "G1", "G2", "Tools" }));
    EXPECT_EQ(onDisk().realms[0].groups.back(), *made);

    // Only the group's own name changes. groupsOf() still lists it as G1 below, since the test
    // names go by id.
    appModel->updateGroup(id("G1"), id("A"), "Chat");
    EXPECT_EQ(realm("A").groups[0].name, "Chat");
    appModel->setGroupCollapsed(id("G2"), id("A"), true);
    EXPECT_TRUE(onDisk().realms[0].groups[1].isCollapsed);
    appModel->setGroupCollapsed(id("G2"), id("A"), false);
    EXPECT_FALSE(onDisk().realms[0].groups[1].isCollapsed);

    // The services follow their groups' order.
    appModel->moveGroup(id("G2"), id("A"), -1);
    EXPECT_EQ(groupsOf("A"), (Events { "G2", "G1", "Tools" }));
    EXPECT_EQ(layout("A"), (Events { "a1", "a4/G2", "a2/G1", "a3/G1" }));

    // A removed group's services go behind the services that were already ungrouped, in their order.
    appModel->deleteGroup(id("G1"), id("A"));
    EXPECT_EQ(groupsOf("A"), (Events { "G2", "Tools" }));
    EXPECT_EQ(layout("A"), (Events { "a1", "a2", "a3", "a4/G2" }));
    appModel->deleteGroup(id("G2"), id("A"));
    EXPECT_EQ(layout("A"), (Events { "a1", "a2", "a3", "a4" }));
    EXPECT_EQ(onDisk().realms[0].services, realm("A").services);
}

// When the selected service goes, a neighbour in the same realm takes over: a2 after deleting a1,
// and b1 after deleting b2, which had nothing behind it. Deleting any other service leaves the
// selection alone, be it in another realm or in the same one.
TEST_F(AppModelEditingTest, DeletingAServiceFixesTheSelectionOnlyWhenItWasSelected)
{
    struct Case {
        std::string selected;
        const char* deleted;
        std::string after;
    };
    const std::vector<Case> cases = {
        { "A:a1", "a1", "A:a2" },
        { "A:a1", "b1", "A:a1" },
        { "B:b2", "b2", "B:b1" },
        { "A:a2", "a3", "A:a2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("delete ") + c.deleted);
        reset();
        // The selection is written as realm, colon, service, so dropping two characters turns
        // "A:a1" into "a1".
        appModel->select(id(c.selected.substr(2)));
        Outcome outcome = run([&] { appModel->deleteService(id(c.deleted)); });
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(appModel->service(id(c.deleted)), std::nullopt);
        EXPECT_EQ(onDisk().selectedServiceID, config().selectedServiceID);
        EXPECT_EQ(outcome.events, (Events { "sync", std::string("remove-store ") + c.deleted + ".store" }));
    }

    // The last service of the selected realm leaves no selection behind.
    reset();
    appModel->select(id("b1"));
    appModel->deleteService(id("b1"));
    appModel->deleteService(id("b2"));
    EXPECT_EQ(selection(), "B:-");
}

// Clearing swaps the data store id for a new one and removes the old store. The service keeps its
// id, place and settings.
TEST_F(AppModelEditingTest, ClearingDataGivesOnlyANewDataStore)
{
    const auto before = copyOf("a3");
    Outcome outcome = run([&] { appModel->clearServiceData(id("a3")); });
    auto after = copyOf("a3");
    EXPECT_NE(after.dataStoreID, before.dataStoreID);
    EXPECT_EQ(onDisk().realms[0].services[2].dataStoreID, after.dataStoreID);
    // With the old store id put back, the comparison below shows that no other field changed.
    after.dataStoreID = before.dataStoreID;
    EXPECT_EQ(after, before);
    EXPECT_EQ(layout("A"), (Events { "a1", "a2/G1", "a3/G1", "a4/G2" }));
    EXPECT_EQ(outcome.events, (Events { "sync", "remove-store a3.store" }))
        << "the old store goes after the resync";
}

// Deleting the selected realm selects the first realm left and its first service: B:b1 after A,
// but A:a1 after B or C. The stores of all its services are removed in order, after a single
// resync.
TEST_F(AppModelEditingTest, DeletingRealmsFixesTheSelectionAndKeepsOneRealm)
{
    struct Case {
        const char* name;
        std::string selected;
        const char* deleted;
        std::string after;
        // Despite the name, the full list of expected events, including the leading "sync". For an
        // empty realm that is all there is.
        Events removedStores;
    };
    const std::vector<Case> cases = {
        { "the selected realm", "A:a2", "A", "B:b1",
            { "sync", "remove-store a1.store", "remove-store a2.store", "remove-store a3.store",
                "remove-store a4.store" } },
        { "another realm", "A:a2", "B", "A:a2",
            { "sync", "remove-store b1.store", "remove-store b2.store" } },
        { "the selected realm, not the first", "B:b1", "B", "A:a1",
            { "sync", "remove-store b1.store", "remove-store b2.store" } },
        { "an empty realm", "C:-", "C", "A:a1", { "sync" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // A dash stands for no selected service, as in "C:-". There is no service to select then,
        // so the realm is selected by its letter instead.
        if (c.selected.ends_with('-'))
            appModel->selectRealm(id(c.selected.substr(0, 1)));
        else
            appModel->select(id(c.selected.substr(2)));
        Outcome outcome = run([&] { appModel->deleteRealm(id(c.deleted)); });
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(outcome.events, c.removedStores);
        EXPECT_EQ(onDisk().realms, config().realms);
        EXPECT_EQ(config().realms.size(), 2u);
    }

    // The last realm gives way to an empty "Private" realm, which is selected.
    reset();
    appModel->deleteRealm(id("B"));
    appModel->deleteRealm(id("C"));
    appModel->deleteRealm(id("A"));
    // Fatal on purpose: the next line indexes the first realm, which must exist.
    ASSERT_EQ(config().realms.size(), 1u);
    const Realm& fallback = config().realms[0];
    EXPECT_EQ(fallback.name, "Private");
    EXPECT_EQ(fallback.symbol, "house.fill");
    EXPECT_EQ(fallback.colorHex, "F9A4B4");
    EXPECT_FALSE(fallback.isMuted);
    EXPECT_FALSE(fallback.isPaused);
    EXPECT_TRUE(fallback.services.empty());
    EXPECT_TRUE(fallback.groups.empty());
    EXPECT_EQ(config().selectedRealmID, fallback.id);
    EXPECT_EQ(config().selectedServiceID, std::nullopt);
    EXPECT_EQ(onDisk().realms, config().realms);
}

// Mail passwords in the real Secret Service of the test harness.
class AppModelMailPasswordTest : public AppModelEditingTest {
protected:
    // Adds three imap services to realm B and stores a password for each, and one for the web
    // service b1 as a control. The editing tests above don't run again here, as this class only
    // inherits their helpers.
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        KeychainStore::setSecretStore(nullptr);
        AppConfig world = initial;
        for (const auto* name : { "m1", "m2", "m3" })
            world.realms[1].services.push_back(makeService(name, "", "imap"));
        // The services go into the initial world, not just the current one, so the reset below
        // loads them and any later reset keeps them.
        initial = world;
        reset();
        // Set before the first password is written, so that TearDown also cleans up when a later
        // write fails halfway through the loop.
        usesKeyring_ = true;
        for (const auto* name : { "m1", "m2", "m3", "b1" })
            ASSERT_TRUE(KeychainStore::setMailPassword(std::string("secret of ") + name, id(name)));
    }

    void TearDown() override
    {
        // Stays false when SetUp left early, in which case no password was written and the keyring
        // is not touched.
        if (!usesKeyring_)
            return;
        // Goes through all four names whatever the test already deleted, so the results are not
        // checked.
        for (const auto* name : { "m1", "m2", "m3", "b1" })
            KeychainStore::removeMailPassword(id(name));
        KeychainStore::setSecretStore(nullptr);
    }

    // Read from the keyring itself, not from the process's cache.
    std::optional<std::string> stored(const std::string& name)
    {
        KeychainStore::setSecretStore(nullptr);
        return KeychainStore::mailPassword(id(name));
    }

    bool usesKeyring_ = false;
};

// The password is kept under the service's id, which clearing data doesn't change, so it still
// belongs to the service afterwards. Deleting a single service must take only its own password,
// and deleting a realm those of all the mail services in it.
TEST_F(AppModelMailPasswordTest, RemovingAMailServiceDeletesItsPasswordClearingItsDataDoesNot)
{
    appModel->clearServiceData(id("m1"));
    EXPECT_EQ(stored("m1"), "secret of m1");

    appModel->deleteService(id("m1"));
    EXPECT_EQ(stored("m1"), std::nullopt);
    EXPECT_EQ(stored("m2"), "secret of m2");

    // A web service has no mail password to delete, whatever the keyring holds under its id.
    appModel->deleteRealm(id("B"));
    // m2 and m3 are removed along with B, without a deleteService call of their own. m1 was
    // already gone by then.
    EXPECT_EQ(stored("m2"), std::nullopt);
    EXPECT_EQ(stored("m3"), std::nullopt);
    EXPECT_EQ(stored("b1"), "secret of b1");
}

} // namespace
} // namespace trellisbay::app
